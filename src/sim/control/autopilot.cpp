// The player's autopilot. It reads the world and writes only its own record and
// the input it returns, so a run driven by it replays like any recorded run.
#include "sim/control/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "sim/combat/kick.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/canyon.h"
#include "sim/maps/canyon_live.h"
#include "sim/maps/sand.h"
#include "sim/maps/volcano.h"

namespace kor::autopilot {
namespace {

// Closer than 30 m the player backs off while circling, beyond 50 m it closes in, and between the
// two it circles at the same distance.
constexpr float kBandNear = 30.0f, kBandFar = 50.0f;
constexpr float kEye = 4.5f;
constexpr float kSideFlip = 2.5f;
constexpr float kSpotterRange = 70.0f;
constexpr float kBrawlerRange = 22.0f, kBrawlerDodge = 13.0f;
// Added to a hazard's radius by obstacle_offset, so steering starts 2.5 m before the edge: a shell
// circle of 8 m already counts at 10.4 m.
constexpr float kMargin = 2.5f;
// Ordered from the smallest turn to the largest, alternating sides. The searches take the first
// turn that passes, so this order is what keeps detours short. Ice uses only the first six and
// lava the first eight, so neither of them turns the player straight back.
constexpr std::array<float, 9> kTurns = {0.6f, -0.6f, 1.2f, -1.2f, 1.9f, -1.9f, 2.6f, -2.6f, kPi};
// The distances ahead at which a move is checked for lava.
constexpr std::array<float, 3> kLavaAhead = {3.0f, 7.0f, 12.0f};

struct V2 {
  float x = 0.0f, z = 0.0f;
};

// Gives the zero vector for a zero, infinite or NaN length instead of dividing by it. Callers
// depend on that: a zero move means standing still.
V2 norm(V2 v) {
  const float l = std::sqrt(v.x * v.x + v.z * v.z);
  return l > 0.0f && std::isfinite(l) ? V2{v.x / l, v.z / l} : V2{};
}
float dist(V2 a, V2 b) { return std::hypot(a.x - b.x, a.z - b.z); }
// Adds t to the heading measured from +z toward +x: (0, 1) turned by a quarter turn becomes (1,
// 0).
V2 rotate(V2 m, float t) {
  const float c = math::cos(t), s = math::sin(t);
  return {m.x * c + m.z * s, m.z * c - m.x * s};
}
V2 xz(Vec3 p) { return {p.x, p.z}; }

// Has no clamp of its own, so the caller must keep t within 0 to 1.
float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// Dereferences w.ice, so callers test for ice first.
float ice_danger(const World& w, float x, float z) {
  const pits::PitGrid* pits = w.terrain.pits ? &*w.terrain.pits : nullptr;
  return ice::weakness_at(*w.ice, pits, x, z, 1.0f, false);
}

float lava(const World& w, float x, float z) {
  return volcano::lava_at(w.terrain, x, z, static_cast<float>(w.time));
}

// The largest of `danger` at the distances along m from P.
template <class F>
float worst_along(V2 P, V2 m, std::span<const float> ahead, F danger) {
  // Starting at minus infinity makes an empty list of distances count as no danger. The distances
  // are metres only while m has unit length.
  float worst = -std::numeric_limits<float>::infinity();
  for (const float d : ahead) worst = std::fmax(worst, danger(P.x + d * m.x, P.z + d * m.z));
  return worst;
}

// The move turned by the first of `turns` that keeps every point ahead below the
// limit; unchanged when the move is safe already or no turn helps.
template <class F>
V2 turn_from(V2 P, V2 move, std::span<const float> ahead, std::span<const float> turns, float limit, F danger) {
  // A move exactly at the limit is kept, but a turned one must be strictly below it. A zero move
  // samples the spot underfoot at every distance and no turn changes that, so it comes back as it
  // was.
  if (!(worst_along(P, move, ahead, danger) > limit)) return move;
  for (const float t : turns) {
    const V2 m = rotate(move, t);
    if (worst_along(P, m, ahead, danger) < limit) return m;
  }
  return move;
}

// Landing points of shells and bombs in flight, turbines falling, vents at work.
enum Source : std::uint32_t { kShells, kStrike, kTurbines, kVents, kBombs, kEnd };

}  // namespace

// The strike is worked out here once and does not follow a targeted mech during the walk. Its
// weight rises as the charge runs down to zero: a charge of 1.7 gives 0, 0.85 gives 0.5 and 0
// gives 1.
Dangers::Dangers(const World& w, bool skip) : w_(&w), skip_(skip) {
  if (!w.farm || !w.farm->pending) return;
  const StrikeTarget& t = *w.farm->pending;
  const float weight = 1.0f - w.farm->charge / 1.7f;
  if (t.kind == StrikeTarget::Kind::Turbine && t.turbine < w.farm->turbines.size()) {
    const Turbine& tb = w.farm->turbines[t.turbine];
    strike_ = Danger{tb.x, tb.z, 9.0f, weight};
  } else if (t.kind == StrikeTarget::Kind::Mech) {
    // If no mech carries the targeted id any more, the strike stays empty and the walk passes over
    // it.
    for (const Mech& m : w.mechs)
      if (m.id == t.mech_id) strike_ = Danger{m.pos.x, m.pos.z, 9.0f, weight};
  }
}

// source_ and index_ remember the place between calls. A return leaves them ready for the next
// entry, while a break out of the switch means the source is used up. After the last source every
// further call returns nothing, so a second walk needs a new object.
std::optional<Danger> Dangers::next() {
  if (skip_) return std::nullopt;
  const World& w = *w_;
  while (source_ < kEnd) {
    switch (source_) {
      case kShells:
        if (index_ < w.lobs.size()) {
          const Lob& l = w.lobs[index_++];
          // The weight is the share of the flight already done, capped at 1: 1.3 s into a 2.6 s
          // flight gives 0.5.
          return Danger{l.landing.x, l.landing.z, 8.0f, std::min(l.elapsed / l.flight_time, 1.0f)};
        }
        break;
      case kStrike:
        // The strike is a single entry, so index_ serves here as a flag that it has been handed
        // out.
        if (index_++ == 0 && strike_) return strike_;
        break;
      case kTurbines:
        // Standing turbines are skipped inside this loop. Leaving the switch for one of them would
        // end the source and lose the toppled ones after it.
        while (w.farm && index_ < w.farm->turbines.size()) {
          const Turbine& t = w.farm->turbines[index_++];
          if (!t.toppled()) continue;
          return Danger{t.wreck_x(), t.wreck_z(), 12.6f, t.topple_weight()};
        }
        break;
      case kVents:
        while (w.volcano && index_ < w.volcano->vents.size()) {
          const volcano::Vent& v = w.volcano->vents[index_++];
          if (v.state == volcano::VentState::Idle) continue;
          // A rumbling vent grows from 0 to 1 over 2.6 s, and any other state that is not idle
          // counts in full.
          return Danger{v.pos.x, v.pos.z, 9.0f, v.state == volcano::VentState::Rumbling ? std::min(v.timer / 2.6f, 1.0f) : 1.0f};
        }
        break;
      case kBombs:
        if (w.volcano && index_ < w.volcano->bombs.size()) {
          const volcano::LavaBomb& b = w.volcano->bombs[index_++];
          return Danger{b.target.x, b.target.z, 3.5f, std::min(b.age / b.flight_time, 1.0f)};
        }
        break;
      default: break;
    }
    ++source_;
    index_ = 0;
  }
  return std::nullopt;
}

Hazards::Hazards(const World& w, float px, float pz) : w_(&w), px_(px), pz_(pz) {}

// The offset points from the centre to the player, so its direction is the way out. With the
// player exactly on the centre it is zero and gives no direction.
std::optional<Hazard> obstacle_offset(float x, float z, float radius, float px, float pz) {
  const float ox = px - x, oz = pz - z;
  if (std::sqrt(ox * ox + oz * oz) < radius + kMargin) return Hazard{ox, 0.0f, oz, radius};
  return std::nullopt;
}

std::optional<Hazard> Hazards::next() {
  const World& w = *w_;
  const auto near = [&](float x, float z, float radius) { return obstacle_offset(x, z, radius, px_, pz_); };
  while (source_ < kEnd) {
    std::optional<Hazard> h;
    // Tells a source that has run out from an entry that was merely too far away. Without it the
    // first distant shell would end the source and hide a near one behind it.
    bool more = false;
    switch (source_) {
      case kShells:
        if (index_ < w.lobs.size()) {
          more = true;
          const Lob& l = w.lobs[index_++];
          // The player's own shells are left out here, whereas Dangers yields every shell.
          if (l.from_player == 0) h = near(l.landing.x, l.landing.z, 8.0f);
        }
        break;
      case kStrike:
        if (index_++ == 0) {
          more = true;
          // Dangers is built only for the strike its constructor works out. The value is copied
          // into d, because the temporary is gone after this statement.
          if (const std::optional<Danger> d = Dangers(w).strike()) h = near(d->x, d->z, 9.0f);
        }
        break;
      case kTurbines:
        if (w.farm && index_ < w.farm->turbines.size()) {
          more = true;
          const Turbine& t = w.farm->turbines[index_++];
          if (t.toppled()) h = near(t.wreck_x(), t.wreck_z(), 12.6f);
        }
        break;
      case kVents:
        if (w.volcano && index_ < w.volcano->vents.size()) {
          more = true;
          const volcano::Vent& v = w.volcano->vents[index_++];
          if (v.state != volcano::VentState::Idle) h = near(v.pos.x, v.pos.z, 9.0f);
        }
        break;
      case kBombs:
        if (w.volcano && index_ < w.volcano->bombs.size()) {
          more = true;
          const volcano::LavaBomb& b = w.volcano->bombs[index_++];
          h = near(b.target.x, b.target.z, 3.5f);
        }
        break;
      default: break;
    }
    if (h) return h;
    if (!more) {
      ++source_;
      index_ = 0;
    }
  }
  return std::nullopt;
}

Autopilot start(const World& w) {
  Autopilot a;
  // Without a contract, or with one that has no zone, goal_on stays false and drive_player's zone
  // step does nothing.
  if (w.contract) {
    const ContractDef& d = contract::defs()[w.contract->index];
    if (d.zone) {
      a.goal_on = true;
      a.goal_x = d.zone->x;
      a.goal_z = d.zone->z;
      a.goal_radius = d.zone->radius;
    }
  }
  return a;
}

std::optional<Vec3> safe_direction(const World& w, Vec3 point, std::span<const Vec3> candidates) {
  static constexpr std::array<float, 3> kIceAhead = {3.0f, 8.0f, 14.0f};
  const V2 P = xz(point);
  // The order of the candidates is the caller's order of preference, since the first that passes
  // wins. On a map with neither ice nor lava that is simply the first one, and an empty list gives
  // nothing.
  for (const Vec3& c : candidates) {
    const V2 m = xz(c);
    if (w.ice && !(worst_along(P, m, kIceAhead, [&](float x, float z) { return ice_danger(w, x, z); }) < 0.5f))
      continue;
    if (w.volcano && !(worst_along(P, m, kLavaAhead, [&](float x, float z) { return lava(w, x, z); }) < 0.3f))
      continue;
    return c;
  }
  return std::nullopt;
}

// The steps run in order of rising priority: most of them overwrite `move`, so a later one wins
// over an earlier one, and reordering them changes behaviour. The world is const here, and
// everything remembered between ticks is in `a`. Steps 6 to 20 need a target; without one only the
// contract steps can move the player.
TickInput drive_player(Autopilot& a, const World& w) {
  TickInput in;
  in.target_mode = kNoTarget;
  const Mech& p = w.player();
  const V2 P = xz(p.pos);
  const float h = p.heat;
  // These legs have two dash cooldowns, and whichever ends first makes a dash ready.
  const float ready_cd = p.legs == Legs::StriderMk2 ? std::min(p.dodge_cooldown, p.dodge_cooldown_b) : p.dodge_cooldown;
  const bool dodge_ready = ready_cd <= 0.0f;

  // 1. The nearest living bot, tethers last; a spotter near by comes first.
  const Mech* target = nullptr;
  // The second pass lets tethers in and runs only when the first found nobody, so a tether is
  // chosen only when no other kind is alive.
  for (int pass = 0; pass < 2 && !target; ++pass) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& m = w.mechs[i];
      if (!m.alive || (pass == 0 && m.kind == BotKind::Tether)) continue;
      const float d = dist(P, xz(m.pos));
      if (d < best) {
        best = d;
        target = &m;
      }
    }
  }
  if (a.tactical)
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& m = w.mechs[i];
      // Takes the first spotter within 70 m in list order, not the nearest, and it replaces a
      // closer bot chosen above.
      if (m.alive && m.kind == BotKind::Spotter && dist(P, xz(m.pos)) < kSpotterRange) {
        target = &m;
        break;
      }
    }

  // 2. The aim point: a heavy seen from the front is aimed at a leg.
  Vec3 aim{0.0f};
  std::uint8_t mode = kNoTarget;
  float q = 1.0f;
  float D = 0.0f;
  if (target) {
    aim = target->body_point();
    if (target->kind == BotKind::Heavy) {
      const V2 u = norm({target->pos.x - P.x, target->pos.z - P.z});
      // f is the cosine between the line of sight and the heavy's heading: -1 face to face, 1 from
      // behind. At f = 0.325 the clamped value is 0.5 and q is 0.5, so a leg is aimed at below
      // that. The kick step reads the same q.
      const float f = u.x * math::sin(target->heading) + u.z * math::cos(target->heading);
      q = smoothstep(std::clamp((f + 0.1f) / 0.85f, 0.0f, 1.0f));
      if (a.tactical && q < 0.5f) {
        mode = target->part_health[2] > 0.0f ? part_tag::kLeftLeg : part_tag::kRightLeg;
        aim = target->part_point(mode);
      }
    }
    D = dist(P, xz(target->pos));
  }

  // 3, 4. The strafe side, and cooling with its hysteresis.
  a.side_timer -= kDt;
  // The timer of a new record starts at 0, so the side flips on the very first tick and then about
  // every 2.5 s.
  if (a.side_timer < 0.0f) {
    a.side_timer = kSideFlip;
    a.side = -a.side;
  }
  const bool port = w.map() == Map::Port && a.careful;
  // Between the two limits the flag keeps its last value. Off the port, heat 0.6 still cools after
  // a peak of 0.9 but does not on the way up, which stops the gun from flickering on and off at
  // one threshold.
  if (h > (port ? 0.7f : 0.85f)) a.cooling = true;
  if (h < (port ? 0.12f : 0.5f)) a.cooling = false;

  V2 move{};
  bool dodge = false, dodge_wanted = false, evading = false, blocked = false, routed = false;
  if (target) {
    // 6. Circle the target inside the fighting band.
    const V2 u = norm({aim.x - P.x, aim.z - P.z});
    // With the target due +z and side 1, 60 m gives a move along (-1, 1), 40 m gives (-1, 0) and
    // 20 m gives (-1, -1).
    const float f = D > kBandFar ? 1.0f : (D < kBandNear ? -1.0f : 0.0f);
    const float s = a.side;
    move = norm({f * u.x - s * u.z, f * u.z + s * u.x});

    // 7. Buildings in the line: no gun fire, and the way round them.
    const Vec3 eye = p.pos + Vec3{0.0f, kEye, 0.0f};
    if (w.canyon) {
      // The canyon's walls and terraces: the line decides the shots, the route the walk.
      auto clear_to = [&](Vec3 at) {
        // A hit on any mech counts as clear, not just one on the target. A line that hits nothing
        // is clear only up to 100 m.
        const SegmentHit hit = w.trace_segment(eye, at, p.id);
        return hit.hit() ? hit.is(HitKind::Mech) : length(at - eye) <= 100.0f;
      };
      const bool clear = clear_to(target->body_point());
      // When only the leg is covered, aim and mode go back to the body together, so the two never
      // disagree.
      if (mode != kNoTarget && !clear_to(aim)) {
        aim = target->body_point();
        mode = kNoTarget;
      }
      const bool river_ok = !(p.pos.y < 12.0f && canyon::on_river(p.pos.x, p.pos.z)) ||
                            canyon::on_river(target->pos.x, target->pos.z);
      // Sorts heights into four levels 10 m apart: 16 gives 0, 27 gives 1, and 46 or more gives 3.
      auto level = [](float y) { return std::clamp(std::round((y - 16.0f) / 10.0f), 0.0f, 3.0f); };
      // Within 25 m a difference in level is ignored, and up to 55 m both must share one.
      // Otherwise the player takes the route even though it may have a clear shot, which is why
      // `routed` and `blocked` are separate flags.
      const bool direct = clear && D <= 55.0f && river_ok && (D <= 25.0f || level(p.pos.y) == level(target->pos.y));
      if (!direct) {
        routed = true;
        const float reach = a.route_kind == 1 ? 3.0f : 2.5f;
        // A step is kept for 0.6 s or until its point is reached. The previous kind and node are
        // handed back to the planner, so they must be stored along with the point.
        if (!a.route_point || a.clock - a.route_time >= 0.6f ||
            dist(P, xz(*a.route_point)) <= reach) {
          const auto [point, step] = canyon::autopilot_step(w, p.pos, aim - Vec3{0.0f, 5.0f, 0.0f},
                                                            canyon::RouteStep{a.route_kind, a.route_node});
          a.route_point = point;
          a.route_kind = step.target_kind;
          a.route_node = step.waypoint;
          a.route_time = a.clock;
        }
        move = norm({a.route_point->x - P.x, a.route_point->z - P.z});
      }
      blocked = !clear;
    } else if (w.terrain.city) {
      const Vec3 to = aim - eye;
      const float len = length(to);
      // Guards the division by len below when the aim point and the eye coincide.
      if (len > 0.0f) {
        if (city::raycast(*w.terrain.city, eye, to / len, len)) {
          blocked = true;
          // The bots' graph: the fine one hugs the walls and takes the alleys.
          const glm::vec2 r = city::route_target_coarse(*w.terrain.city, glm::vec2{P.x, P.z},
                                                         glm::vec2{target->pos.x, target->pos.z},
                                                         city::kCoarseClearance);
          move = norm({r.x - P.x, r.y - P.z});
        }
      }
    }

    // The desert's soft spots are walked round.
    if (w.sand) {
      const std::array<float, 2> v = w.sand->around_soft_spots(P.x, P.z, move.x, move.z);
      move = {v[0], v[1]};
    }

    // 8. Weak ice ahead is turned away from; a breaking floe underfoot is dashed off.
    if (w.ice && a.tactical) {
      static constexpr std::array<float, 2> kAhead = {3.0f, 8.0f};
      move = turn_from(P, move, kAhead, std::span(kTurns).first(6), 0.5f,
                       [&](float x, float z) { return ice_danger(w, x, z); });
      if (const std::optional<std::size_t> f = ice::floe_index_at(*w.ice, P.x, P.z);
          f && w.ice->slabs[*f].state.tag == ice::kCracking) {
        const IceSlab& floe = w.ice->slabs[*f];
        // Replaces the turned move: heading away from the floe's seed point takes priority over
        // the ice ahead.
        move = norm({P.x - floe.seed[0], P.z - floe.seed[1]});
        dodge_wanted = true;
        ++a.dodge_count;
      }
    }

    // 9. Lava ahead is turned away from.
    if (w.volcano && a.careful) {
      move = turn_from(P, move, kLavaAhead, std::span(kTurns).first(8), 0.3f,
                       [&](float x, float z) { return lava(w, x, z); });
    }

    // 10. Deep water ahead is turned away from.
    const float here = w.terrain.height(P.x, P.z);
    // Water counts as bad only when it is also deeper than where the player stands, so a player
    // already in deep water can still wade out: from -3.0 a step to -2.6 is allowed and one to
    // -3.5 is not.
    const auto bad = [&](V2 m, float d) {
      const float y = w.terrain.height(P.x + d * m.x, P.z + d * m.z);
      return y < -2.4f && y < here;
    };
    if (bad(move, 3.0f) || bad(move, 6.0f))
      for (const float t : kTurns) {
        const V2 m = rotate(move, t);
        if (!bad(m, 3.0f) && !bad(m, 6.0f)) {
          move = m;
          break;
        }
      }

    // 11. Brawlers are circled off, and dodged when they spring.
    if (a.tactical) {
      const Mech* brawler = nullptr;
      // Starting at 22 m rather than infinity makes the search for the nearest brawler double as
      // the range test.
      float best = kBrawlerRange;
      for (std::size_t i = 1; i < w.mechs.size(); ++i) {
        const Mech& m = w.mechs[i];
        if (!m.alive || m.kind != BotKind::Brawler) continue;
        const float d = dist(P, xz(m.pos));
        if (d < best) {
          best = d;
          brawler = &m;
        }
      }
      if (brawler) {
        const V2 aw = norm({P.x - brawler->pos.x, P.z - brawler->pos.z});
        const V2 side{-aw.z * a.side, aw.x * a.side};
        // Mostly away with 0.6 sideways, so the player spirals off. This drops the band move and
        // every turn made above for ice, lava or water.
        move = norm({aw.x + 0.6f * side.x, aw.z + 0.6f * side.z});
        evading = true;
        const bool springing = brawler->role && (brawler->role->crouch > 0.0f || brawler->role->leap > 0.0f);
        if (best < kBrawlerDodge && springing && h < 0.85f && dodge_ready) {
          dodge = true;
          ++a.dodge_count;
          // The dash goes purely sideways, across the line between the two mechs rather than along
          // it.
          move = side;
        }
      }
    }

    // 12. Tether wires: a dash snaps them, away from a hazard when there is one.
    if (w.tether_wires.size() >= 2) {
      const bool attacking = std::any_of(w.mechs.begin() + 1, w.mechs.end(), [](const Mech& m) {
        return m.alive && m.role && m.role->attack_timer > 0.0f;
      });
      // last_snap starts at -1 so that the first snap is allowed at clock 0. A dash already chosen
      // against a brawler is left alone.
      if (!attacking && a.clock - a.last_snap > 0.4f && p.part_health[2] > 0.0f && p.part_health[3] > 0.0f &&
          p.overheat_timer <= 0.0f && !dodge && h < 0.8f && dodge_ready) {
        a.last_snap = a.clock;
        dodge = true;
        ++a.dodge_count;
        const V2 m = move;
        const V2 pp{-m.z * a.side, m.x * a.side};
        // Falls back to +x for a zero vector, so this dash has a direction even when the player
        // was standing still.
        const auto unit = [](V2 v) {
          const V2 n = norm(v);
          return n.x == 0.0f && n.z == 0.0f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{n.x, 0.0f, n.z};
        };
        std::array<Vec3, 6> list{};
        std::size_t count = 0;
        if (const std::optional<Hazard> hz = Hazards(w, P.x, P.z).next()) {
          const V2 u = norm({hz->ox, hz->oz});
          // Straight out of the hazard first, then 45 degrees to either side of that. The other
          // three slots stay zero, and count keeps them out of the search.
          list = {Vec3{u.x, 0.0f, u.z}, unit({u.x - u.z, u.x + u.z}), unit({u.x + u.z, u.z - u.x})};
          count = 3;
        } else {
          list = {unit({m.x + pp.x, m.z + pp.z}), unit({m.x - pp.x, m.z - pp.z}), Vec3{pp.x, 0.0f, pp.z},
                  Vec3{-pp.x, 0.0f, -pp.z}, Vec3{m.x, 0.0f, m.z}, Vec3{-m.x, 0.0f, -m.z}};
          count = 6;
        }
        const std::span<const Vec3> candidates(list.data(), count);
        // When no direction is clear of ice and lava, the first is taken anyway, because the dash
        // has already been committed above.
        const Vec3 c = safe_direction(w, p.pos, candidates).value_or(candidates.front());
        move = {c.x, c.z};
        evading = true;
      }
    }

    // 13, 14. Coming hits: step out of their circles, and dash out of heavy ones; a
    // canyon route is kept.
    Dangers dangers(w);
    // Each danger in reach overwrites the move, so the last one in the walk's order decides the
    // direction. The heavy test means more than 55 percent of the way to impact: a shell with a
    // 2.6 s flight qualifies after 1.43 s.
    while (const std::optional<Danger> d = routed ? std::nullopt : dangers.next()) {
      if (const std::optional<Hazard> off = obstacle_offset(d->x, d->z, d->radius, P.x, P.z)) {
        move = norm({off->ox, off->oz});
        evading = true;
        if (d->weight > 0.55f && dist(P, {d->x, d->z}) < d->radius && h < 0.85f && dodge_ready) {
          dodge_wanted = true;
          ++a.dodge_count;
        }
      }
    }
    if (dodge_wanted) dodge = true;

    // 15. Running hot in the dark yard: fall back behind cover to cool.
    if (w.map() == Map::Port && a.careful && a.cooling && w.terrain.city) {
      // A point 45 m straight back from the target, reached by way of the street graph. It
      // overrides a sidestep chosen just above.
      const glm::vec2 back{P.x - 45.0f * u.x, P.z - 45.0f * u.z};
      const glm::vec2 r =
          city::route_target_coarse(*w.terrain.city, glm::vec2{P.x, P.z}, back, city::kCoarseClearance);
      move = norm({r.x - P.x, r.y - P.z});
    }

    // 16. Slow down short of a building ahead.
    if (w.terrain.city && !w.terrain.city->is_static && !evading &&
        city::building_within(*w.terrain.city, P.x + 10.0f * move.x, P.z + 10.0f * move.z, 3.4f, p.pos.y)) {
      // Both parts shrink alike, so the heading stays and only the length drops to about half.
      // This works because the move is not normalized again on its way into the input.
      move.x *= 0.512f;
      move.z *= 0.512f;
    }

    // 17. Aim and fire within sight.
    in.aim = glm::vec3{aim.x, aim.y, aim.z};
    if (a.tactical) {
      in.target = target->id;
      in.target_mode = mode;
    }
    // L is how far the player can see. Inside a cloud it is 0, and as no distance is below 0,
    // neither gun nor salvo fires.
    float L = std::numeric_limits<float>::infinity();
    if (roles::cloud_blocks_sight(w, eye, aim)) {
      L = 0.0f;
    } else if (const StormFront* front = w.weather_front(); front && front->active()) {
      const float d = storm::front_density_on_line(eye, aim, *front, static_cast<float>(w.time));
      // Density 0.1 gives 170 m, 0.2 gives 80 m and 1 gives 40.5 m. The weapon's own range still
      // caps the result below.
      if (d > 0.0f) L = (1.0f - 0.55f * d) * 90.0f / std::min(d / 0.2f, 1.0f);
    }
    const bool hot = a.careful && a.cooling;
    // The mortar has a minimum range of 26 m and, unlike the other guns, is not held back by
    // `blocked`.
    if (p.gun == Gun::Mortar)
      in.fire = (a.careful ? !a.cooling : true) && D > 26.0f && D < std::min(L, 150.0f);
    else
      in.fire = !hot && !blocked && D < std::min(L, 90.0f);
    if (p.gun == Gun::Lance && p.lance_charge >= 1.1f) in.fire = 0;
    if (D < std::min(L, 80.0f) && !blocked && !(a.careful && h >= 0.55f) &&
        (D >= 12.0f || target->kind != BotKind::Tether))
      in.salvo = 1;

    // 18. A fresh enemy rocket salvo is counted once and dashed across.
    for (const Projectile& r : w.projectiles) {
      if (r.explosive == 0 || r.shooter == p.id || !(r.life > 3.975f)) continue;
      // Rockets of one shooter within the same 0.6 s slot share a key and count as one salvo: at
      // clock 1.3 the slot is 2, at 1.9 it is 3.
      const std::pair key{r.shooter, static_cast<std::int32_t>(a.clock / 0.6f)};
      if (std::find(a.salvos_seen.begin(), a.salvos_seen.end(), key) != a.salvos_seen.end()) continue;
      a.salvos_seen.push_back(key);
      ++a.salvo_count;
      if (!dodge && h < 0.78f && dodge_ready) {
        dodge = true;
        ++a.dodge_count;
        const V2 dir = norm({r.vel.x, r.vel.z});
        const V2 side{-dir.z, dir.x};
        // Of the two directions across the rockets' path, takes the one closer to the current
        // move.
        move = side.x * move.x + side.z * move.z >= 0.0f ? side : V2{-side.x, -side.z};
      }
      break;
    }

    // 19. Canyon ledges: turn away from a drop ahead, or stop.
    if (w.canyon && !(routed && !dodge)) {
      static constexpr std::array<float, 2> kWalkAhead = {2.5f, 4.5f};
      static constexpr std::array<float, 4> kDashAhead = {2.5f, 5.0f, 8.0f, 11.0f};
      const std::span<const float> ahead = dodge ? std::span<const float>(kDashAhead) : std::span<const float>(kWalkAhead);
      auto safe = [&](V2 m) {
        return std::none_of(ahead.begin(), ahead.end(), [&](float d) {
          // Ground more than 2.5 m below the player's feet is a drop: standing at 26, ground at
          // 23.4 fails and 23.5 passes.
          return world::ground_height_at(w.terrain, P.x + d * m.x, P.z + d * m.z, p.pos.y) < p.pos.y - 2.5f;
        });
      };
      if (!safe(move)) {
        const auto turn = std::find_if(kTurns.begin(), kTurns.end(), [&](float t) { return safe(rotate(move, t)); });
        if (turn != kTurns.end()) {
          move = rotate(move, *turn);
        } else {
          // Cancelling the dash also opens the next step, so a cornered player may still kick or
          // use its jets.
          move = {};
          dodge = false;
        }
      }
    }

    // 20. Kicks at reach, and jets when a bot's attack is coming and no dash is left.
    if (!dodge) {
      if (a.tactical && kick::player_ready(w) && h < 0.9f)
        if (const std::optional<kick::Target> k = kick::player_target(w)) {
          const Mech& victim = w.mechs[k->index];
          const bool shielded = victim.kind == BotKind::Heavy && q <= 0.5f;
          if (!shielded) {
            in.kick = 1;
            ++a.kick_count;
          }
        }
      const bool attack = std::any_of(w.mechs.begin() + 1, w.mechs.end(), [](const Mech& m) {
        return m.alive && m.role && m.role->attack_timer > 0.0f;
      });
      // A burst lasts 1.1 s and the next must wait 1.5 s after its end, so bursts start at least
      // 2.6 s apart.
      if (w.jet_option != 0 && p.jets && !dodge_ready && p.fuel > 0.6f && attack && a.clock > a.jump_until + 1.5f) {
        a.jump_until = a.clock + 1.1f;
        ++a.jump_count;
      }
    }
    in.jet = a.clock < a.jump_until ? 1 : 0;
  }

  // 21. The contract's zone.
  if (a.goal_on && dist(P, {a.goal_x, a.goal_z}) > 0.5f * a.goal_radius && !dodge)
    move = norm({a.goal_x - P.x, a.goal_z - P.z});

  // 22. Salvage: with no fighter near, dig out the nearest cache.
  if (w.contract && contract::defs()[w.contract->index].win == WinRule::Salvage && w.desert) {
    const bool fighter_near = std::any_of(w.mechs.begin() + 1, w.mechs.end(), [&](const Mech& m) {
      return m.alive && m.kind != BotKind::Tether && dist(P, xz(m.pos)) < 35.0f;
    });
    const DesertProp* cache = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (const DesertProp& c : w.desert->props) {
      const float d = dist(P, {c.x, c.z});
      if (c.collected == 0 && d < best) {
        best = d;
        cache = &c;
      }
    }
    if (!fighter_near && cache) {
      // A cache not yet dug out is shot from a stand between 9 and 16 m, with a step back when
      // closer than 9. Once its progress is full, or when it is farther off, the player walks up
      // to it.
      if (cache->progress < 1.0f && best < 16.0f) {
        in.aim = glm::vec3{cache->x, cache->y, cache->z};
        in.target_mode = kNoTarget;
        move = best < 9.0f ? norm({P.x - cache->x, P.z - cache->z}) : V2{};
        in.fire = a.careful ? !a.cooling : 1;
        in.salvo = best > 10.0f && (!a.careful || h < 0.55f) ? 1 : 0;
      } else {
        move = norm({cache->x - P.x, cache->z - P.z});
      }
    }
  }

  in.move_x = move.x;
  in.move_z = move.z;
  in.dodge = dodge ? 1 : 0;
  // Advanced last, so every timer in one tick compares against the same time.
  a.clock += kDt;
  return in;
}

}  // namespace kor::autopilot
