// Standing trees leaning in the wind, and the draw records of trees, felled pieces,
// stumps and broken ends.
#include <algorithm>
#include <cmath>

#include "sim/common/lanes.h"
#include "sim/weather/air.h"
#include "sim/draw/scenery.h"
#include "sim/features/trees.h"

namespace kor::trees {
namespace {

constexpr std::uint8_t kTreeMaterial = 12;
// Each broken end takes five ids in a row from part_instances, so a stride of 16 with bases 8
// apart keeps them from meeting: piece 3 uses 7000048 to 7000052 for its lower end and 7000056 to
// 7000060 for its upper one.
constexpr std::uint32_t kLowerEndBase = 7000000;  // broken ends: piece id x 16 + base
constexpr std::uint32_t kUpperEndBase = 7000008;
constexpr Quat kHalfTurnX{0.0f, 1.0f, 0.0f, 0.0f};

DrawInstance tree_instance(const TreeRecord& t, Quat rot, Vec3 pos, std::uint8_t variant) {
  MeshKey mesh = MeshKey::of(MeshTag::Tree);
  mesh.a = t.kind;
  mesh.b = variant;
  return scenery::instance(rot, pos, {t.girth, t.height, t.girth}, Vec3{1.0f}, mesh, kTreeMaterial);
}

// Depends on the base position and c alone, so a broken end keeps the same splinters from frame to
// frame, while a different c gives the stump and the two ends of a piece their own.
float end_hash(const TreeRecord& t, float c) { return sine_hash(78.233f * t.z + 12.9898f * t.x + c); }

// One tree's spring in the wind; `e` is the base wind's speed, at least 1.
void sway_one(Trees& trees, std::size_t i, float dt, float e, const air::Air& air) {
  const TreeRecord& t = trees.trees[i];
  auto& state = trees.sway_state[i];
  // A fallen tree has no spring. Its record takes the slice layout of piece_instance: no lower
  // cut, an upper cut at the standing fraction, and 1 in the last place as the slice mark. With no
  // stump both limits are -9, an empty slice.
  if (t.fallen) {
    state = {0.0f, 0.0f, 0.0f, 0.0f};
    trees.sway[i] = {-9.0f, t.standing > 0.0f ? t.standing : -9.0f, 0.0f, 1.0f};
    return;
  }
  const float h = t.height;
  // Angular frequency in rad/s: a 12 m tree swings at about 0.45 Hz, a 48 m tree at half that.
  const float w = 2.8274333f * std::sqrt(12.0f / h);
  auto [dx, dz, vx, vz] = state;
  const glm::vec2 wind = air::wind_at(air, t.x, t.z);
  // The wind is felt relative to half the tree's own velocity, so a tree already moving downwind
  // is pushed less. The cap on c below makes the push grow linearly, no longer with the square,
  // above 16.
  const float qx = wind.x - 0.5f * vx, qz = wind.y - 0.5f * vz;
  const float c = std::min(std::sqrt(qx * qx + qz * qz), 16.0f);
  // w squared stands in both the push and the restoring pull, so the steady lean doesn't depend on
  // the frequency: a wind of 6 settles at 1% of the height.
  const float k = h * 0.01f * w * w / 36.0f;
  // Velocity is stepped first and the offsets below use the new value. Using the old one would
  // feed energy into the swing.
  vx += (k * c * qx - w * w * dx - 0.24f * w * vx) * dt;
  vz += (k * c * qz - w * w * dz - 0.24f * w * vz) * dt;
  dx += vx * dt;
  dz += vz * dt;
  const float reach = std::sqrt(dx * dx + dz * dz);
  // Holds the top within 12% of the height, 1.44 m for a 12 m tree. Only the offset is cut back;
  // the velocity stays.
  if (reach > 0.12f * h) {
    const float s = 0.12f * h / reach;
    dx *= s;
    dz *= s;
  }
  state = {dx, dz, vx, vz};
  // Gusts above the base wind and the tree's own speed both add to it. With c = 9 and e = 6 the
  // gust part is 0.25. The floor of 1 on e keeps a calm from dividing by zero.
  const float agitation = 0.5f * std::max(c / e - 1.0f, 0.0f) + 6.0f * std::sqrt(vx * vx + vz * vz) / h;
  trees.sway[i] = {dx / h, dz / h, std::min(agitation, 3.0f), 0.0f};
}

// sway_one for the four standing trees from i on, lane by lane; the wind lane by lane too unless
// it is the same everywhere.
static_assert(sizeof(std::array<float, 4>) == 4 * sizeof(float));  // four trees' records in a row

// Needs four trees from i on, none of them fallen. The formulas must stay equal to those of
// sway_one, because a tree changes path as soon as another in its group falls.
void sway_four(Trees& trees, std::size_t i, float dt, float e, bool uniform, const air::Air& air) {
  using namespace lanes;
  const TreeRecord* t = &trees.trees[i];
  const V h = lanes_at(&t[0].height, &t[1].height, &t[2].height, &t[3].height);
  float* state = trees.sway_state[i].data();
  V dx = vload(state), dz = vload(state + 4), vx = vload(state + 8), vz = vload(state + 12);
  // Each load holds one tree's dx, dz, vx, vz; after the transpose each register holds one
  // quantity for all four trees.
  _MM_TRANSPOSE4_PS(dx, dz, vx, vz);
  V wind_x = vs(air.base_wind.x), wind_z = vs(air.base_wind.y);
  if (!uniform) {
    alignas(16) float wx[4], wz[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const glm::vec2 w = air::wind_at(air, t[k].x, t[k].z);
      wx[k] = w.x;
      wz[k] = w.y;
    }
    wind_x = lanes_from(wx);
    wind_z = lanes_from(wz);
  }
  const V w = vs(2.8274333f) * vsqrt(vs(12.0f) / h);
  const V qx = wind_x - vs(0.5f) * vx, qz = wind_z - vs(0.5f) * vz;
  const V c = vmin(vsqrt(qx * qx + qz * qz), vs(16.0f));
  const V k = h * vs(0.01f) * w * w / vs(36.0f);
  vx = vx + (k * c * qx - w * w * dx - vs(0.24f) * w * vx) * vs(dt);
  vz = vz + (k * c * qz - w * w * dz - vs(0.24f) * w * vz) * vs(dt);
  dx = dx + vx * vs(dt);
  dz = dz + vz * vs(dt);
  const V reach = vsqrt(dx * dx + dz * dz);
  const V most = vs(0.12f) * h;
  const V held = gt(reach, most);
  // Computed for every lane, even where reach is 0 and the quotient is useless; the select below
  // takes it only where the limit is passed.
  const V s = most / reach;
  dx = vsel(held, dx * s, dx);
  dz = vsel(held, dz * s, dz);
  const V agitation = vs(0.5f) * vmax(c / vs(e) - vs(1.0f), vs(0.0f)) + vs(6.0f) * vsqrt(vx * vx + vz * vz) / h;
  // The output lanes must be formed before the next transpose, which turns dx to vz back into
  // per-tree records.
  V ox = dx / h, oz = dz / h, oa = vmin(agitation, vs(3.0f)), o0 = vs(0.0f);
  _MM_TRANSPOSE4_PS(dx, dz, vx, vz);
  vstore(state, dx);
  vstore(state + 4, dz);
  vstore(state + 8, vx);
  vstore(state + 12, vz);
  _MM_TRANSPOSE4_PS(ox, oz, oa, o0);
  float* out = trees.sway[i].data();
  vstore(out, ox);
  vstore(out + 4, oz);
  vstore(out + 8, oa);
  vstore(out + 12, o0);
}

}  // namespace

void sway(Trees& trees, float dt, const air::Air& air) {
  const std::size_t n = trees.trees.size();
  // sway_four writes through raw pointers, so a short array would be overrun without this check.
  if (trees.sway.size() != n || trees.sway_state.size() != n) panic("trees: sway arrays out of step with the trees");
  // Must come before the loops overwrite this tick's values.
  trees.sway_prev = trees.sway;
  const float e = std::max(std::sqrt(air.base_wind.x * air.base_wind.x + air.base_wind.y * air.base_wind.y), 1.0f);
  const bool uniform = air::uniform_wind(air);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const TreeRecord* t = &trees.trees[i];
    // One fallen tree sends its whole group through sway_one. The groups are fixed by index: of 10
    // trees, 0 to 7 go in fours and 8 and 9 singly.
    if (t[0].fallen | t[1].fallen | t[2].fallen | t[3].fallen) {
      for (std::size_t k = i; k < i + 4; ++k) sway_one(trees, k, dt, e, air);
      continue;
    }
    sway_four(trees, i, dt, e, uniform, air);
  }
  for (; i < n; ++i) sway_one(trees, i, dt, e, air);
}

