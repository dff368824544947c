#pragma once
// The hangar: the small scene the world renderer draws while the garage shows. The player's mech
// stands on a turntable in a room of 85 static pieces with dust, three lamps and the staged swap
// when a part is fitted. It lives in the `Game` while the garage is open, high above the live
// map, so that no ground reaches into it. The garage screen never calls it: each update reads
// the shared preview state.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/frame_input.h"
#include "sim/common/rng.h"
#include "sim/common/world_event.h"
#include "sim/draw/draw_instance.h"
#include "sim/draw/particle_instance.h"
#include "sim/mech/mech.h"
#include "sim/mech/mech_parts.h"

namespace kor {
struct World;
}
namespace kor::game {
struct CameraView;
}

namespace kor::hangar {

// A spark, a puff of paint mist or floor dust, or a dust mote.
struct HangarSpark {
  Vec3 pos{0.0f};
  Vec3 vel{0.0f};
  float size = 0, growth = 0, life = 0, life0 = 0;
  Vec3 color{0.0f};
  float alpha = 0, gravity = 0, drag = 0, stretch = 0, angle = 0, spin = 0;
  std::uint8_t glow = 0;
};
using HangarMote = HangarSpark;

struct HangarFlash {
  Vec3 pos{0.0f};
  Vec3 color{0.0f};
  float intensity = 0, age = 0, lifetime = 0;
};

inline constexpr std::uint8_t kNone = 255;
inline constexpr std::uint64_t kSeed = 6978158;
inline constexpr std::size_t kSetPieces = 85, kMotes = 56;

struct Hangar {
  Mech mech;
  std::array<float, 4> stage_rect{0, 0, 1, 1};
  Pcg32 rng;
  std::vector<MechPart> parts;
  std::vector<HangarSpark> sparks;
  std::vector<HangarMote> motes;
  std::vector<HangarFlash> flashes;
  std::vector<DrawInstance> set_pieces;
  std::vector<DrawInstance> draw;
  std::vector<ParticleInstance> billow_particles;
  std::vector<ParticleInstance> glow_particles;
  std::vector<WorldEvent> events;
  std::uint8_t transition = kNone;
  float transition_at = 0;
  std::array<float, 2> center_ndc{0, 0};
  std::array<render::FrameLight, 6> lights{};
  float swap_time = 0;
  std::uint32_t swap_fired = 0;
  std::uint8_t swap_kind = 0, swap_old = 0, swap_active = kNone, swap_new = 0;
  Vec3 stand{0.0f};
  float mech_height = 0, mech_radius = 0;
  float yaw = -0.55f, yaw_rate = 0.24f;
  Vec3 look_at{0.0f};
  float cam_distance = 0;
  Vec3 eye{0.0f};
  float aspect = 16.0f / 9.0f;
  float shake = 0, clock = 0;
  std::uint8_t preview_kind = kNone, preview_item = 0, focus = 0;
  std::uint8_t legs = 0, gun = 0, paint = 0;

  // Built from the live world (for its ground's height only) and the progress loadout.
  static Hangar create(const World& live);
  // One frame: `turn` is the pad's turn axis, counted beyond 0.2.
  void update(float dt, bool q_held, bool e_held, float aspect, float turn = 0.0f);
  // The frame's output added to a frame's lists: the draw instances, and the soft and glowing
  // particles.
  void append_instances(std::vector<DrawInstance>& out) const;
  void append_particles(std::vector<ParticleInstance>& billows, std::vector<ParticleInstance>& glows) const;
};

// The fitted loadout as the hangar shows it: owned legs and gun, a paint whose medal is earned;
// (0, 0, 0) with progress off.
std::array<std::uint8_t, 3> fitted_loadout();

// The curves of a legs swap at swap time t: lift, drop, bounce, gantry weight.
std::array<float, 4> swap_pose(float t);
HangarMote spawn_mote(Hangar& h, bool high);
void spawn_sparks(Hangar& h, Vec3 at, std::uint32_t count, float speed);
// The camera record of the hangar's eye and target, reverse depth with the stage centre on the
// view axis.
void view_matrices(game::CameraView& view, const Hangar& h, float time, float real_time);

}  // namespace kor::hangar
