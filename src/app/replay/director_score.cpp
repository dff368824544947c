// The director's scoring: the highlight re-simulated tick by tick, and every sixth tick every
// candidate placed, tested for sight, haze, lens, centring, clutter and spoiling, once for
// landscape and once for portrait. Resumable at any tick.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/replay/director.h"
#include "app/replay/shot_common.h"
#include "app/replay/shot_geometry.h"
#include "app/replay/visibility.h"
#include "base/error.h"
#include "sim/camera/framing.h"
#include "sim/core/frame_uniforms.h"
#include "sim/core/world.h"

namespace kor::replay_director {
namespace {

using replay::usable_reciprocal;

using replay::ShotSample;
using replay::SmokePuff;

constexpr float kRad = 0.017453292f;

// Angles are vertical and in radians; bars is the share of the frame's height that does not count
// as visible.
struct Framing {
  float aspect, widest, preferred, bars;
};

// Index 0 is landscape and 1 portrait, the same index as in job.samples and job.hidden_by. The
// landscape bars come to about 0.256 of the height, 0.128 at each edge.
const std::array<Framing, 2>& framings() {
  static const std::array<Framing, 2> f{
      Framing{16.0f / 9.0f, 52.0f * kRad, 40.0f * kRad,
              2.0f * std::min(0.13f, 0.5f * (1.0f - (16.0f / 9.0f) / 2.39f))},
      Framing{9.0f / 16.0f, 74.0f * kRad, 60.0f * kRad, 0.15f}};
  return f;
}

bool takes_part(const Mech& m) { return m.alive || m.dying; }

// Null when the mech has gone or no longer takes part; the caller then keeps the moment's own
// position.
const Mech* taking_part(const World& w, std::uint32_t id) {
  for (const Mech& m : w.mechs)
    if (static_cast<std::uint32_t>(m.id) == id && takes_part(m)) return &m;
  return nullptr;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Subject {
  Vec3 point;
  float weight;
};

// What every candidate of one sample shares.
struct Scene {
  std::vector<Subject> subjects;
  // The points the lens has to hold, chosen from the subjects plus the lift point and the
  // building's corners.
  std::vector<Vec3> framing;
  // Empty once the player's mech is neither alive nor dying.
  std::optional<Vec3> player;
  Vec3 focus{0.0f};
  // The sum of all subject weights. It is at least 1.5, because the focus is always a subject, so
  // dividing by it is fine.
  float haze_weights = 0.0f;
  float drift_m = 0.0f;
  // Unit direction against the wind, set only when the wind exceeds 0.5 and there is smoke near
  // the focus.
  std::optional<glm::vec2> upwind;
  IgnoredBuilding ignored;
};

// Smoke around a camera that sits in it: over 0.36 spoils the view.
float smoke_at(const std::vector<SmokePuff>& smoke, Vec3 eye) {
  float s = 0.0f;
  for (const SmokePuff& p : smoke) {
    // Distance in radii, with the radius kept at 0.1 or more against division by zero. A puff
    // counts in full within 0.4 of its radius and by half at 0.7.
    const float d = glm::length(eye - Vec3{p.x, p.y, p.z}) / std::max(p.radius, 0.1f);
    if (d < 1.0f) s += std::min(1.0f - d, 0.6f) * p.density / 0.6f;
  }
  return s;
}

// Tests an upright cylinder, 1 wider than the crown and 1 longer at both ends. A tree's standing
// share counts as at least 0.3, so a felled one still blocks a low eye.
bool in_crown(const TreeGrid& grid, const World& w, Vec3 eye) {
  return any_tree_near(grid, w, eye.x, eye.z, 1.0f, [&](std::uint32_t, const TreeRecord& t) {
    const float dx = t.x - eye.x, dz = t.z - eye.z;
    return std::sqrt(dx * dx + dz * dz) < t.crown + 1.0f && t.y - 1.0f < eye.y &&
           eye.y < t.y + std::max(0.3f, t.standing) * t.height + 1.0f;
  });
}

bool near_falling_crown(const World& w, Vec3 eye) {
  for (const TreePiece& p : w.trees.falling)
    if (const std::optional<Vec3> crown = falling_crown(w, p))
      if (glm::length(*crown - eye) < w.trees.trees[p.tree].crown + 1.5f) return true;
  return false;
}

// The largest number of hits on one thing nearer than `r`.
std::int32_t crowd(const ForegroundHits& hits, float r) {
  std::int32_t most = 0;
  // Counts by id, so ids 3, 3, 7, 3 within r give 3: one object covering many rays matters, not
  // many objects covering one each.
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!(hits[i].distance < r)) continue;
    std::int32_t n = 0;
    for (std::size_t k = 0; k < hits.size(); ++k) n += hits[k].id == hits[i].id && hits[k].distance < r ? 1 : 0;
    most = std::max(most, n);
  }
  return most;
}

// Advances the springs and the travel direction and replaces job.smoke, so it must run exactly
// once per sample and in tick order. It fills pts for shot_camera and returns what the scoring
// needs.
Scene scene_of(HighlightJob& job, std::uint64_t now, ShotPoints& pts) {
  const World& w = job.world->world;
  const std::vector<HighlightMoment>& events = job.highlight.moments;
  Scene sc;
  if (w.mechs.empty()) panic("director: a world without the player's mech");
  const Mech& me = w.mechs.front();
  const Vec3 pb = me.body_point();
  if (takes_part(me)) sc.player = pb;
  const HighlightMoment* current = &events.back();
  // The first moment less than 90 ticks past is current, and the last one stays so at the end.
  // With moments at 600 and 720, the change comes at tick 690.
  for (const HighlightMoment& e : events)
    if (e.tick + 90 > now) {
      current = &e;
      break;
    }
  sc.focus = current->position;
  // A kill is followed on the victim's body while it is alive or dying; after that the recorded
  // position serves.
  if (current->killed == 1)
    for (const Mech& m : w.mechs)
      if (static_cast<std::uint32_t>(m.id) == current->value) {
        if (m.alive || m.dying) sc.focus = m.body_point();
        break;
      }
  const Vec3 f = sc.focus;
  std::vector<Vec3> others;
  for (const HighlightMoment& e : events) {
    const double a = (static_cast<double>(now) - static_cast<double>(e.tick)) / 60.0;
    if (a < -0.5 || a > 1.5) continue;
    Vec3 p = e.position;
    if (e.killed == 1)
      if (const Mech* m = taking_part(w, e.value)) p = m->body_point();
    // Points within 3 of the focus or the player are left out, so that one spot is not weighted
    // twice.
    if (glm::length(p - f) > 3.0f && (!sc.player || glm::length(p - *sc.player) > 3.0f)) others.push_back(p);
  }
  pts.key = job.key.position;
  // A larger last argument follows more tightly: the player most, the midpoint least. The player's
  // spring keeps running even after the mech stops taking part.
  pts.player = spring_step(job.springs[0], pb, 2.4f);
  pts.focus = spring_step(job.springs[1], f, 2.0f);
  pts.mid = spring_step(job.springs[2], 0.5f * pb + 0.5f * f, 1.6f);
  const glm::vec2 v{me.vel.x, me.vel.z};
  // Up to speed 2 the old direction stands, since a near-still mech has no steady heading. Above
  // it each sample blends in about 14 % of the new heading, and if the two cancel out the line is
  // used.
  if (const float speed = glm::length(v); speed > 2.0f) {
    const glm::vec2 t = job.travel * 0.860708f + (v / speed) * 0.139292f;
    const float length = glm::length(t);
    job.travel = usable_reciprocal(length) ? t / length : job.line;
  }
  pts.travel = job.travel;
  pts.since_key = static_cast<float>((static_cast<double>(now) - static_cast<double>(job.key.tick)) / 60.0);
  pts.lift.reset();
  // Takes the first lift point in moment order within 3 s, which need not be the nearest in time.
  for (const LiftPoint& l : job.lift_points) {
    const double gap = std::abs(static_cast<double>(l.tick) - static_cast<double>(now)) / 60.0;
    if (gap <= 3.0) {
      pts.lift = Vec3{l.x, l.height, l.z};
      break;
    }
  }
  const std::uint64_t start = job.highlight.start, end = job.highlight.end;
  // evaluate samples only from start on, so now - start cannot wrap; the lower bound of 1 covers a
  // highlight of no length.
  pts.progress = static_cast<float>(std::min(
      1.0, static_cast<double>(now - start) / std::max(static_cast<double>(end) - static_cast<double>(start), 1.0)));
  job.smoke = replay::smoke_puffs(w);
  // Until the key tick, the building found at a collapse is handed to the sight tests as the one
  // to ignore. From the key on none is.
  if (now < job.key.tick)
    for (const HighlightMoment& e : events) {
      if (e.kind != HighlightKind::Collapse) continue;
      const replay::NearBuilding b = replay::nearest_building(w, e.position);
      if (b.near && b.index) {
        sc.ignored = *b.index;
        break;
      }
    }
  // Order matters, as only the first eight subjects are tested for sight: the focus leads, and a
  // distant player comes last.
  sc.subjects.push_back({f, 1.5f});
  std::optional<float> gap;
  if (sc.player) gap = glm::length(*sc.player - f);
  // Closer than 3 the player and the focus are one subject; from 45 on the player gets only 0.6
  // and is not framed, which would force a very wide lens.
  if (gap && *gap > 3.0f && *gap < 45.0f) sc.subjects.push_back({*sc.player, 1.0f});
  for (const Vec3& p : others) sc.subjects.push_back({p, 1.2f});
  if (gap && *gap >= 45.0f) sc.subjects.push_back({*sc.player, 0.6f});
  for (const Subject& s : sc.subjects) {
    sc.haze_weights += s.weight;
    // 0.6 doubles as the mark of the distant player. The exact comparison works because both
    // places use the same literal, so change them together.
    if (s.weight != 0.6f) sc.framing.push_back(s.point);
  }
  if (pts.lift) sc.framing.push_back(*pts.lift);
  if (now < job.key.tick + 30) sc.framing.insert(sc.framing.end(), job.building_points.begin(), job.building_points.end());
  float density = 0.0f;
  for (const SmokePuff& p : job.smoke)
    if (glm::length(Vec3{p.x, p.y, p.z} - f) < 15.0f) density += p.density;
  // Full strength is reached at a total density of 4 within 15 of the focus.
  sc.drift_m = std::min(0.25f * density, 1.0f);
  const glm::vec2 wind = air::wind_at(w.air, f.x, f.z);
  if (const float ws = glm::length(wind); ws > 0.5f && sc.drift_m > 0.0f) sc.upwind = -wind / ws;
  return sc;
}

// Adds exactly one entry to every per-candidate list, rejected cameras included, and one tick at
// the end. That keeps position n in each list tied to sample_ticks[n].
void sample(HighlightJob& job, std::uint64_t now) {
  const World& w = job.world->world;
  // Built at the first sample and reused for the rest of the job.
  if (!job.tree_grid) job.tree_grid = tree_grid(w);
  const TreeGrid& grid = *job.tree_grid;
  ShotPoints pts;
  const Scene sc = scene_of(job, now, pts);
  const Smoke smoke{job.smoke};
  // Subjects past the eighth are not tested, yet their weight stays in the divisor, so they lower
  // the share that is seen.
  const std::size_t tested = std::min<std::size_t>(sc.subjects.size(), 8);
  std::array<std::optional<HiddenBy>, 8> hidden{};
  for (std::size_t ci = 0; ci < job.cands.size(); ++ci) {
    const Cand& cand = job.cands[ci];
    const auto [eye, target] = shot_camera(w, cand, job.line, job.side_axis, pts);
    bool clear = camera_spot_clear(w, grid, eye);
    if (clear)
      for (const Mech& m : w.mechs) {
        // A camera needs four times the mech's size in free ground distance, with small mechs
        // counted as size 1. Spotters are exempt.
        if (!takes_part(m) || m.kind == BotKind::Spotter) continue;
        const float dx = m.pos.x - eye.x, dz = m.pos.z - eye.z;
        if (std::sqrt(dx * dx + dz * dz) < 4.0f * std::max(m.size, 1.0f)) {
          clear = false;
          break;
        }
      }
    replay::CandTrack& track = job.tracks[ci];
    track.eyes.push_back(eye);
    track.targets.push_back(target);
    track.clear.push_back(clear ? 1 : 0);
    const bool smoked = clear && replay::smoke_near_eye(smoke, eye, target) > 0.5f;
    float haze = 0.0f;
    float seen = 0.0f;
    std::optional<HiddenBy> first_hidden;
    bool any_hidden = false;
    if (clear && !smoked) {
      for (std::size_t k = 0; k < tested; ++k) {
        hidden[k] = occluder(w, grid, smoke, eye, sc.subjects[k].point, sc.ignored);
        if (hidden[k]) {
          any_hidden = true;
          if (!first_hidden) first_hidden = hidden[k];
        } else {
          seen += sc.subjects[k].weight;
        }
      }
      float sum = 0.0f;
      for (const Subject& s : sc.subjects) {
        float o = replay::smoke_on_line(smoke, eye, s.point, 6.0f);
        const float q = volcano::plume_occlusion(w, eye, s.point);
        // Smoke and plume combine by multiplying what each lets through: o = 0.5 and q = 0.7 give
        // about 0.75.
        if (q > 0.0f) o = 1.0f - std::exp(-q) * (1.0f - o);
        sum += s.weight * std::min(1.0f, o / 0.6f);
      }
      // The weighted mean, with each line saturating at 0.6, is halved, so total haze costs 0.5.
      haze = 0.5f * sum / sc.haze_weights;
    }
    float drift = 0.0f;
    if (sc.upwind) {
      glm::vec2 d{eye.x - sc.focus.x, eye.z - sc.focus.z};
      const float l = glm::length(d);
      d = l > 0.0f ? d / l : glm::vec2{0.0f};
      // Between -0.12 and 0.12: a gain for an eye upwind of the focus, a loss downwind, where the
      // smoke drifts.
      drift = 0.12f * sc.drift_m * glm::dot(d, *sc.upwind);
    }
    const float dist = glm::length(target - eye);
    // The fallbacks keep the axes finite when the eye sits on the target or looks straight up or
    // down.
    Vec3 fwd = usable_reciprocal(dist) ? (target - eye) / dist : Vec3{0.0f, 0.0f, 1.0f};
    const Vec3 r0{-fwd.z, 0.0f, fwd.x};
    const float rl = glm::length(r0);
    const Vec3 right = usable_reciprocal(rl) ? r0 / rl : Vec3{1.0f, 0.0f, 0.0f};
    const Vec3 up = glm::cross(right, fwd);
    const Vec3 near = eye + fwd * std::min(0.5f * dist, 8.0f);
    // The framing-free spoilers, worked out once for both framings when first needed.
    std::optional<bool> near_spoiled, smoke_spoiled;

    for (std::size_t side = 0; side < 2; ++side) {
      const Framing& fr = framings()[side];
      const float narrowest = (cand.shot == Shot::Long ? 12.0f : 20.0f) * kRad;
      float most = 0.0f;
      bool close = false;
      // Finds the tangent of the half angle that holds all points, the horizontal one divided by
      // the aspect to make it vertical. Points less than 2 ahead, or behind, would blow up the
      // division, so they only mark the shot as close.
      for (const Vec3& p : sc.framing) {
        const Vec3 d = p - eye;
        const float z = glm::dot(d, fwd);
        if (z > 2.0f) {
          const float need = std::max(std::abs(glm::dot(d, up)) / z, std::abs(glm::dot(d, right)) / (z * fr.aspect));
          most = std::max(most, need);
        }
        if (z < 2.0f) close = true;
      }
      // Dividing by 0.7 keeps the points in the middle 70 % of the frame. A tangent of 0.35 needs
      // about 53 degrees, just too wide for landscape's 52.
      const float needed = 2.0f * std::atan(most / 0.7f);
      const bool too_wide = needed > fr.widest || close;
      const float fov = std::clamp(needed, narrowest, fr.widest);
      (side == 0 ? track.fov_landscape : track.fov_portrait).push_back(fov);
      std::vector<ShotSample>& out = job.samples[side][ci];
      // An unusable eye scores 0 with every flag set and skips the costly tests. Only smoke is
      // counted as a reason here.
      if (!clear || smoked) {
        out.push_back(ShotSample{0.0f, 1, 1, 1});
        if (smoked) ++job.hidden_by[side][static_cast<std::size_t>(HiddenBy::Smoke)];
      } else {
        // Starts from the seen share of the weights. All seen with haze 0.1 and no drift gives
        // 0.9, which a too wide lens cuts to 0.27.
        float s = seen / sc.haze_weights - haze + drift;
        if (too_wide) s *= 0.3f;
        // Needing more than the preferred angle costs up to 0.15, reached 20 degrees beyond it;
        // landscape needing 50 against 40 loses 0.075.
        s -= 0.15f * std::clamp((needed / kRad - fr.preferred / kRad) / 20.0f, 0.0f, 1.0f);
        const float tf = std::tan(fov / 2.0f);
        // A key point is centred in the middle 80 % of the visible frame.
        const framing::FramingCamera view{fwd, right, up, 0.0f, glm::vec2{0.0f},
                                          glm::vec2{fr.aspect * tf, (1.0f - fr.bars) * tf}};
        bool centred = false;
        float size = -1.0f;
        // One of the two points in the middle is enough to count as centred. size is the larger
        // share of the visible height that something 4 tall would fill: 20 ahead at 40 degrees in
        // landscape, about 0.37.
        auto key_point = [&](Vec3 p) {
          const Vec3 d = p - eye;
          const float z = glm::dot(d, fwd);
          if (!(z >= 2.0f)) return;
          if (framing::item_penalty({glm::vec2{-0.8f}, glm::vec2{0.8f}, d, 1.0f}, view) <= 0.0f) centred = true;
          size = std::max(size, 4.0f / (2.0f * z * (1.0f - fr.bars) * tf));
        };
        key_point(sc.focus);
        if (sc.player) key_point(*sc.player);
        const bool off_centre = !centred;
        // Also catches the starting -1, when neither point is at least 2 ahead.
        if (size < 0.03f) s -= 0.3f;
        const ForegroundHits hits = foreground_hits(w, eye, target, fov, fr.aspect, 0.6f * dist);
        // Two hits on one object are free and each further one costs 0.15, so five cost 0.45.
        s -= 0.15f * static_cast<float>(std::max(crowd(hits, 0.5f * dist) - 2, 0));
        enum class Spoil : std::uint8_t { None, Subject, Near, View };
        Spoil spoil = Spoil::None;
        // The first test that fails settles the cause, and the later, costlier ones are skipped.
        if (any_hidden || close) spoil = Spoil::Subject;
        else if (dist < 1.0f || crowd(hits, std::min(0.6f * dist, 12.0f)) > 4) spoil = Spoil::Near;
        else {
          // None of these tests depends on the lens, so the second framing reuses the answer.
          if (!near_spoiled)
            near_spoiled = trees_between(grid, w, eye, near) || in_crown(grid, w, eye) || near_falling_crown(w, eye);
          if (*near_spoiled) spoil = Spoil::Near;
          else {
            const std::int32_t open = open_rays(w, eye, target, fov, fr.aspect, 300.0f);
            // Six open rays spoil the view outright; four or five only do so when no key point is
            // centred.
            if (open >= 6 || ((open == 4 || open == 5) && off_centre)) spoil = Spoil::View;
            else {
              if (!smoke_spoiled) smoke_spoiled = smoke_at(job.smoke, eye) > 0.36f;
              if (*smoke_spoiled) spoil = Spoil::View;
            }
          }
        }
        const bool spoiled = spoil != Spoil::None;
        out.push_back(ShotSample{s, static_cast<std::uint8_t>(spoiled ? 1 : 0), static_cast<std::uint8_t>(too_wide),
                                 static_cast<std::uint8_t>(off_centre)});
        if (spoiled || too_wide) {
          // Frame remains for a shot that is too wide or too close with nothing hidden; a hidden
          // subject reports the first thing that hid it.
          HiddenBy by = HiddenBy::Frame;
          if (spoil == Spoil::Near) by = HiddenBy::Near;
          else if (spoil == Spoil::View) by = HiddenBy::View;
          else if (first_hidden) by = *first_hidden;
          ++job.hidden_by[side][static_cast<std::size_t>(by)];
        }
      }
      // Counts cameras, so the two framings of one camera add just one.
      if (side == 0) ++job.evaluations;
    }
  }
  job.sample_ticks.push_back(now);
}

}  // namespace

