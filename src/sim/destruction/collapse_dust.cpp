// Collapse effects: the headroom that scales dust with the billow load, where a frame
// member meets the outer walls, and the dust, smoke, haze and bricks of a collapse.
// Every draw here comes from the effects generator.
#include <fmt/core.h>

#include "base/error.h"
#include "sim/destruction/collapse.h"
#include "sim/core/world.h"

namespace kor::collapse {
namespace {

// Indexed by detail_index, in the same units as the load summed in effects_headroom: squared
// particle sizes, not particle counts. One puff grown to size 20 therefore weighs as much as a
// hundred of size 2.
constexpr std::array<float, 5> kBudget = {16000.0f, 30000.0f, 40000.0f, 110000.0f, 140000.0f};
constexpr std::array<float, 5> kDustAlpha = {0.85f, 0.83f, 0.83f, 0.75f, 0.75f};

// Each call advances the shared effects generator. Callers store draws in named locals because C++
// leaves the evaluation order of function arguments unspecified, and reordering the draws would
// change the effects a given generator state produces.
float u(fx::Fx& f) { return f.rng.next_f32(); }

constexpr DustLook kWallSmoke{1.8f, 0.6f, 1.4f, 0.5f, 0.35f, 0.04f, 1.5f, 0.1f};
constexpr DustLook kHaze{2.0f, 0.6f, 1.4f, 0.6f, 0.35f, 0.04f, 1.5f, 0.1f};
constexpr DustLook kDust{4.0f, 0.35f, 0.75f, 0.2f, 0.45f, 0.04f, 1.1f, 0.06f};

const City& city_of(const World& w) {
  if (!w.terrain.city) panic("collapse: no city");
  return *w.terrain.city;
}

}  // namespace

// The look supplies growth, drag, gravity, wind and fading, while the caller supplies what varies
// from puff to puff. Tint scales all three colour channels together, so it changes brightness and
// keeps the warm grey hue.
fx::Particle dust_particle(const DustLook& look, float tint, float alpha, float size, float life, Vec3 position,
                           Vec3 velocity) {
  fx::Particle p = fx::particle({0.4f * tint, 0.38f * tint, 0.35f * tint}, alpha, position, velocity, size,
                                look.growth, look.growth_decay, life,
                                {.drag = look.drag, .gravity = look.gravity, .wind = look.wind},
                                {look.fade_in, look.fade_power, look.erosion_start, 0.5f});
  p.life_total = 1.0f;
  p.emissive = -1.0f;
  return p;
}

Headroom effects_headroom(const World& w) {
  const std::size_t d = detail_index(w.detail);
  float load = 0.0f;
  for (const fx::Particle& p : w.fx.billow.particles) {
    const float t = p.life, k = p.growth_decay;
    // This is the integral of a growth rate that decays as exp(-k t). With growth 2, k 0.5 and t 2
    // it adds about 2.53 to the size. The linear branch is the limit at k = 0 and avoids dividing
    // by zero.
    const float g = k > 0.0f ? p.growth * (1.0f - math::exp(-k * t)) / k : p.growth * t;
    load += (p.size + g) * (p.size + g);
  }
  const float budget = kBudget[d];
  // Headroom stays at 1 until the load passes half the budget, then falls linearly to 0 at the
  // full budget. With a budget of 16000, a load of 8000 gives 1, 12000 gives 0.5 and anything from
  // 16000 up gives 0.
  return {std::clamp((budget - load) / (0.5f * budget), 0.0f, 1.0f), kDetailFactor[d]};
}

// Returns one span for each outer wall the member touches: none for an interior member, two for
// one at an ordinary corner. Sides 0 and 1 are the low and high x walls, 2 and 3 the low and high
// z walls, and positions along a wall are measured from the building's minimum corner.
std::vector<WallSpan> wall_spans(const World& w, std::uint32_t building, std::uint8_t member_kind,
                                 std::uint32_t member) {
  const City& c = city_of(w);
  if (building >= c.frames.size() || building >= c.shapes.size())
    panic(fmt::format("index out of bounds: building {} of {}", building, c.frames.size()));
  const frame::Frame& f = c.frames[building];
  const Vec3 lo = c.shapes[building].min;
  const bool slab = member_kind == kMemberSlab;
  // Only the index range is checked. The presence flag itself is not read, so a member marked
  // absent still gets its spans.
  if (member >= (slab ? f.slab_present.size() : f.column_present.size()))
    panic(fmt::format("index out of bounds: frame member {}", member));
  const frame::Cell m = slab ? f.slab_cell(member) : f.node_cell(member);
  // Heights are returned relative to 2.0, and the clamp keeps the bottom from going negative: a
  // storey bottom of 0.5 gives 0, one of 5.2 gives 3.2.
  const float bottom = std::max(f.storey_bottom(m.level), 2.0f) - 2.0f;
  float top = f.storey_top(m.level);
  if (slab) top = std::min(top, 2.0f + 3.2f * static_cast<float>(m.level + 1));
  top -= 2.0f;

  std::vector<WallSpan> out;
  auto along_z = [&](std::uint32_t side, std::uint32_t j0, std::uint32_t j1) {
    out.push_back({f.zs[j0] - lo.z, f.zs[j1] - lo.z, bottom, top, side});
  };
  auto along_x = [&](std::uint32_t side, std::uint32_t i0, std::uint32_t i1) {
    out.push_back({f.xs[i0] - lo.x, f.xs[i1] - lo.x, bottom, top, side});
  };
  // A slab fills a cell between two grid lines, so the last cell is nx - 1 and its span has width.
  // A column stands on a grid node, so the last one is nx and its span starts and ends at the same
  // coordinate.
  if (slab) {
    if (m.x == 0) along_z(0, m.z, m.z + 1);
    if (m.x + 1 == f.nx) along_z(1, m.z, m.z + 1);
    if (m.z == 0) along_x(2, m.x, m.x + 1);
    if (m.z + 1 == f.nz) along_x(3, m.x, m.x + 1);
  } else {
    if (m.x == 0) along_z(0, m.z, m.z);
    if (m.x == f.nx) along_z(1, m.z, m.z);
    if (m.z == 0) along_x(2, m.x, m.x);
    if (m.z == f.nz) along_x(3, m.x, m.x);
  }
  return out;
}

// The direction d is expected to be a unit vector or zero. With zero the billows only rise and the
// bricks scatter without a preferred side.
void dust_burst(World& w, Vec3 point, float width, float depth, glm::vec2 d) {
  const Headroom room = effects_headroom(w);
  const std::size_t di = detail_index(w.detail);
  fx::Fx& f = w.fx;
  const std::uint32_t billows = nint(std::min(room.h, 1.0f) * room.q * 14.0f);
  for (std::uint32_t i = 0; i < billows; ++i) {
    const float a = 2.4f * u(f) - 1.2f;
    const float k = 4.0f + 7.0f * u(f);
    const float ox = (u(f) - 0.5f) * width;
    const float oy = 1.5f * u(f) - 1.0f;
    const float oz = (u(f) - 0.5f) * depth;
    const float size = (2.2f + 1.6f * u(f)) * kDustSize[di];
    const float life = (11.0f + 6.0f * u(f)) * kDustLife[di];
    const float b = 0.9f + 0.18f * u(f);
    const float rise = 0.2f + 1.3f * u(f);
    const float ca = math::cos(a), sa = math::sin(a);
    // Turns d by up to 1.2 radians, about 69 degrees, to either side, so the billows fan out
    // toward the open ground.
    const glm::vec2 r{d.x * ca - d.y * sa, d.y * ca + d.x * sa};
    fx::push_billow(f, dust_particle(kDust, b, kDustAlpha[di], size, life, point + Vec3{ox, oy, oz}, {k * r.x, rise, k * r.y}));
  }
  // Bricks go to a debris pool and add nothing to the billow load, so only the detail factor
  // scales their number.
  const std::uint32_t bricks = nint(room.q * 12.0f);
  for (std::uint32_t i = 0; i < bricks; ++i) {
    const float s = 1.0f + 4.0f * u(f);
    const float vx = 4.0f * u(f) - 2.0f + s * d.x;
    const float vy = 3.5f * u(f) + 0.5f;
    const float vz = 4.0f * u(f) - 2.0f + s * d.y;
    const float ox = (u(f) - 0.5f) * width;
    const float oy = 2.0f * u(f) - 1.0f;
    const float oz = (u(f) - 0.5f) * depth;
    const float size = 1.2f + 1.8f * u(f);
    const float life = 15.0f + 25.0f * u(f);
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, point + Vec3{ox, oy, oz}, {vx, vy, vz}, size,
                         life, 1);
  }
}

