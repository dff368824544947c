/*
 * Builds mechs, sets them on the ground and applies sudden changes of state such as pushes, heat
 * and knock-downs. A bot is first built by create as a standing mech, then new_bot overwrites what
 * differs for its kind. Position, size and yaw have to be set before the feet are stood, and the
 * finished bones are copied to prev_bones last. The knock-down cycle moves from Standing to
 * Falling in knock_down and on to Rising in begin_rise.
 */
#include "sim/mech/mech.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {

// A foot's ground point beside the body, for a yaw a.
Vec3 foot_ground_point(Vec3 pos, float side, float size, float a, const Ground& world) {
  // The sideways axis for yaw a is (cos a, 0, -sin a). At yaw 0 and size 1 the left foot stands at
  // x - 1.18 and the right at x + 1.18.
  const float k = side * 1.18f * size;
  Vec3 p{pos.x + k * math::cos(a), 0.0f, pos.z + k * -math::sin(a)};
  p.y = world.height_at(p.x, p.z);
  return p;
}

void stand_feet(Mech& m, float a, const Ground& world) {
  for (std::size_t i = 0; i < 2; ++i) {
    Foot& f = m.feet[i];
    // Clears any swing in progress; side comes next because the ground point depends on it.
    f = Foot{};
    f.side = i == 0 ? -1.0f : 1.0f;
    f.planted = f.drawn = foot_ground_point(m.pos, f.side, m.size, a, world);
  }
}

struct BotStats {
  float speed;
  float mass;
  float leg_health;  // factor on the hull
  std::uint32_t body, trim, light;
};
// Rows follow the order of BotKind, since the kind is the index.
constexpr std::array<BotStats, kBotKindCount> kBotStats = {{
    {3.9f, 1.0f, 0.38f, 0x5D6150, 0x8F2A1C, 0xFF4A2A},
    {7.2f, 0.6f, 0.38f, 0x6E5A3E, 0xE0A31A, 0xFFC21A},
    {3.4f, 0.9f, 0.38f, 0x8A8064, 0x2F6FA8, 0x6FC8FF},
    {2.7f, 1.5f, 0.228f, 0x3E4246, 0xC9C2AE, 0xFF4A2A},
    {9.5f, 0.0f, 0.38f, 0x2E3236, 0xFF3B2B, 0xFF3020},
    {6.8f, 0.0f, 0.38f, 0x5A5E4C, 0x8A4422, 0xFF2A18},
}};

}  // namespace

MechColors mech::bot_colors(std::uint8_t kind) {
  const BotStats& st = kBotStats[kind < kBotKindCount ? kind : 0];
  return MechColors{srgb_hex(st.body), srgb_hex(st.trim), srgb_hex(st.light)};
}

Mech Mech::create(std::int32_t id, std::uint8_t side, bool is_player, const MechColors& colors,
                  float x, float z, float heading, float hull, float speed, BotKind kind,
                  const Ground& world) {
  Mech m;
  m.kind = kind;
  m.size = kind_size(static_cast<std::uint8_t>(kind));
  m.id = id;
  m.side = side;
  m.is_player = is_player;
  m.colors = colors;
  m.hull = m.hull_max = hull;
  m.speed = speed;
  // A hull of 100 gives both arms 30 and both legs 38; new_bot may replace the leg values.
  m.part_health = {0.3f * hull, 0.3f * hull, 0.38f * hull, 0.38f * hull};
  m.part_health_max = m.part_health;
  const float ground = world.height_at(x, z);
  m.pos = Vec3{x, ground, z};
  m.body_height = ground + 4.3f * m.size;
  m.aim = Vec3{x, 0.0f, z - 20.0f};
  m.legs_yaw = m.heading = heading;
  stand_feet(m, heading, world);
  m.pose_standard();
  mech::solve_legs(m, world);
  m.prev_bones = m.bones;
  return m;
}