// Returns false when the deadline stops it, and a later call with the same job goes on from the
// tick reached.
bool evaluate(HighlightJob& job, Deadline deadline) {
  const Clock::time_point t0 = Clock::now();
  if (!job.started) job.started = t0;
  ReplayWorld& rw = *job.world;
  const std::uint64_t last = rw.first_tick + rw.inputs.size();
  const std::uint64_t start = job.highlight.start;
  bool done = true;
  for (bool first = true; rw.tick < job.highlight.end && rw.tick < last; first = false) {
    // The first step ignores the deadline, so every call with ticks left makes progress even if
    // its time is already up.
    if (!first && deadline && Clock::now() >= *deadline) {
      done = false;
      break;
    }
    const Clock::time_point s0 = Clock::now();
    rw.step();
    rw.world.events.clear();
    job.stepping_seconds += static_cast<float>(seconds(s0, Clock::now()));
    const std::uint64_t now = rw.tick;
    // Samples every 0.1 s counted from start, the step that spring_step assumes. The tick is read
    // after stepping, so a highlight from 1000 to 1060 can be sampled at 1060 too.
    if (now >= start && (now - start) % 6 == 0) sample(job, now);
  }
  job.evaluate_seconds += static_cast<float>(seconds(t0, Clock::now()));
  return done;
}

}  // namespace kor::replay_director
