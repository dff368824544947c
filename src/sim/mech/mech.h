#pragma once
// Mech: one walking machine of the world, the player's (index 0 of the world's list)
// or a bot's. A plain value copied whole with the world; changed in place only on
// the thread that steps the world.
//
// Aliases: Mech::new = Mech::create (C++ keyword); the second form of Mech::new
// (without a kind) = Mech::create with BotKind::Standard.
// The 14-bone pose = BonePose (Pose names the physics pose).
// A destroyed mech's falling flag = Mech::dying; its tumble tilt and roll =
// Mech::hover_tilt[0] and [1]; its bob phase = Mech::bob_time.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/mech/bot_role.h"
#include "sim/draw/draw_instance.h"
#include "sim/mech/gait.h"
#include "sim/mech/loadout.h"
#include "sim/mech/mech_parts.h"
#include "sim/common/rng.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"

namespace kor {

// What mech code reads of the world's ground. The world implements it over its
// terrain, city and platforms.
class Ground {
 public:
  virtual ~Ground() = default;
  // The terrain height layer, bilinear.
  virtual float height_at(float x, float z) const = 0;
  // The walkable height for a walker at height y: roofs and platforms count.
  virtual float ground_height_at(float x, float z, float y) const = 0;
  // The highest roof within r of (x, z); none without a city.
  virtual std::optional<float> max_roof_near(float x, float z, float r) const {
    (void)x, (void)z, (void)r;
    return std::nullopt;
  }
};

enum class MechFall : std::uint8_t { Standing = 0, Falling, Rising };

inline constexpr int kBoneCount = 14;
using BonePose = std::array<Transform, kBoneCount>;

struct Foot {
  float side = -1.0f;  // -1 left, +1 right
  Vec3 planted{0.0f};
  Vec3 drawn{0.0f};  // what the leg solver and the drawing use
  Vec3 swing_from{0.0f};
  Vec3 swing_to{0.0f};
  Vec3 rest{0.0f};
  float phase = 0.0f;  // swing progress 0..1
  float duration = 0.8f;
  float lift = 0.6f;
  float tilt = 0.0f;
  float snow = 0.0f;
  bool swinging = false;
};

struct MechHop {
  Vec3 from{0.0f}, to{0.0f};
  float time = 0.0f;
};

struct MechLanding {
  float impact_speed = 0.0f;
  Vec3 vel{0.0f};
};

// Hit sphere tags.
namespace part_tag {
inline constexpr std::uint8_t kHull = 0;
inline constexpr std::uint8_t kCannon = 1;
inline constexpr std::uint8_t kPod = 2;
inline constexpr std::uint8_t kLeftLeg = 3;
inline constexpr std::uint8_t kRightLeg = 4;
inline constexpr std::uint8_t kNone = 255;
}  // namespace part_tag

struct HitSphere {
  Vec3 centre{0.0f};
  float radius = 0.0f;
  std::uint8_t tag = 0;
};

// At most nine spheres; built on demand without allocating.
struct HitSphereList {
  std::array<HitSphere, 9> items{};
  std::size_t count = 0;

  void push(Vec3 c, float r, std::uint8_t tag) { items[count++] = HitSphere{c, r, tag}; }
  std::size_t size() const { return count; }
  const HitSphere& operator[](std::size_t i) const { return items[i]; }
  const HitSphere* begin() const { return items.data(); }
  const HitSphere* end() const { return items.data() + count; }
};

struct DamageResult {
  bool destroyed = false;
  std::uint8_t lost = part_tag::kNone;
};

struct Muzzle {
  Vec3 pos{0.0f};
  Vec3 dir{0.0f, 0.0f, 1.0f};
};

struct Segment {
  Vec3 a{0.0f}, b{0.0f};
};

struct Mech {
  // Knock-down cycle.
  MechFall fall = MechFall::Standing;
  BonePose fall_pose{};               // the pose when Rising began
  std::array<Vec3, 2> fall_feet{};    // ground points under the feet when Rising began
  float rise_time = 0.0f;
  float fall_time = 0.0f;
  Vec3 fall_dir{0.0f};                // unit horizontal
  std::optional<Vec3> lob;            // launch direction of the next mortar shell
  std::optional<MechHop> hop;

  std::array<Foot, 2> feet{};  // left, right

  // Leg solver output: six first-pass copies then six fitted bones.
  std::array<Transform, 12> leg_frames{};
  float lean = 0.0f;
  std::array<std::uint8_t, 2> leg_frames_on{};

  // Parts and pose.
  std::array<float, 4> part_health{};      // cannon arm, rocket pod, left leg, right leg
  std::array<float, 4> part_health_max{};
  BonePose bones{};
  BonePose prev_bones{};

