/*
 * Turns draw records into what instanced drawing needs: a welded GPU mesh per key, and an instance
 * buffer cut into ranges by mesh. A key's triangles are built, welded and uploaded on first
 * request, then kept until a changed setting drops them. Draw records pass through the material
 * table, are sorted, and land in the buffer in the order the ranges count. Upload a key before
 * asking the store for it with get, and read ranges and buffer after the upload they belong to,
 * since the next one replaces them.
 */
#include "render/mesh/mesh_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "base/log.h"
#include "base/error.h"
#include <fmt/format.h>
#include "render/cull.h"
#include "render/mesh/geometry.h"
#include "render/mesh/skin.h"

namespace kor::render {
namespace {

namespace buf = gpu::abi::buffer_usage;
using mesh_flag::kGlass;

// A row's flags are mesh_flag bits added up: 69 is kFoliage 64, kTree 4 and kVcolor 1. Rows are
// found by material number, so moving one also means changing the numbers tested in is_torn,
// is_transparent and from_draw.
struct Material {
  std::uint32_t flags;
  bool own_albedo;  // the instance colour, else `albedo`
  std::array<float, 3> albedo;
  float rough, metal;
  float emissive;     // strength before the per-material factor
  int emis_source;    // 0 none, 1 fixed colour, 2 the instance colour
  std::array<float, 3> emis;
  int heat;           // 0 rule A, 1 rule A + 0.12, 2 fixed, 3 extra.z x 1.1, 4 car, 5 extra.w
  float heat_value;
};

// Materials 0 to 25.
constexpr Material kMaterials[26] = {
    {2, true, {}, 0.55f, 0.3f, 0, 0, {}, 0, 0},
    {2, false, {0.02519f, 0.02519f, 0.02315f}, 0.45f, 0.75f, 0, 0, {}, 0, 0},
    {2, false, {0.05127f, 0.04971f, 0.04231f}, 0.34f, 0.9f, 0, 0, {}, 0, 0},
    {2, true, {}, 0.6f, 0.15f, 0, 0, {}, 0, 0},
    {0, false, {0.01161f, 0.01161f, 0.01161f}, 0.3f, 1.0f, 0, 0, {}, 1, 0},
    {16, false, {0.004025f, 0.01033f, 0.01444f}, 0.05f, 0.9f, 0.06f, 1, {1, 0.4564f, 0.1441f}, 0, 0},
    {0, false, {0, 0, 0}, 0.5f, 0, 7.0f, 2, {}, 3, 0},
    {0, false, {0, 0, 0}, 0.5f, 0, 9.0f, 1, {1, 0.04374f, 0.01161f}, 3, 0},
    {0, false, {0.04231f, 0.0356f, 0.02956f}, 0.8f, 0, 0.25f, 1, {1, 0.4233f, 0.107f}, 0, 0},
    {0, false, {0.4342f, 0.2542f, 0.04817f}, 0.32f, 1.0f, 0, 0, {}, 2, 0.7f},
    {0, false, {0.02732f, 0.02624f, 0.02315f}, 0.5f, 0.8f, 0, 0, {}, 2, 0.45f},
    {0, false, {0.04374f, 0.02624f, 0.01444f}, 1.0f, 0, 0, 0, {}, 2, 0.14f},
    {69, false, {1, 1, 1}, 0.84f, 0, 0, 0, {}, 2, 0.14f},
    {37, false, {1, 1, 1}, 0.8f, 0, 0, 0, {}, 2, 0.14f},
    {257, true, {}, 0.9f, 0, 0, 0, {}, 2, 0.14f},
    {8, false, {0.01298f, 0.01096f, 0.009134f}, 0.7f, 0, 0, 0, {}, 2, 0.14f},
    {2, false, {0.5841f, 0.3712f, 0.1559f}, 0.85f, 0, 0, 0, {}, 2, 0.14f},
    {144, false, {1, 1, 1}, 1.0f, 0, 0, 0, {}, 2, 0.3f},
    {1024, true, {}, 0.9f, 0, 0, 0, {}, 2, 0.14f},
    {0, true, {}, 0.92f, 0, 0, 0, {}, 2, 0.14f},
    {2048, true, {}, 0.95f, 0, 0, 0, {}, 2, 0.14f},
    {0, false, {0.2623f, 0.09306f, 0.05127f}, 0.95f, 0, 0, 0, {}, 2, 0.14f},
    {4099, true, {}, 0.38f, 0.35f, 0, 0, {}, 4, 0},
    {8192, true, {}, 0.6f, 0.5f, 0, 0, {}, 5, 0},
    {0, true, {}, 0.16f, 0, 0, 0, {}, 2, 0.14f},
    {32784, true, {}, 0.3f, 0, 1.0f, 2, {}, 2, 0.14f},
};

bool wreck(const DrawInstance& d) { return d.extra[1] < -50.0f; }

auto key_tuple(const MeshKey& k) {
  const MeshKey c = k.canonical();
  return std::tuple(c.tag, c.a, c.b, c.c, c.d0, c.d1, c.d2, c.d3);
}

Mesh make_mesh(const gpu::Gpu& gpu, const geom::Welded& w) {
  Mesh m;
  const auto vb = std::as_bytes(std::span(w.vertices));
  const auto ib = std::as_bytes(std::span(w.indices));
  // Buffers of at least one element, so that an empty shape still binds.
  m.vertices = gpu.buffer("mesh", buf::kVertex | buf::kCopyDst, std::max<std::uint64_t>(vb.size(), 64));
  m.indices = gpu.buffer("mesh indices", buf::kIndex | buf::kCopyDst, std::max<std::uint64_t>(ib.size(), 4));
  if (!vb.empty()) gpu.write_buffer(m.vertices.get(), 0, vb);
  if (!ib.empty()) gpu.write_buffer(m.indices.get(), 0, ib);
  m.index_count = static_cast<std::uint32_t>(w.indices.size());
  m.vertex_count = static_cast<std::uint32_t>(w.vertices.size());
  return m;
}

}  // namespace

bool key_less(const MeshKey& a, const MeshKey& b) { return key_tuple(a) < key_tuple(b); }

// This constructor turns low_poly on; far() goes through the private default one, which leaves it
// off and tree_detail at 0.
MeshStore::MeshStore(std::uint8_t detail) : tree_detail(detail), low_poly(true) {}

MeshStore MeshStore::far() {
  MeshStore s;
  s.far_proxies = true;
  return s;
}

// References to tree meshes handed out by upload or get end here; those to other meshes stay
// valid.
void MeshStore::drop_trees() {
  std::erase_if(meshes_, [](const auto& kv) { return kv.first.tag == static_cast<std::uint8_t>(MeshTag::Tree); });
}

void MeshStore::set_tree_detail(std::uint8_t v) {
  if (v == tree_detail) return;
  tree_detail = v;
  drop_trees();
}

void MeshStore::set_crown_proxies(bool v) {
  if (v == crown_proxies) return;
  crown_proxies = v;
  drop_trees();
}

// build receives low_poly whatever the key, so the whole store goes, not just the trees.
void MeshStore::set_low_poly(bool v) {
  if (v == low_poly) return;
  low_poly = v;
  meshes_.clear();
}

// The order of the tests decides: with both proxy settings on, a tree gets its far proxy, not its
// crown proxy.
Triangles MeshStore::triangles(const MeshKey& key) const {
  const bool tree = key.tag == static_cast<std::uint8_t>(MeshTag::Tree);
  if (far_proxies && (tree || key.tag == static_cast<std::uint8_t>(MeshTag::Prop))) return geom::far_proxy(key);
  if (crown_proxies && tree) return geom::crown_proxy(key);
  if (key.tag == static_cast<std::uint8_t>(MeshTag::MechModel)) return skin::mech_part(key.a);
  return geom::build(key, tree_detail, low_poly);
}

// The lookup uses the key as given but the entry is stored under its canonical form, so hash and
// equality must treat the two alike or the mesh would be rebuilt on each call. The returned
// reference survives later insertions, as unordered_map does not move its elements.
const Mesh& Mesh::upload(MeshStore& store, const gpu::Gpu& gpu, const MeshKey& key) {
  if (auto it = store.meshes_.find(key); it != store.meshes_.end()) return it->second;
  const geom::Welded w = geom::weld(store.triangles(key));
  return store.meshes_.emplace(key.canonical(), make_mesh(gpu, w)).first->second;
}

void MeshStore::ensure_all(const gpu::Gpu& gpu, std::span<const MeshKey> keys) {
  for (const MeshKey& k : keys) Mesh::upload(*this, gpu, k);
}

const Mesh& MeshStore::get(const MeshKey& key) const {
  const auto it = meshes_.find(key);
  if (it == meshes_.end()) panic(fmt::format("mesh store: a drawn key has no mesh (tag {})", key.tag));
  return it->second;
}

// The squared length is compared, so 0.25 means a length of 0.5: a place of (0.5, 0, 0) gives
// exactly 0.25 and is not torn, (0.4, 0.4, 0) gives 0.32 and can be.
bool is_torn(const DrawInstance& d) {
  const float p2 = d.place[0] * d.place[0] + d.place[1] * d.place[1] + d.place[2] * d.place[2];
  return wreck(d) && d.material < 9 && p2 > 0.25f;
}

// These three are the rows that carry kGlass in the table; keep both in step. A torn material 5
// moves to the opaque group.
bool is_transparent(const DrawInstance& d) {
  return (d.material == 5 || d.material == 17 || d.material == 25) && !is_torn(d);
}

MeshInstance MeshInstance::from_draw(const DrawInstance& d) {
  // Numbers past the table take row 25 instead of reading outside it.
  const Material& m = kMaterials[std::min<std::uint8_t>(d.material, 25)];
  const bool torn = is_torn(d);
  std::uint32_t flags = m.flags;
  float emissive = m.emissive;
  // A torn piece stops glowing whatever its row says. Otherwise the rows with a nonzero emissive
  // are scaled by the instance: material 6 with extra[2] at 0.5 gives 7.0 x 0.5 = 3.5.
  if (torn) {
    flags |= mesh_flag::kTorn;
    emissive = 0.0f;
  } else if ((d.material >= 5 && d.material <= 8) || d.material == 25) {
    emissive *= d.extra[2];
  }

  MeshInstance out;
  // Expects a unit quaternion, since nothing here normalises it. Scaling the columns applies the
  // scale before the rotation: no rotation, scale (2, 1, 1) and position (5, 0, 0) give r0 = (2,
  // 0, 0, 5).
  const float x = d.rot[0], y = d.rot[1], z = d.rot[2], w = d.rot[3];
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                         {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                         {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  std::array<float, 4>* rows[3] = {&out.r0, &out.r1, &out.r2};
  for (int i = 0; i < 3; ++i)
    *rows[i] = {r[i][0] * d.scale[0], r[i][1] * d.scale[1], r[i][2] * d.scale[2], d.pos[i]};

  // Material 25 keeps 8% of its colour as albedo, because the same colour goes out in full through
  // emis below.
  const std::array<float, 3> albedo =
      d.material == 25 ? std::array<float, 3>{0.08f * d.color[0], 0.08f * d.color[1], 0.08f * d.color[2]}
      : m.own_albedo   ? std::array<float, 3>{d.color[0], d.color[1], d.color[2]}
                       : m.albedo;
  out.color = {albedo[0], albedo[1], albedo[2], m.rough};
  std::copy_n(d.extra, 4, out.extra.begin());
  std::copy_n(d.place, 4, out.place.begin());
  if (m.emis_source == 1) out.emis = {m.emis[0], m.emis[1], m.emis[2], 0.0f};
  if (m.emis_source == 2) out.emis = {d.color[0], d.color[1], d.color[2], 0.0f};

  float heat = 0.0f;
  // A wreck with extra[0] 0.5 and extra[1] -110 gets 0.6 + 0.3 + 0.5 = 1.4. Otherwise extra[3]
  // above 0.5 carries the heat plus one, so 1.8 means 0.8, and values between 0.5 and 1 go
  // negative and are clamped to 0.
  const float rule_a = wreck(d) ? d.extra[0] * 1.2f + 0.3f + std::max(-100.0f - d.extra[1], 0.0f) * 0.05f
                       : d.extra[3] > 0.5f ? d.extra[3] - 1.0f
                                           : 0.3f;
  switch (m.heat) {
    case 0: heat = rule_a; break;
    case 1: heat = rule_a + 0.12f; break;
    case 2: heat = m.heat_value; break;
    case 3: heat = d.extra[2] * 1.1f; break;
    case 4: heat = d.extra[0] * 0.5f + 0.13f; break;
    default: heat = d.extra[3]; break;
  }
  // NaN has to go first: clamp would let it through, and converting it to an integer is undefined.
  heat = std::clamp(std::isnan(heat) ? 0.0f : heat, 0.0f, 2.0f);
  // Heat 1.4 becomes 88. The top value is 2 x 63 = 126, which fits seven bits, so the flags word
  // stays below 2^23 and survives its trip through a float in mat exactly.
  const auto heat63 = static_cast<std::uint32_t>(std::round(heat * 63.0f));
  flags |= heat63 << mesh_flag::kHeatShift;
  out.mat = {m.metal, emissive, static_cast<float>(flags), d.extra[0]};
  return out;
}

// Key dimensions are in thousandths. A box of 2000, 500 and 1000 with a largest scale of 3 gives
// 2.0 x 3 + 1.5 = 7.5. Tags without a case count as size 1.
float meshes::cull_radius(const DrawInstance& d) {
  const MeshKey& k = d.mesh;
  float size = 1.0f;
  switch (static_cast<MeshTag>(k.tag)) {
    case MeshTag::RoundedBox:
    case MeshTag::Box: size = static_cast<float>(std::max({k.d0, k.d1, k.d2})) / 1000.0f; break;
    case MeshTag::Frustum: size = static_cast<float>(std::max(k.d0, k.d1) + k.d2) / 1000.0f; break;
    case MeshTag::Sphere: size = static_cast<float>(k.d0) / 1000.0f; break;
    case MeshTag::Torus: size = static_cast<float>(k.d0 + k.d1) / 1000.0f; break;
    case MeshTag::Car: size = 3.0f; break;
    case MeshTag::MechModel: size = 2.8f; break;
    default: break;
  }
  return std::max({std::abs(d.scale[0]), std::abs(d.scale[1]), std::abs(d.scale[2])}) * size + 1.5f;
}

std::vector<std::array<float, 4>> meshes::view_planes(const Mat4& m, std::span<const PlaneRows> rows) {
  // Row r of the column-major matrix: m[r], m[4 + r], m[8 + r], m[12 + r].
  std::vector<std::array<float, 4>> out;
  out.reserve(rows.size());
  for (const PlaneRows& e : rows) {
    std::array<float, 4> p{};
    for (std::size_t k = 0; k < 4; ++k) p[k] = m[4 * k + e.a] + e.sign * m[4 * k + e.c];
    // Dividing all four components by the length of the first three makes a point's dot product
    // with the plane a true distance, fit to compare with a radius.
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (float& v : p) v /= len;
    out.push_back(p);
  }
  return out;
}

// buffer_ is declared before label_, so it reads the label before the move empties it.
MeshInstances::MeshInstances(const gpu::Gpu& gpu, std::string label)
    : buffer_(gpu.buffer(label, buf::kVertex | buf::kCopyDst, std::uint64_t{kInitialCapacity} * sizeof(MeshInstance))),
      capacity_(kInitialCapacity),
      label_(std::move(label)) {}

// Rounds up to a power of two, 1500 to 2048, and never shrinks. The old contents are not carried
// over, so callers write the full list afterwards, and a handle taken from buffer() earlier no
// longer names the current buffer.
void MeshInstances::grow(const gpu::Gpu& gpu, std::size_t count) {
  if (count <= capacity_) return;
  capacity_ = static_cast<std::uint32_t>(std::bit_ceil(count));
  buffer_ = gpu.buffer("instances", buf::kVertex | buf::kCopyDst, std::uint64_t{capacity_} * sizeof(MeshInstance));
  label_ = "instances";
}

// The entry's index is its instance's position in converted_, so both lists must grow together.
void MeshInstances::add(const DrawInstance& d) {
  entries_.push_back({is_transparent(d), is_torn(d), d.mesh, static_cast<std::uint32_t>(entries_.size())});
  converted_.push_back(MeshInstance::from_draw(d));
}

void MeshInstances::finish(const gpu::Gpu& gpu) {
  // Sorts the small entries and leaves the converted instances in place. Opaque comes before
  // transparent, intact before torn, then by key; stability keeps the caller's order within a
  // group.
  std::stable_sort(entries_.begin(), entries_.end(), [](const SortEntry& a, const SortEntry& b) {
    if (a.transparent != b.transparent) return !a.transparent;
    if (a.torn != b.torn) return !a.torn;
    return key_less(a.key, b.key);
  });
  grow(gpu, entries_.size());
  staging_.clear();
  for (std::uint32_t p = 0; p < entries_.size(); ++p) {
    const SortEntry& e = entries_[p];
    // Extends the last range while key and both states match: keys A, A, B give [0, 2) and [2, 3).
    // This relies on the caller having cleared ranges_.
    if (!ranges_.empty() && ranges_.back().key == e.key && ranges_.back().transparent == e.transparent &&
        ranges_.back().torn == e.torn)
      ranges_.back().end = p + 1;
    else
      ranges_.push_back({p, p + 1, e.key, e.transparent, e.torn});
    staging_.push_back(converted_[e.index]);
  }
  if (!staging_.empty()) gpu.write_buffer(buffer_.get(), 0, std::as_bytes(std::span(staging_)));
}

void MeshInstances::upload(const gpu::Gpu& gpu, std::span<const DrawInstance> draws) {
  entries_.clear();
  converted_.clear();
  ranges_.clear();
  for (const DrawInstance& d : draws) add(d);
  finish(gpu);
}

// The pointers must not be null. They are needed during the call alone, as add converts what they
// point to.
void MeshInstances::upload(const gpu::Gpu& gpu, std::span<const DrawInstance* const> draws) {
  entries_.clear();
  converted_.clear();
  ranges_.clear();
  for (const DrawInstance* d : draws) add(*d);
  finish(gpu);
}

void MeshInstances::upload_smoke_solids(const gpu::Gpu& gpu, std::span<const DrawInstance* const> draws,
                                        const BillowGrid& grid, std::span<const std::array<float, 4>> planes) {
  entries_.clear();
  converted_.clear();
  ranges_.clear();
  // The search resumes one past each hit, or it would find the same draw again; a result of
  // draws.size() or more ends it.
  for (std::size_t i = frame::first_near_billows(grid, planes, draws); i < draws.size();
       i = frame::first_near_billows(grid, planes, draws, i + 1))
    add(*draws[i]);
  finish(gpu);
}

// Nothing is sorted here, so only neighbours merge: keys A, B, A give three ranges. If the lists
// differ in length, the surplus of the longer is ignored.
void MeshInstances::upload_keyed(const gpu::Gpu& gpu, std::span<const MeshKey> keys,
                                 std::span<const MeshInstance> instances) {
  ranges_.clear();
  const std::size_t n = std::min(keys.size(), instances.size());
  grow(gpu, n);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (!ranges_.empty() && ranges_.back().key == keys[p])
      ranges_.back().end = p + 1;
    else
      ranges_.push_back({p, p + 1, keys[p], false, false});
  }
  if (n > 0) gpu.write_buffer(buffer_.get(), 0, std::as_bytes(instances.first(n)));
}

}  // namespace kor::render