DrawInstance pose(const Trees& trees, std::size_t index, float f) {
  const TreeRecord& t = trees.trees[index];
  const float before = trees.shake_prev[index][1];
  const float s = before + (t.shake - before) * f;
  Quat rot = yaw_quat(t.yaw);
  // The shake is applied after the yaw, so its axis is in world space and doesn't turn with the
  // tree.
  if (s != 0.0f) rot = qmul(axis_quat(t.axis, s), rot);
  DrawInstance di = tree_instance(t, rot, {t.x, t.y, t.z}, t.variant);
  std::copy(trees.sway[index].begin(), trees.sway[index].end(), di.extra);
  return di;
}

DrawInstance piece_instance(const Trees& trees, const TreePiece& p, float f) {
  const TreeRecord& t = trees.trees[p.tree];
  const float from[4] = {p.prev_rotation.x, p.prev_rotation.y, p.prev_rotation.z, p.prev_rotation.w};
  const float to[4] = {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w};
  float rot[4];
  blend_rotation(from, to, f, rot);
  const Vec3 pos = p.prev_position + (p.position - p.prev_position) * f;
  // blend_rotation works in x, y, z, w order while Quat takes w first. Landing adds 8 to the mesh
  // variant, so variant 2 becomes 10.
  DrawInstance di = tree_instance(t, Quat{rot[3], rot[0], rot[1], rot[2]}, pos,
                                  static_cast<std::uint8_t>((p.landed ? 8 : 0) + t.variant));
  // An uncut end gets a limit well outside 0..1, so it cuts nothing.
  di.extra[0] = p.lo > 0.0f ? p.lo : -9.0f;
  di.extra[1] = p.hi < 1.0f ? p.hi : 9.0f;
  di.extra[2] = p.rustle;
  di.extra[3] = 1.0f;
  return di;
}

