// The player's control in the tick: kick target, lock, aim point with its lead and
// the aim assist, the stick turned into world axes, the mortar's launch line.
#include <algorithm>
#include <cmath>
#include <optional>

#include "sim/combat/kick.h"
#include "sim/combat/lob.h"
#include "sim/control/control.h"
#include "sim/core/world.h"
#include "sim/maps/lake.h"
#include "sim/mech/weapon_fire.h"

namespace kor::world {
namespace {

// Shots lead a moving target by its velocity times the flight time at this speed.
constexpr float kLeadSpeed = 165.0f;

// The distance is to the target's present place, not the led one. At 33 m the flight takes 0.2 s,
// so a target moving at 10 m/s is led by 2 m.
Vec3 led(Vec3 point, Vec3 from, Vec3 vel) { return point + vel * (length(point - from) / kLeadSpeed); }

// For mechs other than tethers the point lies 0.4 sizes below the root bone, in that bone's own
// frame, then 2.4 x 0.55 = 1.32 sizes toward the player, which puts it on the near side.
Vec3 kick_point(const Mech& t, const Mech& player) {
  if (t.kind == BotKind::Tether) return t.pos + Vec3{0.0f, 0.2f, 0.0f};
  const Transform& root = t.bones[0];
  const float dx = player.pos.x - t.pos.x, dz = player.pos.z - t.pos.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const Vec3 toward = d > 0.0f ? Vec3{dx / d, 0.0f, dz / d} : Vec3{0.0f};
  return root.pos + rotate(root.rot, Vec3{0.0f, -0.4f * t.size, 0.0f}) + toward * (2.4f * t.size * 0.55f);
}

// The locked mech and its aimed point, while the lock holds.
std::optional<std::pair<std::size_t, Vec3>> lock(const World& w, const TickInput& in) {
  if (in.target_mode == kNoTarget) return std::nullopt;
  // Modes beyond the last part count as the hull.
  const std::uint8_t mode = in.target_mode <= part_tag::kRightLeg ? in.target_mode : part_tag::kHull;
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    const Mech& t = w.mechs[i];
    if (t.id != in.target || !t.alive) continue;
    // part_health is indexed by mode - 1 and has no entry for the hull, hence the separate test. A
    // part with no health left gives no lock.
    if (mode != part_tag::kHull && !(t.part_health[mode - 1] > 0.0f)) continue;
    if (!w.can_see(w.player(), t, true)) return std::nullopt;
    return std::pair{i, t.part_point(mode)};
  }
  return std::nullopt;
}

bool living_tether(const Mech& m) { return m.alive && m.kind == BotKind::Tether; }

}  // namespace

// The aim point comes from the lock first, then from the aim assist, then from the raw aim; with
// none of them last tick's point stays. Later blocks override earlier ones, so their order
// matters.
MechControl player_stage(World& w, const TickInput& in, float yaw) {
  const float cy = math::cos(yaw), sy = math::sin(yaw);
  Mech& p = w.player();
  MechControl c;
  if (in.kick != 0) {
    if (const std::optional<kick::Target> t = kick::player_target(w)) {
      const Mech& m = w.mechs[t->index];
      c.kick = 1;
      c.kick_target = m.id;
      c.kick_point = kick_point(m, p);
    }
  }
  const Vec3 body = p.body_point();
  const bool mortar = p.gun == Gun::Mortar;
  const auto locked = lock(w, in);
  if (mortar) {
    // Clears the mortar's lock when the explicit one fails; the aim assist below may set it again
    // with its own target.
    w.mortar_lock = locked ? 1 : 0;
    w.mortar_lock_id = in.target;
  }
  if (locked) {
    w.aim_point = led(locked->second, body, w.mechs[locked->first].vel);
  } else if (in.aim) {
    const Vec3 aim = *in.aim;
    const std::optional<std::size_t> pick = w.aim_assist_target(aim);
    if (mortar) {
      w.mortar_lock = pick ? 1 : 0;
      if (pick) w.mortar_lock_id = w.mechs[*pick].id;
    }
    if (pick) {
      const Mech& m = w.mechs[*pick];
      w.aim_point = led(m.body_point(), body, m.vel);
    } else {
      // Just above open lake water, else well above the ground.
      const float lift = w.lake && lake::is_ice(aim.x, aim.z) ? 0.05f : 1.5f;
      w.aim_point = Vec3{aim.x, std::max(aim.y, 0.0f) + lift, aim.z};
    }
  }

  // Without player control the aim sways up to 30 m to either side, and the record is emptied,
  // including a kick chosen above.
  if (w.player_control == 0) {
    const auto t = static_cast<float>(w.time);
    w.aim_point = Vec3{p.pos.x + 30.0f * math::sin(0.2f * t), 3.0f, p.pos.z - 30.0f};
    c = MechControl{};
  } else {
    // Turns the stick by the camera yaw: at a quarter turn, a stick of (0, 1) becomes a move of
    // (1, 0).
    c.move = XzPoint{in.move_x * cy + in.move_z * sy, in.move_z * cy - in.move_x * sy};
    c.fire = in.fire;
    c.salvo = in.salvo;
    c.dodge = in.dodge;
    c.jet = in.jet;
  }
  // A dead player's record is empty, but the aim below is still updated.
  if (!p.alive) c = MechControl{};
  p.aim = w.aim_point;

  if (mortar && p.alive) {
    const Transform& bone = p.bones[4];
    // The muzzle is placed in the frame of bone 4, with the barrel length scaled by the mech's
    // size, so it follows the gun's pose.
    const Vec3 muzzle = apply(bone, Vec3{0.0f, 0.0f, mech::kMortarBarrel * p.size});
    p.lob = roles::lob_velocity(w, muzzle, p.mortar_point());
  }

  if (w.tether_aim_option != 0) {
    // A living tether named as the target is enough, even out of sight; otherwise one must have
    // its body within 1.5 m of the aim point.
    bool on = false;
    if (in.target_mode != kNoTarget) {
      const auto t = std::find_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == in.target; });
      on = t != w.mechs.end() && living_tether(*t);
    }
    if (!on)
      on = std::any_of(w.mechs.begin(), w.mechs.end(),
                       [&](const Mech& m) { return living_tether(m) && length(m.body_point() - w.aim_point) < 1.5f; });
    w.player().tether_near = on;
  }
  return c;
}

}  // namespace kor::world
