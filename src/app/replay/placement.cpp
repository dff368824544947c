/*
 * Finds the eye and target of a reel camera for one tick. place_shot sends a shot to the raised
 * ring, to a path around a pivot or to a framing search, then shifts the eye to a clear spot if it
 * can. The framing search falls back step by step, from the cached framing through other sides,
 * heights and distances to the ring. What a search settles on is written back to the camera
 * (framing, side, ring and timers), so the next call tries the same place first and the picture
 * stays steady.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/replay/reel_camera.h"
#include "app/replay/shot_common.h"
#include "app/replay/visibility.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

constexpr float kPi = 3.14159265f;

// swing is the angle in radians off the line to the subject and sway the rate of its slow wobble;
// height is the eye's rise per unit of distance.
struct KindTable {
  float swing, sway, min_distance, height;
};
const KindTable& table(ShotKind k) {
  static constexpr KindTable kShoulder{0.62f, 0.45f, 30.0f, 0.2f}, kSide{1.32f, 0.4f, 32.0f, 0.14f};
  return k == ShotKind::Side ? kSide : kShoulder;
}

// The span points into its arguments, so fallback must be a named array that outlives it; a
// temporary would leave it dangling.
std::span<const Vec3> subjects_or(const ReelCamera& c, const std::array<Vec3, 2>& fallback) {
  return c.subjects.empty() ? std::span<const Vec3>(fallback) : std::span<const Vec3>(c.subjects);
}

// The spot of the ring around S at a bearing and a height.
Vec3 ring_spot(const World& world, Vec3 s, float b, float h) {
  Vec3 k{s.x + 18.0f * std::cos(b), 0.0f, s.z + 18.0f * std::sin(b)};
  // The ring is 18 wide, so the ground there may stand well above s; the eye stays at least 2 over
  // it.
  k.y = std::max(s.y + h, floor_at(world, k) + 2.0f);
  return k;
}

// The hard conditions for a raised spot. Smoke is left out because raised_placement ranks the
// spots by it. The width checked beside the line grows with distance, 7 at a distance of 20.
bool raised_counts(const ReelCamera& c, const World& world, Vec3 k, Vec3 s) {
  return spot_clear(world, k, 0.9f) && sight_clear(world, k, s, c.ignored_building, 3.0f) &&
         side_blockage(world, k, s, c.ignored_building, std::clamp(0.35f * glm::length(k - s), 3.0f, 16.0f)) <= 0.25f;
}

// The framing search of the shoulder and side shots.
std::pair<Vec3, Vec3> frame_shot(ReelCamera& c, const World& world, const ShotContext& context, Vec3 pose,
                                 Vec3 player, Vec3 subject) {
  const float s = c.side;
  const Smoke smoke = *context.smoke;
  std::optional<std::pair<Vec3, Vec3>> result;
  std::optional<float> chosen_side;  // of an accepted or cached framing
  if (c.framing) {
    const auto [fs, fl, fk] = *c.framing;
    // Lift 0 at full distance is the first choice and is kept as long as it works. A compromise is
    // kept only until since_search reaches 1.5, then better ones get another chance.
    if (fs == s && (c.since_search < 1.5f || (fl == 0.0f && fk == 1.0f))) {
      // The cache holds only the parameters; the placement is worked out anew for the present
      // positions and may fail, which starts a search.
      const auto r = framing_candidate(c, world, pose, player, subject, fs, fk, fl);
      if (r && smoke_opacity(smoke, r->first, r->second) < 0.6f) {
        result = r;
        chosen_side = fs;
      }
    }
  }
  if (!result) {
    c.since_search = 0.0f;
    struct Fallback {
      std::pair<Vec3, Vec3> placed;
      float smoke, side;
    };
    std::optional<Fallback> fallback;
    // In order of preference: the present side low and then raised by 4, the other side likewise,
    // and a lift of 9 last.
    const std::array<std::pair<float, float>, 6> pairs{{{s, 0.0f}, {s, 4.0f}, {-s, 0.0f}, {-s, 4.0f}, {s, 9.0f}, {-s, 9.0f}}};
    for (const auto& [sigma, lambda] : pairs) {
      if (result) break;
      // Within 1.5 of a side change the other side is not tried, which prevents flipping back and
      // forth.
      if (c.since_side_change < 1.5f && sigma != s) continue;
      // Changing sides has to pay off, so the other side must be clearer of smoke.
      const float threshold = sigma == s ? 0.6f : 0.45f;
      for (const float k : {1.0f, 0.75f, 0.55f, 0.4f}) {
        const auto r = framing_candidate(c, world, pose, player, subject, sigma, k, lambda);
        if (!r) continue;
        const float m = smoke_opacity(smoke, r->first, r->second);
        if (m < threshold) {
          c.framing = std::tuple{sigma, lambda, k};
          result = r;
          chosen_side = sigma;
          break;
        }
        // Remembers the clearest framing that was too smoky. It must win by more than 0.02, so
        // 0.70 is not replaced by 0.69 and the preferred order holds among near equals.
        if (!fallback || m < fallback->smoke - 0.02f) fallback = Fallback{*r, m, sigma};
      }
    }
    if (!result) {
      const std::array<Vec3, 2> two{player, subject};
      // A plain spot 14 behind the pose and about 8 above it, looking along the line to the
      // subject.
      const glm::vec2 w = unit_or(glm::vec2{subject.x - pose.x, subject.z - pose.z}, glm::vec2{0.0f, 1.0f});
      Vec3 eye{pose.x - 14.0f * w.x, 0.0f, pose.z - 14.0f * w.y};
      eye.y = std::max(pose.y + 8.0f, floor_at(world, eye) + 1.4f);
      const Vec3 target = bounds_centre(subjects_or(c, two), player, subject);
      // Just after a side change the ring is not tried, to avoid a second jump. Any fallback is
      // then on the present side, so c.side needs no update.
      if (c.since_side_change < 1.5f) return fallback ? fallback->placed : std::pair{eye, target};
      if (spot_clear(world, eye, 0.9f) && sight_clear(world, eye, target, c.ignored_building, 3.0f) &&
          smoke_opacity(smoke, eye, target) < 0.45f)
        return {eye, target};
      if (const auto r = find_ring(c, world, context, subject)) return *r;
      if (fallback) {
        if (fallback->side != s) {
          c.since_side_change = 0.0f;
          c.side = fallback->side;
        }
        return fallback->placed;
      }
      return raised_placement(c, world, context, subject);
    }
  }
  // Only a real change of side restarts the timer. The held ring spot is dropped, since the shot
  // is back to normal framing.
  if (*chosen_side != s) c.since_side_change = 0.0f;
  c.side = *chosen_side;
  c.ring.reset();
  return *result;
}

}  // namespace

// The middle of the bounding box, not the mean: x values 0, 0 and 10 give 5, so a cluster does not
// pull the aim. a and b count only when points is empty.
Vec3 bounds_centre(std::span<const Vec3> points, Vec3 a, Vec3 b) {
  const std::array<Vec3, 2> two{a, b};
  const std::span<const Vec3> list = points.empty() ? std::span<const Vec3>(two) : points;
  Vec3 lo{3.4028235e38f}, hi{-3.4028235e38f};
  for (const Vec3& p : list) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return (lo + hi) * 0.5f;
}

// The last field of the result is true when no clear spot was found near the eye, which is then
// returned as placed.
Placed place_shot(ReelCamera& c, const World& world, const ShotContext& context, Vec3 pose, Vec3 player, Vec3 subject,
                  std::uint64_t tick) {
  std::pair<Vec3, Vec3> et;
  if (c.from_above) {
    et = raised_placement(c, world, context, subject);
  } else if (c.kind == ShotKind::Ground || c.kind == ShotKind::Orbit) {
    et = pivot_placement(c, world, c.bearing, c.offset, c.clock, tick);
  } else if (c.kind == ShotKind::Up) {
    et.first = pivot_placement(c, world, c.bearing, c.offset, c.clock, tick).first;
    et.second = bounds_centre(c.subjects, player, subject);
    // If the common centre is hidden, the camera aims at the subject itself.
    if (!sight_clear(world, et.first, et.second, c.ignored_building, 3.0f)) et.second = subject;
  } else {
    et = frame_shot(c, world, context, pose, player, subject);
  }
  if (const std::optional<Vec3> p = nearest_clear_spot(world, et.first, et.second, 0.9f)) return {*p, et.second, false};
  return {et.first, et.second, true};
}

// Works out one framing without changing the camera, so the search can try many. Empty means the
// eye is not clear, the subject is hidden or the player's mech stands in the way.
std::optional<std::pair<Vec3, Vec3>> framing_candidate(const ReelCamera& c, const World& world, Vec3 pose, Vec3 player,
                                                       Vec3 subject, float sigma, float k, float lambda) {
  const Mech& me = world.player();
  glm::vec2 n;
  if (c.direction) {
    n = *c.direction;
  } else if (c.kind == ShotKind::Side && c.side_direction) {
    n = *c.side_direction;
  } else {
    const glm::vec2 v{subject.x - pose.x, subject.z - pose.z};
    const float l = glm::length(v);
    // Within 2 of each other the direction would swing wildly, so the mech's leg heading is used.
    n = l > 2.0f ? v / l : glm::vec2{std::sin(me.legs_yaw), std::cos(me.legs_yaw)};
  }
  const std::array<Vec3, 2> two{player, subject};
  const std::span<const Vec3> list = subjects_or(c, two);
  const Vec3 m = c.centre ? *c.centre : bounds_centre(c.subjects, player, subject);
  const KindTable& kt = table(c.kind);
  // Over the first 7 of the clock the eye eases 0.3 radians further in behind and rises by 1.5.
  const float g = smooth01(std::clamp(c.clock / 7.0f, 0.0f, 1.0f));
  const float a = kt.swing - 0.3f * g + 0.05f * std::sin(c.clock * kt.sway);
  // Straight back along n, swung by a to the side sigma: for n = (0, 1), a = 0 gives (0, -1), and
  // a quarter turn gives (-1, 0) for sigma 1.
  const glm::vec2 o{-(n.x * std::cos(a) + sigma * n.y * std::sin(a)), sigma * n.x * std::sin(a) - n.y * std::cos(a)};
  float r = std::max(c.distance, kt.min_distance);
  // Pushes the eye out until the nearest subject is 28 away, up to 60. With a subject 10 towards
  // the eye, r = 30 leaves 20 and becomes 38. Subjects off the axis gain less than the push, hence
  // a second pass.
  for (int pass = 0; pass < 2; ++pass) {
    const glm::vec2 p = glm::vec2{m.x, m.z} + r * o;
    float q = std::numeric_limits<float>::infinity();
    for (const Vec3& x : list) q = std::min(q, glm::length(glm::vec2{x.x, x.z} - p));
    r = std::min(r + std::max(0.0f, 28.0f - q), 60.0f);
  }
  // Applied after the limits, so the smaller factors can deliberately go closer than 28.
  r *= k;
  Vec3 eye{m.x + r * o.x, 0.0f, m.z + r * o.y};
  eye.y = lambda + std::fmax(pose.y + 2.0f + r * kt.height + 1.5f * g, floor_at(world, eye) + 1.4f);
  if (!eye_clear(world, *c.trees, eye, m, c.ignored_building, c.stop_short(), me.id)) return std::nullopt;
  if (!sight_clear(world, eye, subject, c.ignored_building, 3.0f)) return std::nullopt;
  // With the subject within 3 of the player, the mech is part of the picture and does not count as
  // an obstacle.
  if (glm::length(subject - player) >= 3.0f && mech_in_line(me, eye, subject)) return std::nullopt;
  return std::pair{eye, m};
}

// Depends only on its arguments and the camera's state, so it can be asked for a later tau as well
// as for now.
std::pair<Vec3, Vec3> pivot_placement(const ReelCamera& c, const World& world, float beta, float d, float tau,
                                      std::uint64_t u) {
  if (tau > c.clock + 0.05f) {
    // A tau ahead of the clock moves the tick on by as much. Signed arithmetic with a floor at 0
    // keeps the unsigned tick from wrapping.
    const auto diff = static_cast<std::int64_t>(c.tick_at(tau)) - static_cast<std::int64_t>(c.tick_at(c.clock));
    const std::int64_t v = static_cast<std::int64_t>(u) + diff;
    u = v > 0 ? static_cast<std::uint64_t>(v) : 0;
  }
  const Vec3 p = c.pivot;
  if (c.kind == ShotKind::Ground) {
    // Creeps in by 0.7 per unit of tau and stops at 70 % of d: from 20 it reaches 14 at about 8.6.
    const float r = std::max(d - 0.7f * tau, 0.7f * d);
    Vec3 eye{p.x + r * std::cos(beta), 0.0f, p.z + r * std::sin(beta)};
    eye.y = floor_at(world, eye) + 1.3f + c.lift;
    return {eye, Vec3{p.x, p.y + (c.top_y - p.y) / 2.0f, p.z}};
  }
  if (c.kind == ShotKind::Up) {
    Vec3 eye{p.x + d * std::cos(beta), 0.0f, p.z + d * std::sin(beta)};
    eye.y = floor_at(world, eye) + 1.2f + c.lift;
    return {eye, Vec3{p.x, p.y + 8.0f, p.z}};
  }
  const float alpha = beta + 0.1f * tau * c.side;
  Vec3 eye{p.x + d * std::cos(alpha), 0.0f, p.z + d * std::sin(alpha)};
  const float h0 = c.highlight == HighlightKind::Topple ? 3.6f : c.highlight == HighlightKind::CraneDrop ? 2.6f : 1.7f;
  const float g = std::clamp(tau / 8.0f, 0.0f, 1.0f);
  eye.y = std::max(p.y, floor_at(world, eye)) + 2.0f * smooth01(g) + 0.1f * d + h0 + c.lift;
  Vec3 target{p.x, p.y + 2.0f, p.z};
  if (c.highlight == HighlightKind::Topple) {
    target = Vec3{p.x, p.y + 4.0f, p.z};
  } else if (c.highlight == HighlightKind::CraneDrop) {
    // Follows the load in free fall from the event point, 4.9 down after 1 s, and stops 2 above
    // the pivot.
    const float f = static_cast<float>(u > c.start_tick ? u - c.start_tick : 0) / 60.0f;
    const Vec3 e = c.event_point;
    target = Vec3{e.x, std::max(e.y - 4.9f * f * f, p.y + 2.0f), e.z};
  } else if (c.highlight == HighlightKind::CarChain) {
    Vec3 q = p;
    if (!c.moments.empty()) {
      q = c.moments.back().second;
      for (const auto& [t, at] : c.moments)
        if (t + 90 > u) {
          q = at;
          break;
        }
    }
    // Halfway between the pivot and the current link of the chain, so both stay in view.
    target = Vec3{(p.x + q.x) / 2.0f, (p.y + 2.0f + q.y + 1.5f) / 2.0f, (p.z + q.z) / 2.0f};
  }
  return {eye, target};
}

// The worst smoke now and 0.5, 1 and 1.5 further on the clock, so a spot about to be covered is
// refused. A NaN now counts as 0, and later ones fail the comparison.
float shot_smoke(const ReelCamera& c, const ShotContext& context, Vec3 eye, Vec3 target) {
  float worst = smoke_opacity(*context.smoke, eye, target);
  if (std::isnan(worst)) worst = 0.0f;
  for (const float k : {0.5f, 1.0f, 1.5f}) {
    const std::int64_t x = static_cast<std::int64_t>(context.tick) + static_cast<std::int64_t>(c.tick_at(c.clock + k)) -
                           static_cast<std::int64_t>(c.tick_at(c.clock));
    const float o = smoke_opacity(smoke_in_force(context, x > 0 ? static_cast<std::uint64_t>(x) : 0), eye, target);
    if (o > worst) worst = o;
  }
  return worst;
}

std::optional<std::pair<Vec3, Vec3>> find_ring(ReelCamera& c, const World& world, const ShotContext& context,
                                               Vec3 s) {
  const auto ok = [&](Vec3 k) {
    // Smoke is passed as a function, so its four lookups are made only if placement_ok calls it.
    return placement_ok(world, k, s, c.ignored_building, [&] { return shot_smoke(c, context, k, s); });
  };
  // The held bearing and height are tried first around the moved subject, so the camera travels
  // along instead of jumping.
  if (c.ring) {
    const Vec3 k = ring_spot(world, s, c.ring->first, c.ring->second);
    if (ok(k)) return std::pair{k, s};
  }
  const glm::vec2 n{c.eye_.x - s.x, c.eye_.z - s.z};
  const glm::vec2 u = unit_or(n, glm::vec2{0.0f});
  const float b0 = u == glm::vec2{0.0f} ? 0.0f : std::atan2(u.y, u.x);
  // Starts at the bearing of c.eye_ and turns ever further to either side, lowest height first, so
  // the first hit disturbs the view least.
  for (const float h : {8.0f, 13.0f, 19.0f, 27.0f})
    for (const float delta : {0.0f, kPi / 4, -kPi / 4, kPi / 2, -kPi / 2, 3 * kPi / 4, -3 * kPi / 4, kPi}) {
      const Vec3 k = ring_spot(world, s, b0 + delta, h);
      if (ok(k)) {
        c.ring = std::pair{b0 + delta, h};
        return std::pair{k, s};
      }
    }
  return std::nullopt;
}

// Always gives a placement: an acceptable ring spot, else the least smoky one with a clear view,
// else a point overhead.
std::pair<Vec3, Vec3> raised_placement(ReelCamera& c, const World& world, const ShotContext& context, Vec3 s) {
  if (const auto r = find_ring(c, world, context, s)) return *r;
  struct Best {
    float score, bearing, height;
    Vec3 spot;
  };
  std::optional<Best> best;
  if (c.ring) {
    const Vec3 k = ring_spot(world, s, c.ring->first, c.ring->second);
    // The held spot gets a bonus of 0.1: at smoke 0.5 it gives way only to a spot below 0.4.
    if (raised_counts(c, world, k, s)) best = Best{shot_smoke(c, context, k, s) - 0.1f, c.ring->first, c.ring->second, k};
  }
  for (const float h : {8.0f, 13.0f, 19.0f, 27.0f})
    for (int j = 0; j < 8; ++j) {
      const float b = static_cast<float>(j) * kPi / 4;
      const Vec3 k = ring_spot(world, s, b, h);
      if (!raised_counts(c, world, k, s)) continue;
      const float score = shot_smoke(c, context, k, s);
      if (!best || score < best->score) best = Best{score, b, h, k};
    }
  if (best) {
    c.ring = std::pair{best->bearing, best->height};
    return {best->spot, s};
  }
  // Last resort, 30 straight above the subject and not tested here; c.ring keeps its old value.
  return {Vec3{s.x, s.y + 30.0f, s.z}, s};
}

}  // namespace kor::replay