Mech Mech::new_bot(std::int32_t id, std::uint8_t kind, float x, float z, float heading,
                   float hull, const Ground& world) {
  // Limiting the kind first keeps both the table index and the later cast to BotKind in range.
  const std::uint8_t k = kind < kBotKindCount ? kind : 0;
  const BotStats& st = kBotStats[k];
  Mech m = create(id, 1, false, mech::bot_colors(k), x, z, heading, hull, st.speed, static_cast<BotKind>(k),
                  world);
  m.mass = st.mass;
  // Replaces the leg health from create: a heavy with hull 100 gets 22.8 per leg instead of 38.
  m.part_health[2] = m.part_health[3] = st.leg_health * hull;
  m.part_health_max[2] = m.part_health_max[3] = m.part_health[2];
  if (m.kind == BotKind::Spotter) {
    // Hovers 13 above the ground or above height 0, whichever is higher, and at least 5 above a
    // roof within 5. Ground 2 with a roof at 20 gives max(15, 25) = 25.
    float y = std::max(world.height_at(x, z), 0.0f) + 13.0f;
    if (const auto roof = world.max_roof_near(x, z, 5.0f)) y = std::max(y, *roof + 5.0f);
    m.pos.y = y;
    // A spotter has no stance, so the feet sit at the body and all bones share one transform,
    // replacing the standing pose.
    for (Foot& f : m.feet) f.planted = f.drawn = m.pos;
    m.bones.fill(mech::hover_transform(m, 0.0f));
    m.prev_bones = m.bones;
  } else if (m.kind == BotKind::Tether) {
    // The low body height replaces the 4.3 * size that create used.
    m.body_height = m.pos.y + 0.92f;
    m.pose_tether();
    m.prev_bones = m.bones;
  }
  return m;
}

// Moves the mech and stops its motion, while hull, heat and the fall state stay as they are. The
// position must be set before reset_stance, which stands the feet around it.
void Mech::place(float x, float z, float heading_, const Ground& world) {
  const float ground = world.height_at(x, z);
  pos = Vec3{x, ground, z};
  vel = accel = Vec3{0.0f};
  body_height = kind == BotKind::Tether ? ground + 0.92f : ground + 4.3f * size;
  body_pitch = body_roll = 0.0f;
  body_spin = {};
  body_height_vel = 0.0f;
  body_offset = body_offset_vel = Vec3{0.0f};
  aim = Vec3{x + 20.0f * math::sin(heading_), ground, z + 20.0f * math::cos(heading_)};
  reset_stance(heading_, world);
}

void Mech::reset_stance(float a, const Ground& world) {
  heading = legs_yaw = a;
  turn_rate = 0.0f;
  stand_feet(*this, a, world);
  if (kind == BotKind::Tether) {
    pose_tether();
  } else {
    pose_standard();
    mech::solve_legs(*this, world);
  }
  // Both poses match after a reset, so no movement from the old place is left between them.
  prev_bones = bones;
}

// The factors multiply the current values, so a second call compounds: strider legs take hull 100
// to 80, then to 64. Hull and its maximum scale together, which keeps the damage fraction. Mass is
// set outright, and walker returns early to keep the mech's own.
void Mech::apply_legs(Legs l) {
  legs = l;
  if (l == Legs::Walker) return;
  const LegsStats& st = kLegsStats[static_cast<std::size_t>(l) & 3];
  speed *= st.speed;
  hull *= st.hull;
  hull_max *= st.hull;
  for (std::size_t i = 0; i < 4; ++i) {
    part_health[i] *= st.hull;
    part_health_max[i] *= st.hull;
  }
  mass = st.mass;
}

void Mech::push(Vec3 v) {
  vel.x += v.x;
  vel.z += v.z;
  // The push is turned into the legs' frame, so its forward part drives pitch and its sideways
  // part roll. At yaw 0, (0, 0, 10) adds 1.2 to the pitch rate and takes 1.5 from the body height
  // rate. Any vertical part affects only that dip, not vel.
  const Vec3 l = unyaw(v, legs_yaw) * 0.12f;
  body_spin[0] += l.z;
  body_spin[1] -= l.x;
  body_height_vel -= 0.15f * length(v);
}