  // Gait, model and kick.
  Gait gait{};
  std::uint8_t model = 0;  // handling model, copied from the world each tick
  std::uint64_t kick_leg = 0;
  float kick_time = 0.0f;
  Vec3 kick_dir{0.0f};
  float kick_reach = 0.0f;
  float kick_lift = 0.0f;
  Vec3 kick_from{0.0f};
  std::int32_t kick_target = 0;
  std::uint8_t kick_phase = 2;  // 1 low kick, 0 high kick, 2 not kicking

  // Body and arm angles.
  float body_pitch = 0.0f, body_roll = 0.0f;
  std::array<float, 2> body_spin{};  // pitch and roll rates
  float back_pitch = 0.0f, back_roll = 0.0f;
  std::array<float, 2> back_spin{};
  std::uint64_t barrel = 0;
  std::array<float, 2> recoil{};
  std::array<float, 2> arm_pitch{};  // gun arm, pod arm
  std::array<float, 2> arm_yaw{};
  std::array<float, 2> shove_lean{};

  // Jump and jets.
  bool jump_charging = false;
  float jump_charge = 0.0f;
  std::optional<MechLanding> landing;
  float thrust = 0.0f;
  float fuel = 1.0f;
  float ground_time = 1.0f;
  float apex = 0.0f;
  float tuck = 0.0f;
  float squash = 0.0f;
  float ground_drop = 0.0f;
  float jet_dust_timer = 0.0f;
  float jet_event_timer = 0.0f;
  std::uint32_t jump_count = 0;
  std::uint32_t burst_count = 0;
  bool jets = false;
  bool jet_held = false;
  bool thrusting = false;

  std::optional<BotRole> role;

  // Identity, hull and motion.
  std::int32_t id = 0;
  float hull = 0.0f;
  float hull_max = 0.0f;
  float speed = 0.0f;
  float mass = 1.0f;
  float zone_time = 0.0f;
  MechColors colors{};
  Vec3 pos{0.0f};
  Vec3 vel{0.0f};
  Vec3 accel{0.0f};
  float legs_yaw = 0.0f;
  float heading = 0.0f;
  float turn_rate = 0.0f;
  float body_height = 0.0f;
  float body_height_vel = 0.0f;
  Vec3 body_offset{0.0f};
  Vec3 body_offset_vel{0.0f};
  float torso_pitch = 0.0f;
  float torso_pitch_vel = 0.0f;
  float dead_time = 0.0f;
  Vec3 aim{0.0f};
  float fire_cooldown = 0.0f;
  float pod_kick = 0.0f;
  float rocket_cooldown = 0.0f;
  float since_shot = 1000.0f;
  std::int32_t salvo_left = 0;
  float salvo_timer = 0.0f;
  float bump_cooldown = 0.0f;
  float smoke_timer = 0.0f;
  float exhaust_timer = 0.0f;
  float ripple_timer = 0.0f;
  float step_timer = 1.0f;
  float heat = 0.0f;
  float heat_hold = 0.0f;
  float overheat_timer = 0.0f;
  float dodge_time = 0.0f;
  float dodge_burn = 0.0f;
  float dodge_cooldown = 0.0f;
  float dodge_cooldown_b = 0.0f;
  float lance_charge = 0.0f;
  Vec3 dodge_dir{0.0f, 0.0f, 1.0f};
  float dodge_stamp = -100.0f;
  Vec3 dodge_from{0.0f};
  float hit_timer = 0.0f;
  float size = 1.0f;
  float hit_event_timer = 0.0f;
  std::array<float, 2> hover_tilt{};
  float bob_time = 0.0f;
  float ice_sink = 0.0f;
  float sink_time = 0.0f;
  float shock_timer = 0.0f;
  float kick_cooldown = 0.0f;
  float stun_timer = 0.0f;
  float stun_length = 1.0f;
  float knock_guard = 0.0f;
  float jump_vel = 0.0f;
  float landing_speed = 0.0f;
  float speed_scale = 1.0f;
  bool is_player = false;
  bool alive = true;
  bool dodge_held = false;
  bool lofted = false;
  bool dying = false;
  bool airborne = false;
  bool tether_near = false;
  float tether_hold = 1.0f;  // the player's walking speed factor under tether wires
  Legs legs = Legs::Walker;
  Gun gun = Gun::Autocannon;
  BotKind kind = BotKind::Standard;
  std::uint8_t side = 0;
  std::uint8_t landed_feet = 0;  // bit i: foot i came down this tick