// Pushes a single puff, 0.3 out from the wall along n. The height argument replaces the wall
// point's own y, which is not read. No headroom is consulted here or in settling_haze, so limiting
// the number of puffs is up to the caller.
void wall_smoke(World& w, Vec3 wall_point, Vec3 n, float height) {
  fx::Fx& f = w.fx;
  const float size = 1.0f + 0.8f * u(f);
  const float life = 2.5f + 1.5f * u(f);
  const float b = 0.9f + 0.2f * u(f);
  const float k = 1.5f + 2.5f * u(f);
  const float jx = 2.0f * u(f) - 1.0f;
  const float jy = 1.5f * u(f) - 0.5f;
  const float jz = 2.0f * u(f) - 1.0f;
  const float jh = 2.0f * u(f) - 1.0f;
  fx::push_billow(f, dust_particle(kWallSmoke, b, 0.7f, size, life,
                            {wall_point.x + 0.3f * n.x, height + jh, wall_point.z + 0.3f * n.z},
                            {k * n.x + jx, jy, k * n.z + jz}));
}

void settling_haze(World& w, const frame::Box& cell) {
  fx::Fx& f = w.fx;
  const float width = cell.max.x - cell.min.x, depth = cell.max.z - cell.min.z;
  const float px = cell.min.x + width * u(f);
  // Keeps the puff close to the bottom of the cell, from 0.2 below it to 0.3 above.
  const float py = cell.min.y + 0.5f * u(f) - 0.2f;
  const float pz = cell.min.z + depth * u(f);
  const float vx = 3.0f * u(f) - 1.5f;
  const float vy = 1.5f * u(f) - 0.5f;
  const float vz = 3.0f * u(f) - 1.5f;
  const float size = 1.2f + u(f);
  const float life = 3.0f + 2.0f * u(f);
  const float b = 0.9f + 0.2f * u(f);
  fx::push_billow(f, dust_particle(kHaze, b, 0.7f, size, life, {px, py, pz}, {vx, vy, vz}));
}

}  // namespace kor::collapse
