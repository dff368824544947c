// The director's preparation of a highlight, its candidates, their cameras and the preference of
// each shot kind over the highlight.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/replay/director.h"
#include "app/replay/shot_common.h"
#include "app/replay/shot_geometry.h"
#include "base/error.h"
#include "sim/core/world.h"

namespace kor::replay_director {
namespace {

using replay::usable_reciprocal;

using replay::PointSpring;

// Ground below level 0 counts as 0, so heights measured from this floor are never taken from a
// point under that level.
float floor_at(const World& w, float x, float z) { return std::max(w.terrain.height(x, z), 0.0f); }

// Turns v by a radians, first axis towards second: (1, 0) turned by a quarter turn gives (0, 1).
// In these ground vectors the second component holds world z.
glm::vec2 rot(glm::vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Cubic ease, flat at both ends. Callers clamp u to 0..1 first, because outside it the curve runs
// away: u = 2 gives -4.
float smooth(float u) { return u * u * (3.0f - 2.0f * u); }

glm::vec2 xz(Vec3 p) { return {p.x, p.z}; }

bool structural_kind(HighlightKind k) {
  return k == HighlightKind::Collapse || k == HighlightKind::Topple || k == HighlightKind::CraneDrop ||
         k == HighlightKind::Felled || k == HighlightKind::BridgeDown;
}

struct Rows {
  float scale, turn, lift;
};

}  // namespace

// A candidate's position in this table is its number everywhere else: prepare sizes the tracks and
// samples from it, and shot_bias looks the shot up by it. The order must therefore stay fixed
// while a job lives.
std::vector<Cand> candidate_table() {
  std::vector<Cand> out;
  // Nine shots of five common rows make 45, the extra rows add 24, and both sides double the 69 to
  // 138.
  out.reserve(138);
  for (std::size_t k = 0; k < replay::kShotCount; ++k) {
    const auto shot = static_cast<Shot>(k);
    const bool wide = shot == Shot::Wide, longs = shot == Shot::Long;
    for (const float side : {1.0f, -1.0f}) {
      auto add = [&](float scale, float turn, float lift) { out.push_back(Cand{shot, side, scale, turn, lift}); };
      add(1.0f, 0.0f, 0.0f);
      // Varies the distance: Wide and Long move in to 0.7 of it, while the other shots back off to
      // 1.35.
      add(wide || longs ? 0.7f : 1.35f, 0.0f, 0.0f);
      add(1.0f, 0.55f, 0.0f);
      add(1.0f, -0.55f, 0.0f);
      add(1.0f, 0.0f, 6.0f);
      if (shot == Shot::Track || shot == Shot::Low || shot == Shot::Hero) add(0.55f, 0.0f, 0.0f);
      if (wide || shot == Shot::Reverse || longs || shot == Shot::Crane || shot == Shot::Orbit) add(1.0f, 0.3f, 12.0f);
      if (wide || longs) add(1.0f, 0.0f, 20.0f);
      if (wide)
        for (const Rows r : {Rows{1.0f, 1.2f, 2.0f}, Rows{1.0f, 1.2f, 14.0f}, Rows{1.0f, -1.2f, 2.0f},
                             Rows{1.0f, -1.2f, 14.0f}, Rows{1.0f, 2.2f, 2.0f}, Rows{1.0f, 2.2f, 14.0f},
                             Rows{1.0f, -2.2f, 2.0f}, Rows{1.0f, -2.2f, 14.0f}, Rows{1.0f, 2.9f, 2.0f},
                             Rows{1.0f, 2.9f, 14.0f}})
          add(r.scale, r.turn, r.lift);
      if (longs)
        for (const Rows r : {Rows{1.0f, 1.1f, 4.0f}, Rows{1.0f, -1.1f, 4.0f}, Rows{1.0f, 1.9f, 4.0f},
                             Rows{1.0f, -1.9f, 4.0f}})
          add(r.scale, r.turn, r.lift);
    }
  }
  return out;
}

// Returns a reference into h, so h must outlive it; prepare copies the moment into the job. An
// empty list panics, which lets later code call front() and back() on the moments freely.
const HighlightMoment& key_event(const HighlightClip& h) {
  if (h.moments.empty()) panic("director: a highlight without moments");
  if (h.kind == HighlightKind::MultiKill) {
    const HighlightMoment* last = nullptr;
    for (const HighlightMoment& m : h.moments)
      if (m.killed == 1) last = &m;
    // A multi-kill without a killed moment falls through to the choice by weight.
    if (last) return *last;
  }
  const HighlightMoment* key = &h.moments.front();
  // Replacing on "not less" hands ties to the later moment: weights 2, 5, 5 choose the third.
  for (const HighlightMoment& m : h.moments)
    if (!nan_low_less(m.weight, key->weight)) key = &m;
  return *key;
}

// Builds what evaluate needs before its first tick. The key moment comes first, since the line,
// the side axis and the starting travel direction all derive from it.
HighlightJob prepare(const HighlightClip& h, std::vector<Shot> history) {
  HighlightJob job;
  job.world = replay::snapshot(h);
  job.world->world.invalidate_ground(0);
  if (job.world->world.mechs.empty()) panic("director: a highlight world without the player's mech");
  job.highlight = h;
  job.key = key_event(h);
  glm::vec2 subject = xz(job.world->world.player().pos);
  if (!h.trail.empty()) {
    const TrailPoint* near = &h.trail.front();
    // Ticks are unsigned, so the smaller is taken from the larger; 90 - 100 would wrap to a huge
    // gap.
    auto gap = [&](const TrailPoint& t) { return t.tick > job.key.tick ? t.tick - job.key.tick : job.key.tick - t.tick; };
    for (const TrailPoint& t : h.trail)
      if (gap(t) < gap(*near)) near = &t;
    subject = xz(near->position);
  }
  // The line runs on the ground from the player's spot nearest in time to the key moment. If the
  // two coincide there is no direction to normalise, and +z is used.
  const glm::vec2 d = xz(job.key.position) - subject;
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  job.line = usable_reciprocal(length) ? d / length : glm::vec2{0.0f, 1.0f};
  // The line after a quarter turn: (0, 1) gives (-1, 0). A candidate's side of 1 or -1 then
  // chooses which flank the camera stands on.
  job.side_axis = {-job.line.y, job.line.x};
  job.travel = job.line;
  job.structural = std::ranges::any_of(h.moments, [](const HighlightMoment& m) { return structural_kind(m.kind); });
  job.lift_points = lift_points(h.moments, job.world->world);
  const World& w = job.world->world;
  const auto collapse =
      std::ranges::find(h.moments, HighlightKind::Collapse, [](const HighlightMoment& m) { return m.kind; });
  if (collapse != h.moments.end() && w.terrain.city) {
    const replay::NearBuilding b = replay::nearest_building(w, collapse->position);
    // The index is checked against the shapes before use; without a match the building points stay
    // empty and nothing extra is framed.
    if (b.near && b.index && *b.index < w.terrain.city->shapes.size()) {
      const Vec3 lo = w.terrain.city->shapes[*b.index].min, hi = w.terrain.city->shapes[*b.index].max;
      // The four roof corners and two opposite ground corners, which together span the whole box.
      // scene_of keeps them in frame until 30 ticks after the key.
      job.building_points = {Vec3{lo.x, hi.y, lo.z}, Vec3{hi.x, hi.y, lo.z}, Vec3{lo.x, hi.y, hi.z},
                             Vec3{hi.x, hi.y, hi.z}, Vec3{lo.x, lo.y, lo.z}, Vec3{hi.x, lo.y, hi.z}};
    }
  }
  job.cands = candidate_table();
  job.cand_count = job.cands.size();
  // Tracks and both sample lists run parallel to the candidates; sample then appends one entry per
  // candidate for each sampled tick.
  job.tracks.assign(job.cands.size(), replay::CandTrack{});
  for (auto& side : job.samples) side.assign(job.cands.size(), {});
  job.history = std::move(history);
  return job;
}

// Picks a table by the sample's place in time, then takes off a penalty for shots used lately. The
// tables are indexed by the numeric value of Shot, so a change to that enum's order must be made
// in all three.
float shot_bias(const HighlightJob& job, std::uint64_t cand, std::uint64_t sample) {
  static constexpr std::array<float, replay::kShotCount> kNear{-0.1f, 0.05f, 0.3f, 0.35f, 0.05f,
                                                               0.1f,  0.35f, 0.15f, -0.3f};
  static constexpr std::array<float, replay::kShotCount> kAfter{0.1f, 0.05f, 0.2f, 0.2f, 0.05f,
                                                                0.25f, 0.2f, 0.2f, -0.25f};
  static constexpr std::array<float, replay::kShotCount> kBefore{0.15f, 0.25f, 0.15f, 0.0f, 0.2f,
                                                                 0.2f,  0.2f,  0.0f,  -0.2f};
  const Shot s = job.cands[static_cast<std::size_t>(cand)].shot;
  const auto i = static_cast<std::size_t>(s);
  const std::uint64_t t = job.sample_ticks[static_cast<std::size_t>(sample)];
  const std::vector<HighlightMoment>& events = job.highlight.moments;
  const bool near = std::ranges::any_of(events, [t](const HighlightMoment& e) {
    // Converting before subtracting keeps earlier ticks negative. A moment at tick 600 makes ticks
    // 564 to 690 near.
    const double a = (static_cast<double>(t) - static_cast<double>(e.tick)) / 60.0;
    return a >= -0.6 && a <= 1.5;
  });
  // The after table starts only once the last moment is more than 90 ticks past; quiet gaps
  // between moments use the before table. This relies on the moments being in tick order.
  float b = near ? kNear[i] : (!events.empty() && t > events.back().tick + 90) ? kAfter[i] : kBefore[i];
  if (s == Shot::Crane && !job.structural) b = -0.25f;
  // Only the last eight shots count, at 0.1 for each use up to 0.4: three uses cost 0.3, five cost
  // 0.4.
  const std::size_t from = job.history.size() > 8 ? job.history.size() - 8 : 0;
  const auto count = std::count(job.history.begin() + static_cast<std::ptrdiff_t>(from), job.history.end(), s);
  return b - std::min(0.1f * static_cast<float>(count), 0.4f);
}

// One implicit step of a critically damped spring over 0.1 s, the time between two samples, so a
// different sampling interval needs different constants. With w = 2, at rest at 0 and the target
// at 1, it moves to 0.04 / 1.44, about 0.028.
Vec3 spring_step(PointSpring& s, Vec3 target, float w) {
  // A fresh spring, or a target more than 40 away, jumps there at rest instead of sweeping the
  // camera across the map.
  if (s.reset || glm::length(s.position - target) > 40.0f) {
    s.position = target;
    s.velocity = Vec3{0.0f};
    s.reset = false;
    return s.position;
  }
  const float d = 1.0f + 0.2f * w + 0.01f * w * w;
  const Vec3 p = (s.position * (1.0f + 0.2f * w) + 0.1f * s.velocity + 0.01f * w * w * target) / d;
  // The velocity needs the old position, so p is stored only after both are worked out.
  const Vec3 v = (s.velocity + 0.1f * w * w * (target - s.position)) / d;
  s.position = p;
  s.velocity = v;
  return p;
}

// The eye is placed on the ground plane first and given its height afterwards. With ax (0, 1),
// side_axis (-1, 0), side 1, scale 1 and the player at the origin, Track stands at x -15, z -5,
// 3.2 over the floor.
std::pair<Vec3, Vec3> shot_camera(const World& world, const Cand& c, glm::vec2 ax, glm::vec2 side_axis,
                                  const ShotPoints& pt) {
  const float k = c.scale;
  const glm::vec2 sv = c.side * side_axis;
  const glm::vec2 back = -ax;
  glm::vec2 e{0.0f};
  Vec3 target{0.0f};
  float over = 0.0f;  // the eye's height over the floor at the eye
  std::optional<float> height;  // an absolute eye height
  switch (c.shot) {
    case Shot::Wide:
      e = xz(pt.mid) + (0.82f * sv - 0.57f * ax) * (42.0f * k);
      over = 7.0f + 3.0f * k;
      target = pt.mid;
      break;
    case Shot::Track:
      e = xz(pt.player) + 15.0f * k * sv - 5.0f * ax;
      over = 3.2f;
      target = 0.7f * pt.player + 0.3f * pt.focus;
      break;
    case Shot::Reverse:
      e = xz(pt.focus) + 4.5f * sv + 11.0f * k * ax;
      // Whichever is higher wins, so rising ground under the eye cannot bury a camera set by the
      // height of the focus.
      height = std::max(pt.focus.y + 1.0f, floor_at(world, e.x, e.y) + 2.5f);
      target = pt.player + Vec3{0.0f, 0.5f, 0.0f};
      break;
    case Shot::Low:
      e = xz(pt.key) + 17.0f * k * rot(back, 1.75f * c.side);
      over = 1.4f;
      target = pt.focus + Vec3{0.0f, 1.5f, 0.0f};
      break;
    case Shot::Long:
      e = xz(pt.mid) + (0.87f * sv - 0.5f * ax) * (95.0f * k);
      over = 9.0f;
      target = pt.mid;
      break;
    case Shot::Hero:
      e = xz(pt.player) + 5.0f * sv + 13.0f * k * pt.travel;
      over = 1.6f;
      target = pt.player + Vec3{0.0f, 1.0f, 0.0f};
      break;
    case Shot::Crane: {
      e = xz(pt.key) + 30.0f * k * rot(back, 1.4f * c.side);
      // Climbs from 3 to 22 over the floor as the highlight progresses.
      over = 3.0f + 19.0f * smooth(std::clamp(pt.progress, 0.0f, 1.0f));
      const Vec3 look = pt.lift ? *pt.lift : pt.key + Vec3{0.0f, 8.0f, 0.0f};
      // The look moves from the lift point down to the key between 0.5 s before it and 2.5 s
      // after; at the key itself z is about 0.07.
      const float z = smooth(std::clamp((pt.since_key + 0.5f) / 3.0f, 0.0f, 1.0f));
      target = pt.key * z + look * (1.0f - z);
      break;
    }
    case Shot::Orbit:
      e = xz(pt.key) + 24.0f * k * rot(back, (0.1f * pt.since_key + 1.2f) * c.side);
      over = 5.0f;
      target = 0.5f * pt.focus + 0.5f * pt.key + Vec3{0.0f, 2.0f, 0.0f};
      break;
    case Shot::Behind:
      e = xz(pt.player) + 4.0f * sv - 16.0f * k * ax;
      over = 6.0f;
      target = 0.5f * pt.focus + 0.5f * pt.player;
      break;
  }
  const float g0 = floor_at(world, e.x, e.y);
  Vec3 eye{e.x, height ? *height : g0 + over, e.y};
  if (!(c.turn == 0.0f) || !(c.lift == 0.0f)) {
    // Turns the eye about the target and keeps its clearance, not its absolute height: eye 10 over
    // a floor of 4, with lift 6 and a new floor of 1, ends at 13.
    const glm::vec2 turned = xz(target) + rot(xz(eye) - xz(target), c.turn);
    eye = Vec3{turned.x, c.lift + (eye.y - g0) + floor_at(world, turned.x, turned.y), turned.y};
  }
  return {eye, target};
}

}  // namespace kor::replay_director