void emit_instances(const Trees& trees, std::vector<DrawInstance>& out) {
  for (std::size_t i = 0; i < trees.trees.size(); ++i) {
    const TreeRecord& t = trees.trees[i];
    if (!t.fallen || !(t.standing > 0.0f)) continue;
    part_instances(yaw_quat(t.yaw), {t.x, t.y + t.standing * t.height, t.z}, trunk_radius(trees, i, t.standing),
                   end_hash(t, 188.595f), 0, out);
  }
  for (const TreePiece& p : trees.falling) {
    const TreeRecord& t = trees.trees[p.tree];
    const Quat q = p.rotation;
    // The lower break faces down the trunk, hence the half turn. A piece's position is the tree
    // base carried along, so lo = 0.4 on a 10 m tree puts the end 4 m along the piece's own axis.
    if (p.lo > 0.0f)
      part_instances(qmul(q, kHalfTurnX), p.position + rotate(q, {0.0f, p.lo * t.height, 0.0f}),
                     trunk_radius(trees, p.tree, p.lo), end_hash(t, 226.31401f), p.id * 16u + kLowerEndBase, out);
    if (p.hi < 1.0f)
      part_instances(q, p.position + rotate(q, {0.0f, p.hi * t.height, 0.0f}), trunk_radius(trees, p.tree, p.hi),
                     end_hash(t, 264.03302f), p.id * 16u + kUpperEndBase, out);
  }
}

}  // namespace kor::trees
