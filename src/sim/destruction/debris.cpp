/*
 * Keeps loose debris in bounded pools, moves it, draws it and hands settled pieces over. Spawning
 * appends at the back and a full pool loses its front piece, so position in a pool means age and
 * every pass here preserves the order. Each tick step_debris gives the pieces to fx::step_chunk,
 * which ages them, lets them fall, bounce, splash or rest, and reports whether they stay. A
 * resting piece costs almost nothing until its life ends or the roof under it goes. The remaining
 * functions read the result for drawing or take resting pieces out.
 */
#include "sim/destruction/debris.h"

#include <algorithm>
#include <optional>

#include "sim/draw/scenery.h"

namespace kor {
namespace bodies {

namespace {

constexpr auto kLumpTag = static_cast<std::uint8_t>(MeshTag::Lump);  // the pool whose pieces shed gravel


}  // namespace

DebrisPool::DebrisPool(std::uint64_t lim, PartShape shp, std::int32_t base, std::uint8_t mat)
    : limit(lim), shape(shp), id_base(base), material(mat) {
  items.reserve(limit);
}

// Written by hand because a plain vector copy need not keep the reserved capacity, and later
// spawns in the copy would then reallocate.
DebrisPool::DebrisPool(const DebrisPool& o)
    : limit(o.limit), shape(o.shape), id_base(o.id_base), counter(o.counter), material(o.material) {
  items.reserve(std::max<std::uint64_t>(limit, o.items.size()));
  items.assign(o.items.begin(), o.items.end());
}

DebrisPool& DebrisPool::operator=(const DebrisPool& o) {
  // Without this test, assigning a pool to itself would make items.assign read from the vector it
  // is overwriting.
  if (this != &o) {
    limit = o.limit;
    shape = o.shape;
    id_base = o.id_base;
    counter = o.counter;
    material = o.material;
    items.reserve(std::max<std::uint64_t>(limit, o.items.size()));
    items.assign(o.items.begin(), o.items.end());
  }
  return *this;
}

DebrisPools make_pools() {
  // The order must match PoolIndex. The id bases lie kIdWrap apart, so the ranges cannot overlap:
  // rods end at 2999999 and plates start at 3000000.
  return DebrisPools{
      DebrisPool(260, scenery::mesh(MeshTag::Frustum, 8, 65, 65, 340), 2000000, 9),  // rods: an 8-sided cylinder
      DebrisPool(120, scenery::mesh(MeshTag::Box, 0, 500, 80, 350), 3000000, 10),  // plates
      DebrisPool(200, scenery::mesh(MeshTag::Lump), 4000000, 11),  // lumps
      DebrisPool(220, scenery::mesh(MeshTag::Box, 0, 240, 110, 170), 5000000, 21),  // bricks
  };
}

void spawn_debris(DebrisPool& pool, Pcg32& rng, Vec3 pos, Vec3 vel, float size, float life,
                  std::uint8_t kind) {
  if (!pool.items.empty() && pool.items.size() >= pool.limit) pool.items.erase(pool.items.begin());

  Debris d;
  // Six draws in a fixed order, one statement each; changing their order or number alters
  // everything drawn later from the same generator.
  const float ax = 6.0f * rng.next_f32();
  const float ay = 6.0f * rng.next_f32();
  const float az = 6.0f * rng.next_f32();
  d.rot = qmul(qmul(pitch_quat(ax), yaw_quat(ay)), roll_quat(az));
  const float sx = 30.0f * rng.next_f32() - 15.0f;
  const float sy = 30.0f * rng.next_f32() - 15.0f;
  const float sz = 30.0f * rng.next_f32() - 15.0f;
  d.spin = Vec3{sx, sy, sz};

  pool.counter = (pool.counter + 1) % kIdWrap;
  d.id = pool.id_base + pool.counter;
  d.pos = pos;
  d.vel = vel;
  d.size = size;
  d.life = life;
  d.kind = kind;
  pool.items.push_back(d);
}

void spawn_burning_debris(DebrisPool& pool, Pcg32& rng, Vec3 pos, Vec3 vel, float size, float life,
                          float burn) {
  spawn_debris(pool, rng, pos, vel, size, life, 1);
  if (pool.items.empty()) return;
  Debris& d = pool.items.back();
  d.burn = burn;
  // The floor keeps the division by burn_total in step_chunk from dividing by zero.
  d.burn_total = std::max(burn, 0.001f);
}

void step_debris(DebrisPool& pool, float dt, const Terrain& terrain, const fx::ChunkCity* city,
                 fx::Fx& fx, std::vector<WorldEvent>& events, double time) {
  const bool lumps = pool.shape.tag == kLumpTag;
  float scale = 1.0f;
  if (lumps) {
    // Counts the lumps that can shed gravel now, before they move. With 24 in flight the interval
    // doubles; 200 lumps together puff only about as often as 21 would unscaled.
    std::uint64_t flying = 0;
    for (const Debris& d : pool.items)
      if (!d.resting && d.bounces == 0) ++flying;
    // More lumps in the air puff less often each, so the gravel stays bounded.
    scale = 1.0f + static_cast<float>(flying) / 24.0f;
  }
  const fx::ChunkStep ctx{.dt = dt,
                          .city = city,
                          .fx = fx,
                          .gravel = lumps,
                          .gravel_scale = scale,
                          .terrain = terrain,
                          .time = time,
                          .events = events};
  // Survivors slide down over the expired ones. kept never passes i, so no piece is overwritten
  // before it has been stepped.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pool.items.size(); ++i) {
    if (!fx::step_chunk(ctx, pool.items[i])) continue;
    if (kept != i) pool.items[kept] = pool.items[i];
    ++kept;
  }
  pool.items.resize(kept);
}

void debris_instances(const DebrisPool& pool, std::vector<DrawInstance>& out) {
  // Records already in out stay as they are; the new ones start at this index.
  const std::size_t first = out.size();
  default_transforms(pool.items.size(), out);
  for (std::size_t k = 0; k < pool.items.size(); ++k) {
    const Debris& d = pool.items[k];
    DrawInstance& di = out[first + k];
    put_rot(di, d.rot);
    di.extra[1] = -100.0f;
    di.extra[2] = 1.0f;
    di.id = d.id;
    di.pos[0] = d.pos.x;
    // Only the drawn height sinks, not the piece itself. With 0.5 s left and a size of 0.5 it is
    // drawn 0.3 m lower.
    di.pos[1] = d.life < 2.0f ? d.pos.y - (2.0f - d.life) * d.size * 0.4f : d.pos.y;
    di.pos[2] = d.pos.z;
    di.scale[0] = di.scale[1] = di.scale[2] = d.size;
    di.mesh = pool.shape;
    di.material = pool.material;
  }
}

std::vector<RestingPiece> take_resting(DebrisPool& pool, float min_size) {
  std::vector<RestingPiece> taken;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pool.items.size(); ++i) {
    const Debris& d = pool.items[i];
    // Pieces on a roof stay in the pool, since they may have to fall again when the city changes.
    if (d.resting && d.roof_mark == 0 && d.size >= min_size) {
      taken.push_back(RestingPiece{d.rot, d.pos, d.size});
      continue;
    }
    if (kept != i) pool.items[kept] = d;
    ++kept;
  }
  pool.items.resize(kept);
  return taken;
}

}  // namespace bodies

