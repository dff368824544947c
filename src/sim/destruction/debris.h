#pragma once
// Debris: small loose pieces (wall chips, armour plates, gravel-shedding lumps,
// bricks) that are not physics bodies. Each lives in one of four bounded pools of
// the world, moves by its own light kinematics once a tick and is drawn as one
// instance of its pool's shape. A full pool drops its oldest piece, so the cost of
// moving and drawing debris has a fixed ceiling however much is destroyed.
//
// Other names met for these things:
//   fx::Chunk                       = bodies::Debris
//   bodies::step_debris_pool        = bodies::step_debris
//   debris_pools[0], [1], [2], [3]  = debris_rods, debris_plates, debris_chunks, debris_bricks
//   a pool's kind descriptor        = DebrisPool::shape
//   a pool's kind byte              = DebrisPool::material
//   capacity                        = DebrisPool::limit
//   roof key, roof stamp            = Debris::roof_mark
//   fire left, fire total           = Debris::burn, Debris::burn_total
//   angular velocity                = Debris::spin
//   gravel flag, trail switch       = fx::ChunkStep::gravel
//   gravel interval scale           = fx::ChunkStep::gravel_scale
//   ripples                         = the effects' ring of water points
#include <array>
#include <cstdint>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/common/fn_ref.h"
#include "sim/fx/fx.h"
#include "sim/mech/mech_parts.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"

namespace kor {

namespace bodies {

struct Debris {  // 88 bytes
  Quat rot = kIdentityQuat;  // stored (x, y, z, w)
  std::int32_t id = 0;       // the pool's id base plus its counter at spawn
  Vec3 pos{0.0f};
  Vec3 vel{0.0f};
  Vec3 spin{0.0f};  // rad/s about the world axes
  float size = 0.0f;  // m: the draw scale and the basis of every clearance
  float life = 0.0f;  // s left
  std::uint32_t bounces = 0;
  float emit_timer = 0.0f;      // s to the next fire or gravel puff
  std::uint32_t roof_mark = 0;  // city revision + 1 of the roof it rests on; 0 none
  float burn = 0.0f;            // s of burning left
  float burn_total = 0.0f;      // at least 0.001 once burning
  std::uint8_t kind = 0;        // first landing: 0 a light landing, 1 an impact, 2 silent
  bool resting = false;
  bool splashed = false;

  bool operator==(const Debris&) const = default;
};
static_assert(sizeof(Debris) == 88);

// Pieces oldest first. The storage is reserved at the limit, also in copies, so
// that spawning never reallocates.
struct DebrisPool {
  std::vector<Debris> items;
  std::uint64_t limit = 0;
  PartShape shape;
  std::int32_t id_base = 0;
  std::int32_t counter = 0;  // last value used; wraps at kIdWrap
  std::uint8_t material = 0;

  DebrisPool(std::uint64_t lim, PartShape shp, std::int32_t base, std::uint8_t mat);
  DebrisPool(const DebrisPool& o);
  DebrisPool& operator=(const DebrisPool& o);
  DebrisPool(DebrisPool&&) = default;
  DebrisPool& operator=(DebrisPool&&) = default;
};

inline constexpr std::int32_t kIdWrap = 1000000;

// The world's pools, always stepped and drawn in this order.
enum PoolIndex : std::size_t { kRods = 0, kPlates = 1, kChunks = 2, kBricks = 3, kPoolCount = 4 };
using DebrisPools = std::array<DebrisPool, kPoolCount>;

// The four pools of a new world, empty.
DebrisPools make_pools();

// Appends a piece with a random orientation and spin (six draws of `rng`, either
// the world's or the effects' generator), dropping the oldest when the pool is
// full. The new piece is the pool's last; callers may amend it.
void spawn_debris(DebrisPool& pool, Pcg32& rng, Vec3 pos, Vec3 vel, float size, float life,
                  std::uint8_t kind);
// A kind 1 piece that burns for `burn` seconds.
void spawn_burning_debris(DebrisPool& pool, Pcg32& rng, Vec3 pos, Vec3 vel, float size, float life,
                          float burn);

}  // namespace bodies

namespace fx {

// What falling pieces need of the city: its revision, which grows whenever its
// boxes change, and the swept test of a piece's move from `from` to `to` against
// its roofs and walls, true with the surface point and normal on a hit.
struct ChunkCity {
  std::uint32_t revision = 0;
  FnRef<bool(Vec3 from, Vec3 to, Vec3& point, Vec3& normal)> hit;
};

struct ChunkStep {
  float dt = 0.0f;
  const ChunkCity* city = nullptr;  // none off the city maps
  Fx& fx;
  bool gravel = false;  // the pieces shed gravel while in flight
  float gravel_scale = 1.0f;
  const Terrain& terrain;
  double time = 0.0;  // world s
  std::vector<WorldEvent>& events;
};

// Moves one piece by one tick; false once its life has run out.
bool step_chunk(const ChunkStep& ctx, bodies::Debris& c);

}  // namespace fx

namespace bodies {

// Moves every piece of the pool one tick and drops the expired ones, keeping the
// order of the rest. In place, no allocation.
void step_debris(DebrisPool& pool, float dt, const Terrain& terrain, const fx::ChunkCity* city,
                 fx::Fx& fx, std::vector<WorldEvent>& events, double time);

// One draw record per piece, in pool order; a piece sinks into the ground over its
// last two seconds.
void debris_instances(const DebrisPool& pool, std::vector<DrawInstance>& out);

struct RestingPiece {
  Quat rot = kIdentityQuat;
  Vec3 pos{0.0f};
  float size = 0.0f;
};

// Takes out the pieces at rest on the ground (not on a roof) of at least
// `min_size`, in pool order; the others keep their order.
std::vector<RestingPiece> take_resting(DebrisPool& pool, float min_size);

}  // namespace bodies
}  // namespace kor