void Mech::add_heat_plain(float amount, std::vector<WorldEvent>& events) {
  // Written as a negated test so that NaN is refused too. An overheated mech takes no more heat
  // until its timer has run out.
  if (!(amount > 0.0f) || overheat_timer > 0.0f) return;
  heat += amount;
  heat_hold = 0.0f;
  if (heat >= 1.0f) {
    // Heat is capped, so 0.9 + 0.3 ends at 1. The timer starts for any mech, the events only for
    // the player.
    heat = 1.0f;
    overheat_timer = 2.4f;
    if (is_player) {
      events.push_back(WorldEvent::sound(19, pos.x, pos.y, pos.z));
      events.push_back(WorldEvent::notice(notice::kOverheat));
    }
  }
}

Vec3 Mech::mortar_point() const {
  const float dx = aim.x - pos.x, dz = aim.z - pos.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  float ux = math::sin(heading), uz = math::cos(heading);
  // An aim almost on top of the mech has no usable direction, so the heading stands in and a
  // division by zero is avoided.
  if (len > 0.001f) {
    ux = dx / len;
    uz = dz / len;
  }
  // An aim 10 away is pushed out to 26 and one 200 away is pulled in to 150; the height stays that
  // of the aim.
  const float dist = std::clamp(len, 26.0f, 150.0f);
  return Vec3{pos.x + ux * dist, aim.y, pos.z + uz * dist};
}

bool Mech::knock_down(float push_x, float push_z) {
  const float len2 = push_x * push_x + push_z * push_z;
  // A refusal changes nothing. The negated comparisons also refuse NaN, and the smallest accepted
  // push length, 0.001, keeps the division for fall_dir away from zero.
  if (!alive || kind == BotKind::Spotter || kind == BotKind::Tether || legs == Legs::Stompers ||
      fall != MechFall::Standing || knock_guard > 0.0f || airborne || sink_time > 0.0f || hop ||
      !(part_health[2] > 0.0f) || !(part_health[3] > 0.0f) || !(len2 >= 1e-6f))
    return false;
  // Ends a running kick by planting the foot where it is drawn, no higher than where the kick
  // began; a NaN height falls back to kick_from.y.
  if (kick_phase != 2) {
    Foot& f = feet[kick_leg == 1 ? 1 : 0];
    f.swinging = false;
    f.planted.x = f.drawn.x;
    f.planted.z = f.drawn.z;
    f.planted.y = std::isnan(f.drawn.y) ? kick_from.y : std::min(kick_from.y, f.drawn.y);
    f.drawn = f.planted;
    kick_phase = 2;
  }
  dodge_time = dodge_burn = 0.0f;
  salvo_left = 0;
  for (Foot& f : feet) f.swinging = false;
  fall = MechFall::Falling;
  fall_time = 0.0f;
  const float len = std::sqrt(len2);
  fall_dir = Vec3{push_x / len, 0.0f, push_z / len};
  return true;
}

// Does nothing to a standing mech, so knock_down has to come first. Calling it while Rising
// restarts the rise from the current bones.
void Mech::begin_rise(Vec3 at, float heading_) {
  if (fall == MechFall::Standing) return;
  fall = MechFall::Rising;
  fall_pose = bones;
  for (std::size_t i = 0; i < 2; ++i) {
    // Bones 10 and 13 belong to the left and right foot; lowering them by 0.62 * size gives the
    // ground points.
    fall_feet[i] = bones[i == 0 ? 10 : 13].pos;
    fall_feet[i].y -= 0.62f * size;
  }
  rise_time = 0.0f;
  pos = at;
  vel = accel = Vec3{0.0f};
  legs_yaw = heading = heading_;
  turn_rate = 0.0f;
  body_spin = {};
  back_pitch = back_roll = 0.0f;
  back_spin = {};
  body_height_vel = 0.0f;
  body_offset = body_offset_vel = Vec3{0.0f};
  torso_pitch = torso_pitch_vel = 0.0f;
}

}  // namespace kor
