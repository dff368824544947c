// The mech pass: each mech's control record and its step, then the actions the
// step queued, then the landings of jet flights.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "sim/combat/kick.h"
#include "sim/common/num.h"
#include "sim/control/bots.h"
#include "sim/control/control.h"
#include "sim/core/world.h"
#include "sim/features/ice.h"
#include "sim/maps/carve.h"
#include "sim/maps/lake.h"
#include "sim/mech/mech_step.h"
#include "sim/terrain/pits.h"

namespace kor::world {
namespace {

// Advances the mechs by one tick in three phases. mech_pass first steps the living ones in list
// order, index 0 with the player's record and the others with their own; actions queued on the way
// are carried out only when all have moved. Last, if the jet option is on, stored landings are
// taken and those of living mechs go to land. There the impact speed becomes one figure that
// scales dust, shoves, knock-down and damage, and ground_marks is called when the mech is not on a
// roof or object.
constexpr std::uint8_t kLandingSound = 24;
constexpr std::uint8_t kThudSound = 6;

// Expects k in 0..1 as land computes it. Ice only cracks; elsewhere the feet leave trails, ground
// without sand gets scratches as well, and then paved maps have their pits carved while other
// ground gets a crater.
void ground_marks(World& w, const Mech& m, float k) {
  const float x = m.pos.x, z = m.pos.z, s = m.size, h = m.legs_yaw;
  if (w.lake && lake::is_ice(x, z)) {
    ice::crack(w, x, z, 0.6f * k + 0.15f);
    return;
  }
  const bool plain = !w.sand;
  const bool paved = w.map() == Map::City || w.map() == Map::Port;
  // The trail kind is 2 on sand, 1 on the paved maps and 0 on other ground.
  const std::uint8_t kind = plain ? (paved ? 1 : 0) : 2;
  const auto time = static_cast<float>(w.time);
  const float fx_ = math::sin(h), fz = math::cos(h);
  for (const Foot& f : m.feet) {
    // The mark's middle lies 0.35 sizes ahead of the planted point along the legs' heading, and
    // the mark is 1.1 sizes long.
    const float tx = f.planted.x + 0.35f * s * fx_, tz = f.planted.z + 0.35f * s * fz;
    fx::extend_trail(w.fx, 0, tx - 0.55f * s * fx_, tz - 0.55f * s * fz, tx + 0.55f * s * fx_, tz + 0.55f * s * fz,
                     (0.3f * k + 1.0f) * s, 0.3f * k + 0.12f, time, kind);
  }
  if (plain) {
    // The same landing point always scratches the same way.
    const std::uint64_t raw = (std::uint64_t{std::bit_cast<std::uint32_t>(x)} << 32) | std::bit_cast<std::uint32_t>(z);
    // A separate generator also leaves the world's random sequence as it was, so these scratches
    // cannot change later draws.
    Pcg32 gen = Pcg32::from_seed(raw ^ 0x6A756D70u);
    // Four scratches for the lightest landing, nine for the hardest, spread evenly and then turned
    // by up to 0.3 rad each.
    const int n = sat_cast<int>(5.0f * k) + 4;
    for (int i = 0; i < n; ++i) {
      const float u1 = gen.next_f32();
      const float u2 = gen.next_f32();
      const float a = static_cast<float>(i) / static_cast<float>(n) * kTau + (0.6f * u1 - 0.3f);
      // At least 0.7 x 1.8 = 1.26 sizes, so a scratch ends farther out than its start at 1 size.
      const float l = (0.50000006f * u2 + 0.7f) * (3.0f * k + 1.8f) * s;
      const float ca = math::cos(a), sa = math::sin(a);
      fx::extend_trail(w.fx, 0, x + s * ca, z + s * sa, x + l * ca, z + l * sa, (0.25f * k + 0.35f) * s,
                       0.1f * k + 0.05f, time, kind);
    }
  }
  const float rc = (2.0f * k + 2.2f) * s;
  if (plain && paved) {
    if (w.terrain.pits) {
      float phase = std::fmod(0.37f * x + 0.61f * z, 50.0f);
      // fmod keeps the sign of its input, so negative coordinates need this to bring the phase
      // into 0..50: -12 becomes 38.
      if (phase < 0.0f) phase += 50.0f;
      pits::carve_shallow(*w.terrain.pits, x, z, rc, phase, [](float x, float z, float) { return carve::full(x, z); });
    }
    return;
  }
  float d = 0.25f * k + 0.06f;
  if (w.sand) d *= 0.6f;
  if (w.map() != Map::Lake)
    w.terrain.crater(x, z, rc, d, 0.3f, -INFINITY, 1, [](float, float) { return 1.0f; }, false);
  // d has already been cut to 0.6 by now, so the sand's crater is 0.48 of the depth used on bare
  // ground.
  if (w.sand) w.sand->crater(x, z, 0.8f * rc, 0.8f * d);
}

}  // namespace

// All thresholds rest on e = v x v / 40: below 0.6 (v about 4.9) nothing happens, from 9 (about
// 19) the mech is knocked down, above 15 (about 24.5) it takes damage. k maps e from 0.6..15 onto
// 0..1 for the effects, so v = 10 gives e = 2.5 and k of about 0.13.
void land(World& w, std::size_t index, float v, Vec3 vel) {
  const float e = v * v / 40.0f;
  if (!(e >= 0.6f)) return;
  const float k = std::clamp((e - 0.6f) / 14.4f, 0.0f, 1.0f);
  const Mech& m = w.mechs[index];
  const Vec3 p = m.pos;
  const float s = m.size, h = m.legs_yaw;
  w.events.push_back(WorldEvent::impact(p.x, p.y, p.z, 0.25f * k + 0.07f, 30.0f * k + 45.0f));
  w.events.push_back(WorldEvent::sound(kLandingSound, p.x, p.y, p.z));
  if (k > 0.25f)
    w.events.push_back(WorldEvent::sound(kThudSound, p.x, p.y, p.z, 1).put_f32(16, 0.6f * k + 0.4f).put_f32(20, k + 1.0f));
  w.events.push_back(WorldEvent::noise(p.x, p.z, 60.0f * k + 60.0f));

  const int n = sat_cast<int>(18.0f * k + 10.0f);
  const float ring = (0.8f * k + 1.6f) * s;
  for (int i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(n) * kTau;
    const float ca = math::cos(a), sa = math::sin(a);
    const float x = p.x + ring * ca, z = p.z + ring * sa;
    const float out = 6.0f * k + 7.0f;
    fx::emit_ground_dust(w.fx, w.terrain.height(x, z), x, z, (1.2f * k + 1.3f) * s, 0.2f * k + 0.45f, ca * out,
                         sa * out);
  }
  // On a roof or an object: no ground marks.
  if (!(ground_height_at(w.terrain, p.x, p.z, p.y + 0.5f) > w.terrain.height(p.x, p.z) + 0.05f))
    ground_marks(w, m, k);

  if (m.legs == Legs::Stompers) {
    // The added 0.5 gives even the softest landing some push. At k = 1 an enemy 7 m away has f =
    // 0.5 and is shoved with 6 x 1.5 x 0.5 + 4 = 8.5.
    const float k2 = k + 0.5f;
    for (std::size_t j = 0; j < w.mechs.size(); ++j) {
      Mech& o = w.mechs[j];
      if (j == index || !o.alive || o.side == m.side || o.kind == BotKind::Spotter) continue;
      const float dx = o.pos.x - p.x, dz = o.pos.z - p.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (!(d < 14.0f)) continue;
      const float f = 1.0f - d / 14.0f;
      const Vec3 dir = d > 0.0f ? Vec3{dx / d, 0.0f, dz / d} : Vec3{0.0f};
      o.shove(dir, 6.0f * k2 * f + 4.0f, 0.6f * f + 0.5f, 0.15f * f);
    }
  }

  if (e >= 9.0f) {
    Mech& lander = w.mechs[index];
    const float hv2 = vel.x * vel.x + vel.z * vel.z;
    // A nearly vertical landing has no useful direction of travel, so the mech falls the way its
    // legs face.
    const Vec3 dir = hv2 > 0.25f ? Vec3{vel.x, 0.0f, vel.z} / std::sqrt(hv2) : Vec3{math::sin(h), 0.0f, math::cos(h)};
    const float force = std::min(0.5f * length(vel) + 6.5f + 0.25f * (e - 9.0f), 16.0f);
    // Puts the previous bones one tick back along the motion, so the step from prev_bones to bones
    // reads as the landing velocity, with a downward part of a quarter of v, at most 5.
    const Vec3 shift{-vel.x / 60.0f, std::min(0.25f * v, 5.0f) / 60.0f, -vel.z / 60.0f};
    for (std::size_t b = 0; b < lander.bones.size(); ++b) {
      lander.prev_bones[b] = lander.bones[b];
      lander.prev_bones[b].pos += shift;
    }
    lander.knock_guard = 0.0f;
    kick::apply(w, index, dir, force);
  }

  // Only the part of e above 15 hurts: e = 25 gives 35% of hull_max. The hull takes three quarters
  // of that, and each leg a quarter if the mech survives the hull damage.
  const float dmg = std::max(e - 15.0f, 0.0f) * 0.035f * w.mechs[index].hull_max;
  if (dmg > 0.0f) {
    const Vec3 down{0.0f, -1.0f, 0.0f};
    w.damage_cause = "fall";
    w.damage_mech(index, part_tag::kHull, down, 0.75f * dmg, false, true);
    w.damage_cause.reset();
    if (w.mechs[index].alive) {
      w.damage_mech(index, part_tag::kLeftLeg, down, 0.25f * dmg, true, false);
      w.damage_mech(index, part_tag::kRightLeg, down, 0.25f * dmg, true, false);
    }
  }
}

void mech_pass(World& w, const MechControl& player, std::span<const MechProxy> feet) {
  std::vector<MechAction> actions;
  MechStepContext ctx{w.terrain,
                      w.trees,
                      w.physics,
                      w.fx,
                      w.events,
                      w.rng,
                      actions,
                      feet,
                      w.sand ? &*w.sand : nullptr,
                      w.camera_target,
                      static_cast<float>(w.time),
                      &w.debris_pools[bodies::kRods]};
  const std::size_t n = w.mechs.size();
  for (std::size_t i = 0; i < n; ++i) {
    Mech& m = w.mechs[i];
    if (!m.alive) {
      m.dead_time += kDt;
      continue;
    }
    MechControl c = i == 0 ? player : bot_control(w, i);
    // The record is dropped only after bot_control has run, so changes that call made to the role
    // stand, apart from the three fields set below.
    if (i != 0 && (m.stun_timer > 0.0f || m.fall != MechFall::Standing)) {
      c = MechControl{};
      if (m.role) {
        // A staggered bot's role waits before it acts again.
        m.role->crouch = 0.0f;
        m.role->leap = 0.0f;
        m.role->stomp_cooldown = std::max(m.role->stomp_cooldown, 1.5f);
      }
    }
    mech::step(m, kDt, c, ctx);
  }

  // Waits until every mech has been stepped, so an action meets them all at their new positions.
  for (const MechAction& a : actions) kick::update(w, a);

  if (w.jet_option == 0) return;
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    // Taking the landing out of the mech makes it play once; a dead mech's is discarded too.
    const std::optional<MechLanding> l = std::exchange(w.mechs[i].landing, std::nullopt);
    if (l && w.mechs[i].alive) land(w, i, l->impact_speed, l->vel);
  }
}

}  // namespace kor::world