  // Creation and placement.
  static Mech create(std::int32_t id, std::uint8_t side, bool is_player, const MechColors& colors,
                     float x, float z, float heading, float hull, float speed, BotKind kind,
                     const Ground& world);
  static Mech create(std::int32_t id, std::uint8_t side, bool is_player, const MechColors& colors,
                     float x, float z, float heading, float hull, float speed, const Ground& world) {
    return create(id, side, is_player, colors, x, z, heading, hull, speed, BotKind::Standard, world);
  }
  // The one creator of bots; kinds above 5 build a standard bot.
  static Mech new_bot(std::int32_t id, std::uint8_t kind, float x, float z, float heading,
                      float hull, const Ground& world);
  void place(float x, float z, float heading, const Ground& world);
  void reset_stance(float heading, const Ground& world);
  // The speed, hull and mass changes of a legs choice on the player's mech.
  void apply_legs(Legs l);

  // Small operations.
  void push(Vec3 v);
  void add_heat_plain(float amount, std::vector<WorldEvent>& events);
  // The heat rule of the step: bots stop at 0.95, the player's strider legs heat
  // 1.2 times, and only the player overheats.
  void add_heat(float amount, std::vector<WorldEvent>& events);
  // The common push of stomps, kicks and blasts: velocity, body spin, a cancelled
  // dodge and kick, a stun of at least `stun` seconds and a knock tilt.
  void shove(Vec3 dir, float amount, float stun, float tilt);
  // Destroyed legs, 0 to 2.
  int legs_lost() const;
  // Destroyed: not alive, standing state, hull 0, the death timer from 0.
  void mark_dead() {
    alive = false;
    fall = MechFall::Standing;
    dead_time = 0.0f;
    hull = 0.0f;
  }
  Vec3 mortar_point() const;
  bool knock_down(float push_x, float push_z);
  void begin_rise(Vec3 at, float heading);

  // Pose and body points.
  void pose_standard();
  // pose_standard in two halves: the hips, torso, mast and shoulder points, which the arms'
  // aim reads, then the arms' turn, the barrels and the pod.
  void pose_trunk();
  void pose_arms();
  void pose_tether();
  // Every bone at the position raised by the bob, turned by the heading, tilt and roll.
  void pose_tumbling(float bob_phase);
  Vec3 body_point() const;
  Vec3 part_point(std::uint8_t tag) const;
  Vec3 part_to_world(std::size_t bone, Vec3 local) const;
  Muzzle muzzle(bool second_barrel) const;
  Vec3 hull_point() const;
  Vec3 nose_point() const;
  std::array<std::optional<Vec3>, 2> toe_points() const;
  std::array<std::optional<Segment>, 2> leg_lines(float r) const;

  // Hit spheres and the damage rule.
  HitSphereList hit_spheres() const;
  DamageResult damage_part(std::uint8_t tag, Vec3 dir, float amount, bool strong, bool spill,
                           Pcg32& rng);
  float part_fraction(std::uint8_t tag) const;

  // Drawing.
  Transform draw_transform(std::size_t bone) const;
  // Appends the mech's draw instances; reads the process-wide textured-model switch.
  void emit_parts(const std::vector<MechPart>& parts, std::vector<DrawInstance>& out) const;
  void emit_parts(const std::vector<MechPart>& parts, std::vector<DrawInstance>& out,
                  bool textured) const;
};

namespace mech {

// Linear body, trim and light colours of a bot kind; values above 5 give the standard set.
MechColors bot_colors(std::uint8_t kind);

// Leg solver.
void solve_legs(Mech& m, const Ground& world);
// The same, given the legs' forward axis (sin, 0, cos of `Mech.legs_yaw`) already worked out.
void solve_legs(Mech& m, const Ground& world, Vec3 fwd);
Transform bone_frame(Vec3 joint, Vec3 end, Vec3 reference);
Vec3 solve_knee(Vec3 hip, Vec3 target, float l1, float l2, Vec3 pole);
Vec3 ground_normal(const Ground& world, float x, float z, float reference_height);
// Rotation that takes (0, 1, 0) to the unit normal n.
Quat up_to_normal(Vec3 n);

// Stance poses.
BonePose stance_pose(Mech& m, const Ground& world, bool kneel);
BonePose blend_pose(const BonePose& a, const BonePose& b, float t);
void hover_pose(Mech& m, float t);
// Yaw by the heading, then the hover tilt, at the position raised by lift.
Transform hover_transform(const Mech& m, float lift);

// Five points with their heights eased toward level g over time t.
std::array<Vec3, 5> ease_points(const std::array<Vec3, 5>& points, float g, float t);

// The part tag the player should aim at on a heavy seen from a viewpoint.
std::uint8_t heavy_hit_side(const Mech& m, Vec3 viewpoint);

// Process-wide switch of the textured mech model (1 on), set by the developer
// start-up and the options, read by the drawing and the renderer.
void set_textured_model(bool on);
bool textured_model();

}  // namespace mech

}  // namespace kor
