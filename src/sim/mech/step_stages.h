#pragma once
// The stages of the legged mech step and of the two other bodies, as the step's
// order calls them, with what one tick hands from stage to stage.
#include <array>
#include <cstdint>

#include "sim/mech/mech_step.h"

namespace kor {

class Ground;
struct Terrain;

namespace mech {

// What one tick of the legged step computes once and later stages read.
struct StepTick {
  StepTick(const MechControl& i, const Ground& g, float step) : input(i), ground_q(g), dt(step) {}

  const MechControl& input;
  const Ground& ground_q;  // the world's ground for the leg solver and the stances
  float dt = 0.0f;
  XzPoint move;       // cut to length 1, zeroed in the air
  float ground = 0.0f;  // walkable height under the mech at the start of the step
  float wade = 0.0f;    // wading depth 0..1
  float soft = 0.0f;    // soft factor of the sand 0..1.5
  float top = 0.0f;     // top speed of the handling model
  Vec3 desired{0.0f};   // wanted velocity
  Vec3 v0{0.0f};        // velocity at the start of the step
  float start_y = 0.0f;
  Vec3 before{0.0f};    // position before the push-outs
  Vec3 legs_fwd{0.0f};  // forward_axis of the legs' yaw, once the turn has set it
  bool skid_started = false;
  bool skid_stepped = false;
  std::array<float, 2> slid{};  // how far each planted foot was dragged by the skid
  std::array<std::uint8_t, 2> landed{};
  std::uint8_t landed_count = 0;

  void land(std::uint8_t foot) {
    for (std::uint8_t i = 0; i < landed_count; ++i)
      if (landed[i] == foot) return;
    landed[landed_count++] = foot;
  }
};

// Blends x toward g at rate k over dt; blends that share k and dt take the share once.
inline float blend_share(float k, float dt) { return 1.0f - math::exp(-k * dt); }
inline float blend_by(float x, float g, float share) { return x + (g - x) * share; }
inline float blend(float x, float g, float k, float dt) { return blend_by(x, g, blend_share(k, dt)); }
inline float smooth01(float t) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return (3.0f - 2.0f * t) * (t * t);
}
inline float hlen(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline Vec3 right_axis(float yaw) { return Vec3{math::cos(yaw), 0.0f, -math::sin(yaw)}; }
inline Vec3 forward_axis(float yaw) { return Vec3{math::sin(yaw), 0.0f, math::cos(yaw)}; }
// right_axis of the same yaw, from its forward_axis: the same sine and cosine.
inline Vec3 right_of(Vec3 fwd) { return Vec3{fwd.z, 0.0f, -fwd.x}; }
// Near: the player, or within `r` m of the camera point.
inline bool near(const Mech& m, const MechStepContext& ctx, float r) {
  const float dx = m.pos.x - ctx.camera_point.x, dz = m.pos.z - ctx.camera_point.z;
  return m.is_player || dx * dx + dz * dz <= r * r;
}
inline bool legs_whole(const Mech& m) { return m.part_health[2] > 0.0f && m.part_health[3] > 0.0f; }
inline bool kicking(const Mech& m) { return m.kick_phase != 2; }
inline bool jet_flying(const Mech& m) { return m.airborne && m.jets; }
// Fraction of top speed the mech walks at, 0..1.
inline float speed_fraction(const Mech& m) {
  const float f = hlen(m.vel) / std::max(m.speed, 0.001f);
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
void end_skid(Gait& g);

// Walking and turning.
void walk_target(Mech& m, StepTick& t, MechStepContext& ctx);
void walk_accelerate(Mech& m, StepTick& t, MechStepContext& ctx);
void slope_brake(Mech& m, StepTick& t, MechStepContext& ctx);
void turn(Mech& m, StepTick& t);
bool skid_wanted(float vx, float vz, float dx, float dz, float size);
void start_skid(Gait& g, float vx, float vz, float dx, float dz);

// Dodge.
void dodge_start(Mech& m, StepTick& t, MechStepContext& ctx);
// True while a burst runs and has set the velocity.
bool dodge_burst(Mech& m, StepTick& t, MechStepContext& ctx);

// Jump, jets and falls.
void jet_controls(Mech& m, StepTick& t, MechStepContext& ctx);
void vertical_motion(Mech& m, StepTick& t, MechStepContext& ctx);

// Obstacles and push-out, with the move itself.
void push_out(Mech& m, StepTick& t, MechStepContext& ctx);

// Feet: the gait, skid steps, kick swing, touchdowns and their ground contact.
void feet(Mech& m, StepTick& t, MechStepContext& ctx);

// Hips, springs, aim, pose and legs, ground lean and the heat fall.
void body(Mech& m, StepTick& t, MechStepContext& ctx);

// Down states (the whole tick) and wear effects.
void down_states(Mech& m, StepTick& t, MechStepContext& ctx);
void wear(Mech& m, StepTick& t, MechStepContext& ctx);

// The spotter's and the tether's bodies.
void spotter_step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx);
void tether_step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx);

}  // namespace mech

namespace gait {

// What every gait operation of one tick reads.
struct GaitInput {
  const Terrain& terrain;
  Vec3 body{0.0f};
  Vec3 vel{0.0f};
  float speed = 0.0f;  // horizontal
  float size = 1.0f;
  Vec3 right{1.0f, 0.0f, 0.0f};
  Vec3 forward{0.0f, 0.0f, 1.0f};
  float dt = 0.0f;
};

struct SkidStepResult {
  std::uint8_t landed = 0;
  std::array<float, 2> slid{};
};

void start_cycle(Gait& g, std::array<Foot, 2>& feet, const GaitInput& in);
std::uint8_t advance_cycle(Gait& g, std::array<Foot, 2>& feet, const GaitInput& in);
void place_leg(const Gait& g, std::size_t index, Foot& foot, const GaitInput& in);
void stop_cycle(Gait& g, std::array<Foot, 2>& feet);
float step_weight(const Gait& g, float speed, float top);
Vec3 skid_velocity(Gait& g, Vec3 v, Vec3 desired, float size, float dt);
SkidStepResult skid_steps(Gait& g, std::array<Foot, 2>& feet, const GaitInput& in);

}  // namespace gait
}  // namespace kor