namespace fx {

namespace {

constexpr std::uint8_t kImpactSound = 6;
constexpr std::uint8_t kLightLandingSound = 7;

}  // namespace

bool step_chunk(const ChunkStep& ctx, bodies::Debris& c) {
  const float dt = ctx.dt;
  c.life -= dt;
  if (c.life <= 0.0f) return false;

  // An unchanged revision proves the roof is still there without a hit test. After a change a
  // short probe downwards decides: the piece either takes the new mark or starts falling again
  // within this same tick.
  if (c.resting && c.roof_mark != 0 && ctx.city) {
    const std::uint32_t mark = ctx.city->revision + 1;
    if (c.roof_mark == mark) return true;
    // The city changed: look for the roof still under the piece.
    const Vec3 below = c.pos - Vec3{0.0f, 0.25f * c.size + 0.3f, 0.0f};
    Vec3 point, normal;
    if (ctx.city->hit(c.pos, below, point, normal) && normal.y > 0.5f) {
      c.roof_mark = mark;
    } else {
      c.resting = false;
      c.roof_mark = 0;
    }
  }
  if (c.resting) return true;

  c.vel.y -= 9.8f * dt;
  // The old position makes the city test a sweep, so a fast piece cannot skip through a thin roof
  // between two ticks.
  const Vec3 old = c.pos;
  c.pos += c.vel * dt;

  std::optional<float> roof;
  if (ctx.city) {
    Vec3 point, n;
    if (ctx.city->hit(old, c.pos, point, n)) {
      // A surface facing mostly upwards counts as ground and is handled with the landing below.
      if (n.y > 0.5f) {
        roof = point.y;
      } else {
        // A wall: slide along it, losing some speed, and bounce a little off it.
        const Vec3 normal_part = n * dot(c.vel, n);
        // The part along the wall keeps 60 %, the part into it comes back at 35 %. A velocity of
        // (4, -2, 0) against a wall facing -x becomes (-1.4, -1.2, 0).
        c.vel = (c.vel - normal_part) * 0.6f - normal_part * 0.35f;
        c.spin *= 0.6f;
        c.pos = point + n * (0.15f * c.size);
      }
    }
  }

  // Flames, like gravel, stop at the first bounce.
  if (c.burn > 0.0f && c.bounces == 0) {
    c.burn -= dt;
    c.emit_timer -= dt;
    if (c.emit_timer <= 0.0f) {
      c.emit_timer = 0.03f + 0.02f * r(ctx.fx);
      emit_fire(ctx.fx, c.pos, c.vel, std::max(c.burn / c.burn_total, 0.0f));
    }
  }
  if (ctx.gravel && c.bounces == 0) {
    c.emit_timer -= dt;
    if (c.emit_timer <= 0.0f) {
      c.emit_timer = (0.07f + 0.05f * r(ctx.fx)) * ctx.gravel_scale;
      emit_gravel(ctx.fx, c.pos, c.vel, c.size);
    }
  }

  const float turn = length(c.spin);
  // The threshold avoids dividing by a zero length when the piece hardly spins.
  if (turn > 0.01f) c.rot = qmul(axis_quat(c.spin / turn, turn * dt), c.rot);

  float ground = roof ? *roof : ctx.terrain.height(c.pos.x, c.pos.z);
  // Water lies at height 0. A piece below it over a sunken bed is slowed each tick, settles on the
  // bed and returns early, so it neither bounces nor makes a landing sound.
  if (ground < 0.0f && c.pos.y < 0.0f) {
    if (!c.splashed) {
      c.splashed = true;
      emit_splash(ctx.fx, c.pos.x, c.pos.z, 0.25f);
      ctx.fx.ripples.put(c.pos.x, c.pos.z, static_cast<float>(ctx.time), 0.3f);
    }
    c.vel *= 0.85f;
    c.spin *= 0.9f;
    ground += 0.2f * c.size;
    if (c.pos.y < ground) {
      c.pos.y = ground;
      c.resting = true;
    }
    return true;
  }

  ground += 0.25f * c.size;
  if (c.pos.y < ground) {
    c.pos.y = ground;
    // A landing at 6 m/s rebounds at 2.1, the next at about 0.74, and the third is too slow and
    // comes to rest. The count also caps bouncing at three.
    if (c.vel.y < -1.5f && c.bounces < 3) {
      const float fall = c.vel.y;
      c.vel = Vec3{0.55f * c.vel.x, -0.35f * c.vel.y, 0.55f * c.vel.z};
      c.spin *= 0.6f;
      ++c.bounces;
      if (c.bounces == 1) {
        if (c.kind == 1) {
          // Uses the speed saved before the bounce changed it: 1.5 m/s gives 0.5, and 2.4 m/s or
          // more gives the cap of 0.8.
          const float loud = std::clamp(-0.35f * fall / 1.05f, 0.3f, 0.8f);
          ctx.events.push_back(
              WorldEvent::sound(kImpactSound, c.pos.x, c.pos.y, c.pos.z).put_f32(16, loud).put_f32(20, 0.0f));
        } else if (c.kind == 0) {
          ctx.events.push_back(WorldEvent::sound(kLightLandingSound, c.pos.x, c.pos.y, c.pos.z));
        }
      }
    } else {
      c.resting = true;
      if (roof && ctx.city) c.roof_mark = ctx.city->revision + 1;
    }
  }
  return true;
}

}  // namespace fx
}  // namespace kor
