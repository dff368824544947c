// Builds the textured mech: the standard mech's own parts, bone by bone, as eight model pieces
// ("KORMECH1") with a colour, a normal and a code map baked into one 2048x1024 atlas.
//
//   mechmodel OUT_MODEL OUT_COLOUR_JPG OUT_NORMAL_JPG OUT_CODE_JPG
//
// Every step is a pure function of the part list, so the same binary writes the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "render/mesh/geometry.h"
#include "render/mesh/skin_format.h"
#include "sim/mech/mech_parts.h"

namespace {

using kor::MechPart;
using kor::PartMaterial;
using kor::render::MeshVertex;
using kor::render::Triangles;
namespace geom = kor::render::geom;
namespace skin = kor::render::skin;
using V3 = std::array<float, 3>;

constexpr int kW = static_cast<int>(skin::kAtlasWidth), kH = static_cast<int>(skin::kAtlasHeight);
// Eight squares of this size tile the 2048x1024 atlas four across and two down, one for each
// piece, so a change here must agree with the regions that skin::region gives out.
constexpr int kRegion = 512;  // texels a side of a piece's region
constexpr int kPad = 3;       // texels round each chart

V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 mul(V3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// A vector too short to divide by becomes straight up, so a degenerate normal never turns into NaN
// and spreads through the bake.
V3 normalize(V3 a) {
  const float l = std::sqrt(dot(a, a));
  return l > 1e-12f ? mul(a, 1.0f / l) : V3{0.0f, 1.0f, 0.0f};
}

// Integer hash noise: the bake must not depend on anything but its inputs.
float hash3(int x, int y, int z) {
  // The casts to unsigned make negative lattice coordinates and overflowing products wrap in a
  // defined way, so the result does not vary by platform. The low 24 bits divided by 2^24 - 1 give
  // a value from 0 to 1, both ends included.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    static_cast<std::uint32_t>(z) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffffu) / 16777215.0f;
}
// Blends the hashes of the eight lattice corners round the point, along x, then y, then z. Cells
// come from floor, not truncation, so the pattern runs on across zero: -0.25 lies in cell -1 at
// fraction 0.75. The eased weights have no slope at the lattice points, which hides the cell
// borders.
float vnoise(V3 p) {
  const float fx = std::floor(p[0]), fy = std::floor(p[1]), fz = std::floor(p[2]);
  const int x = static_cast<int>(fx), y = static_cast<int>(fy), z = static_cast<int>(fz);
  auto s = [](float t) { return t * t * (3.0f - 2.0f * t); };
  const float tx = s(p[0] - fx), ty = s(p[1] - fy), tz = s(p[2] - fz);
  float c[2][2];
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 2; ++k) {
      const float a = hash3(x, y + j, z + k), b = hash3(x + 1, y + j, z + k);
      c[j][k] = a + (b - a) * tx;
    }
  const float a = c[0][0] + (c[1][0] - c[0][0]) * ty, b = c[0][1] + (c[1][1] - c[0][1]) * ty;
  return a + (b - a) * tz;
}
// The weights add up to 1, so the sum stays in the 0 to 1 range of vnoise and the thresholds in
// surface can count on it.
float fbm(V3 p) { return 0.55f * vnoise(p) + 0.3f * vnoise(mul(p, 2.13f)) + 0.15f * vnoise(mul(p, 4.37f)); }

// ---- the pieces from the part list ----

struct Source {
  V3 pos, nrm;
  std::uint32_t part;  // index into the piece's parts
};

// A zero half size doubles as the mark for "not a box": surface tests half[0] before it looks for
// worn edges.
struct PiecePart {
  MechPart part;
  V3 half;     // box half sizes, zero for other shapes
  float edge;  // box edge radius
};

struct Piece {
  std::vector<PiecePart> parts;
  std::vector<Source> tris;  // three a triangle
};

// Bone 0 is shared out between piece 0 and the last piece by the joint test, so none of its parts
// is drawn twice. A part on a bone that no case names goes into no piece, so a new bone needs a
// case here.
bool in_piece(std::uint32_t piece, const MechPart& p) {
  const bool joint = p.material == PartMaterial::Joint && p.shape.tag == static_cast<std::uint8_t>(kor::MeshTag::Frustum);
  switch (piece) {
    case 0: return p.bone == 0 && !joint;
    case 1: return p.bone == 1;
    case 2: return p.bone == 3;
    case 3: return p.bone == 7;
    case 4: return p.bone == 8;
    case 5: return p.bone == 9;
    case 6: return p.bone == 10;
    default: return p.bone == 0 && joint;  // the hip joints ride with the hips
  }
}

// The part's own shape, more finely divided than the box form draws it.
Triangles shape_of(const kor::MeshKey& k) {
  // The key's sizes are whole millimetres: 1500 becomes 1.5 m.
  const auto mm = [](std::uint32_t v) { return static_cast<float>(v) / 1000.0f; };
  switch (static_cast<kor::MeshTag>(k.tag)) {
    case kor::MeshTag::RoundedBox: return geom::rounded_box(mm(k.d0), mm(k.d1), mm(k.d2), mm(k.d3), 4);
    case kor::MeshTag::Frustum:
      // Doubled, with a floor of 24: a key value of 8 gives 24, and 16 gives 32.
      return geom::cylinder(mm(k.d0), mm(k.d1), mm(k.d2), std::max<std::uint32_t>(2u * k.a, 24u), true);
    case kor::MeshTag::Sphere: {
      const std::uint32_t n = std::max<std::uint32_t>(2u * k.a, 24u);
      return geom::sphere(mm(k.d0), n, n / 2);
    }
    case kor::MeshTag::Torus: return geom::torus(mm(k.d0), mm(k.d1), 64);
    // A part with another tag gets no triangles but keeps its place in the piece's part list.
    default: return {};
  }
}

V3 rotate(const kor::Quat& q, V3 v) {
  const kor::Vec3 r = q * kor::Vec3(v[0], v[1], v[2]);
  return {r.x, r.y, r.z};
}

// Collects the piece's parts and bakes scale, rotation and position, in that order, into their
// triangles, so later steps work in one common frame and need the part only for its material and
// its own axes.
Piece make_piece(std::uint32_t index, const std::vector<MechPart>& all) {
  Piece piece;
  for (const MechPart& p : all) {
    if (!in_piece(index, p)) continue;
    // Taken before the push below, so it is the index this part is about to get.
    const auto id = static_cast<std::uint32_t>(piece.parts.size());
    PiecePart pp{p, {0, 0, 0}, 0.0f};
    // Dividing by 2000 turns millimetres to metres and halves them in one go: 3000 gives 1.5.
    if (p.shape.tag == static_cast<std::uint8_t>(kor::MeshTag::RoundedBox))
      pp.half = {p.shape.d0 / 2000.0f, p.shape.d1 / 2000.0f, p.shape.d2 / 2000.0f}, pp.edge = p.shape.d3 / 1000.0f;
    piece.parts.push_back(pp);
    const V3 s{p.scale.x, p.scale.y, p.scale.z};
    for (const MeshVertex& v : shape_of(p.shape)) {
      const V3 pos = add(rotate(p.rot, {v.pos[0] * s[0], v.pos[1] * s[1], v.pos[2] * s[2]}), {p.pos.x, p.pos.y, p.pos.z});
      // Normals are divided by the scale where positions are multiplied, which keeps them at right
      // angles to a stretched surface. With x scaled by 2, a normal leaning equally to x and y
      // comes out leaning more to y. No scale component may be zero.
      const V3 nrm = normalize(rotate(p.rot, normalize({v.nrm[0] / s[0], v.nrm[1] / s[1], v.nrm[2] / s[2]})));
      piece.tris.push_back({pos, nrm, id});
    }
  }
  return piece;
}

// ---- charts: per part, per facing axis and side, projected flat ----

struct Chart {
  std::uint32_t key;
  int axis;
  float min_u, min_v, max_u, max_v;
  int x = 0, y = 0, w = 0, h = 0;  // texels in the region, padding included
};

// The two axes left after dropping the facing one, in cyclic order: 0 gives 1 and 2, 1 gives 2 and
// 0. Charts, corner positions and relief must all use the same pair, or the texture would not line
// up with the geometry.
int chart_axis_u(int axis) { return (axis + 1) % 3; }
int chart_axis_v(int axis) { return (axis + 2) % 3; }

struct Charted {
  std::vector<std::uint32_t> chart_of;  // per triangle, index into charts
  std::vector<Chart> charts;
};

// Gives each triangle a chart by its part and the way it faces, and grows that chart's bounds over
// the triangle's corners. Charts are numbered in the order they first appear, which depends on the
// part list alone.
Charted make_charts(const Piece& piece) {
  Charted c;
  std::vector<V3> centre(piece.parts.size());
  for (std::size_t i = 0; i < piece.parts.size(); ++i)
    centre[i] = {piece.parts[i].part.pos.x, piece.parts[i].part.pos.y, piece.parts[i].part.pos.z};
  std::map<std::uint32_t, std::uint32_t> index;
  for (std::size_t t = 0; t + 2 < piece.tris.size(); t += 3) {
    const Source& a = piece.tris[t];
    // Taken from the corners, not from the smooth vertex normals, so all three corners agree on
    // one axis. Its length does not matter, as only the components are compared; on a tie the
    // lower axis wins.
    const V3 fn = cross(sub(piece.tris[t + 1].pos, a.pos), sub(piece.tris[t + 2].pos, a.pos));
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (std::abs(fn[k]) > std::abs(fn[axis])) axis = k;
    const std::uint32_t sign = fn[axis] >= 0.0f ? 1u : 0u;
    const V3 mid = mul(add(add(a.pos, piece.tris[t + 1].pos), piece.tris[t + 2].pos), 1.0f / 3.0f);
    // A ring's inner face looks the same way as the outer face across it: the side splits them.
    const std::uint32_t side = mid[axis] >= centre[a.part][axis] ? 1u : 0u;
    // Three axes, two signs and two sides make 12 keys a part, so parts never share a chart. Part
    // 2 facing +y on the lower side gives 24 + 4 + 2 + 0 = 30.
    const std::uint32_t key = a.part * 12u + static_cast<std::uint32_t>(axis) * 4u + sign * 2u + side;
    auto [it, fresh] = index.try_emplace(key, static_cast<std::uint32_t>(c.charts.size()));
    // The bounds start inside out, so the first corner sets all four.
    if (fresh) c.charts.push_back({key, axis, 1e9f, 1e9f, -1e9f, -1e9f});
    // This reference holds only until the next push_back, so it is taken afresh for each triangle.
    Chart& ch = c.charts[it->second];
    for (int k = 0; k < 3; ++k) {
      const V3& p = piece.tris[t + k].pos;
      ch.min_u = std::min(ch.min_u, p[chart_axis_u(axis)]);
      ch.max_u = std::max(ch.max_u, p[chart_axis_u(axis)]);
      ch.min_v = std::min(ch.min_v, p[chart_axis_v(axis)]);
      ch.max_v = std::max(ch.max_v, p[chart_axis_v(axis)]);
    }
    c.chart_of.push_back(it->second);
  }
  return c;
}

// Shelf packing at `density` texels a metre; false when the charts overflow the region.
bool pack(std::vector<Chart>& charts, float density) {
  std::vector<std::size_t> order(charts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (Chart& ch : charts) {
    // A chart 0.5 m wide at 100 texels a metre takes 50 + 6 + 1 = 57 texels. The extra one makes
    // room for the half texel that write_piece adds, leaving 3.5 texels free on either side.
    ch.w = static_cast<int>(std::ceil((ch.max_u - ch.min_u) * density)) + 2 * kPad + 1;
    ch.h = static_cast<int>(std::ceil((ch.max_v - ch.min_v) * density)) + 2 * kPad + 1;
  }
  // With the tallest first, the first chart on a shelf sets its height. Sorting indices leaves the
  // charts where chart_of expects them, and the stable sort keeps equal heights in a fixed order,
  // so the atlas comes out the same on each run.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return charts[a].h > charts[b].h; });
  int x = 0, y = 0, shelf = 0;
  for (std::size_t i : order) {
    Chart& ch = charts[i];
    if (ch.w > kRegion) return false;
    if (x + ch.w > kRegion) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    ch.x = x;
    ch.y = y;
    x += ch.w;
    shelf = std::max(shelf, ch.h);
    // By now some charts already carry new positions, so after a false return the layout is a mix
    // and must not be used.
    if (y + ch.h > kRegion) return false;
  }
  return true;
}

// Bisects for the highest density that still packs. One density serves the whole piece, so detail
// is equally fine on all its parts.
float pack_best(std::vector<Chart>& charts) {
  float lo = 1.0f, hi = 4000.0f;
  for (int i = 0; i < 28; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (pack(charts, mid))
      lo = mid;
    else
      hi = mid;
  }
  // The last trial may have failed and left sizes and positions for a higher density, so the
  // charts are laid out once more to match the value returned.
  pack(charts, lo);
  return lo;
}

// ---- the bake ----

struct Surface {
  std::array<float, 3> colour;  // sRGB 0..1
  V3 normal;
  float rough, metal;
  bool painted;
};

struct Texel {
  std::uint8_t rgb[3];
  std::uint8_t nrm[3];
  std::uint8_t code[3];
};

// The edges may be given in falling order to get a falling ramp: smooth(0.02, 0, x) is 1 at x = 0
// and 0 from 0.02 up. They must not be equal, as their difference is the divisor.
float smooth(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Relief in metres: panel seams, rivets and vents by material, in the part's own frame.
float relief(const PiecePart& pp, V3 lp, V3 n) {
  const PartMaterial m = pp.part.material;
  float h = 0.0f;
  // Rises to 1 on each multiple of pitch and is 0 from width metres away. With pitch 0.62 and
  // width 0.012, x = 0.626 is 0.006 from the line and gives 0.5.
  const auto seam = [](float x, float pitch, float width) {
    const float f = x / pitch - std::floor(x / pitch);
    const float d = std::min(f, 1.0f - f) * pitch;
    return 1.0f - smooth(0.0f, width, d);
  };
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::abs(n[k]) > std::abs(n[axis])) axis = k;
  const float u = lp[chart_axis_u(axis)], v = lp[chart_axis_v(axis)];
  if (m == PartMaterial::Armour) {
    // The larger of the two seams, not their sum, so a crossing is no deeper than the 4 mm of a
    // single seam.
    h -= 0.004f * std::max(seam(u + 0.11f, 0.62f, 0.012f), seam(v + 0.07f, 0.81f, 0.012f));
    // A raised plate in each panel's corner.
    const float pu = u / 0.62f - std::floor(u / 0.62f), pv = v / 0.81f - std::floor(v / 0.81f);
    // The inner maximum is negative inside the rectangle and positive outside it, in fractions of
    // a panel. The plate stands its full 2 mm inside and fades out over the next 0.02.
    h += 0.002f * smooth(0.02f, 0.0f, std::max(std::abs(pu - 0.3f) - 0.12f, std::abs(pv - 0.25f) - 0.08f));
  } else if (m == PartMaterial::Frame) {
    // Offsets from the middle of a 0.18 m cell, turned back to metres in r: a rivet is full height
    // within 6 mm of the middle and gone at 14 mm.
    const float ru = u / 0.18f - std::floor(u / 0.18f) - 0.5f, rv = v / 0.18f - std::floor(v / 0.18f) - 0.5f;
    const float r = std::sqrt(ru * ru + rv * rv) * 0.18f;
    h += 0.003f * smooth(0.014f, 0.006f, r);
    h -= 0.003f * seam(v, 0.45f, 0.01f);
  } else if (m == PartMaterial::Joint) {
    h -= 0.003f * seam(v, 0.06f, 0.008f);
  } else if (m == PartMaterial::Trim) {
    h -= 0.002f * seam(u, 0.09f, 0.01f);
  }
  return h;
}

// Works out one texel: noise is sampled at the point in the mech's frame, so grime runs on from
// part to part, while seams, stripes and edge wear use the part's own frame and turn with it.
Surface surface(const PiecePart& pp, V3 p, V3 n) {
  const PartMaterial m = pp.part.material;
  const V3 centre{pp.part.pos.x, pp.part.pos.y, pp.part.pos.z};
  // For a unit quaternion the conjugate is the inverse. Only rotation and position are undone, not
  // scale, so lp is in real metres and seam widths do not stretch with the part.
  const kor::Quat inv = glm::conjugate(pp.part.rot);
  const V3 lp = rotate(inv, sub(p, centre));
  const V3 ln = rotate(inv, n);
  const float grain = fbm(mul(p, 9.0f));
  // The height term puts more dirt low down: it adds 0.125 at y = 0 and takes off 0.25 at y = 10.
  const float grime = smooth(0.45f, 0.9f, fbm(mul(p, 1.7f)) + 0.25f * (0.5f - p[1] * 0.15f));

  Surface s{{0.3f, 0.3f, 0.3f}, n, 0.5f, 0.0f, false};
  switch (m) {
    case PartMaterial::Armour: {
      // The paint's linear luminance averages about 0.077 over the atlas; the shader divides by it.
      const float v = 0.315f + 0.05f * (grain - 0.5f) - 0.06f * grime;
      s.colour = {v, v, v};
      s.rough = 0.42f + 0.2f * grime;
      s.painted = true;
      // Worn to the metal along the box's rounded edges.
      if (pp.half[0] > 0.0f) {
        int edges = 0;
        // Counts the axes on which the point lies close to the box's limit: one on a flat face,
        // two along an edge, three at a corner. Hence the test for two or more below.
        for (int k = 0; k < 3; ++k) edges += std::abs(lp[k]) > pp.half[k] - pp.edge * 0.6f ? 1 : 0;
        const float wear = edges >= 2 ? smooth(0.55f, 0.75f, fbm(mul(p, 23.0f))) : 0.0f;
        // A hard cut, met where the noise passes 0.65, so a texel is either paint or bare metal
        // and never a blend; texel_of stores painted as a yes or no.
        if (wear > 0.5f) {
          s.painted = false;
          s.colour = {0.42f, 0.42f, 0.44f};
          s.metal = 0.9f;
          s.rough = 0.35f;
        }
      }
      break;
    }
    case PartMaterial::Frame: {
      const float v = 0.23f + 0.06f * (grain - 0.5f) - 0.05f * grime;
      s.colour = {v, v * 1.02f, v * 1.07f};
      s.metal = 0.8f;
      s.rough = 0.5f + 0.15f * grime;
      break;
    }
    case PartMaterial::Joint: {
      const float v = 0.18f + 0.04f * (grain - 0.5f);
      s.colour = {v, v, v * 1.05f};
      s.metal = 0.9f;
      s.rough = 0.36f;
      break;
    }
    case PartMaterial::Trim: {
      // Hazard stripes down the trim.
      const float along = lp[0] + lp[2];
      const bool stripe = along / 0.18f - std::floor(along / 0.18f) < 0.5f;
      s.colour = stripe ? std::array<float, 3>{0.78f, 0.62f, 0.12f} : std::array<float, 3>{0.12f, 0.12f, 0.12f};
      s.metal = 0.1f;
      s.rough = 0.6f + 0.1f * grime;
      break;
    }
    case PartMaterial::Gunmetal:
      s.colour = {0.16f, 0.16f, 0.17f};
      s.metal = 1.0f;
      s.rough = 0.28f + 0.1f * grain;
      break;
    case PartMaterial::Glass:
      s.colour = {0.05f, 0.09f, 0.12f};
      s.metal = 0.0f;
      s.rough = 0.05f;
      break;
    case PartMaterial::Lamp:
      s.colour = {0.95f, 0.92f, 0.8f};
      s.rough = 0.3f;
      break;
    case PartMaterial::Beacon:
      s.colour = {0.6f, 0.08f, 0.05f};
      s.rough = 0.25f;
      s.metal = 0.2f;
      break;
    case PartMaterial::Sensor:
      s.colour = {0.1f, 0.12f, 0.14f};
      s.rough = 0.2f;
      s.metal = 0.6f;
      break;
  }
  // The relief's slope bends the normal.
  const float e = 0.004f;
  // Forward differences over 4 mm give the slope. All four samples use the same ln, so they read
  // the same pair of axes; a change of axis between them would show up as a false cliff.
  const float h0 = relief(pp, lp, ln);
  V3 g{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    V3 q = lp;
    q[k] += e;
    g[k] = (relief(pp, q, ln) - h0) / e;
  }
  const V3 gw = rotate(pp.part.rot, g);
  // The part of the slope along the normal is removed, as only slope within the surface can tilt
  // it.
  const V3 gt = sub(gw, mul(n, dot(gw, n)));
  s.normal = normalize(sub(n, mul(gt, 1.0f)));
  if (h0 < -0.001f) {
    // Seams hold dirt.
    s.colour = {s.colour[0] * 0.55f, s.colour[1] * 0.55f, s.colour[2] * 0.55f};
    s.rough = std::min(s.rough + 0.2f, 1.0f);
  }
  return s;
}

std::uint8_t to_byte(float x) { return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); }

Texel texel_of(const Surface& s) {
  Texel t{};
  for (int k = 0; k < 3; ++k) t.rgb[k] = to_byte(s.colour[k]);
  // Maps -1..1 to 0..255, so a zero component is stored as 128, the same middle value dilate uses
  // for its upward normal.
  for (int k = 0; k < 3; ++k) t.nrm[k] = to_byte((s.normal[k] + 1.0f) * 0.5f);
  t.code[0] = to_byte(s.rough);
  t.code[1] = s.painted ? 255 : 0;
  // Paint is stored with zero metalness whatever s.metal says, so the second and third code
  // channels are never both set.
  t.code[2] = s.painted ? 0 : to_byte(s.metal);
  return t;
}

struct Atlas {
  std::vector<std::uint8_t> colour, normal, code;
  // Coverage needs its own array, because a baked texel may be black and its colour cannot tell it
  // from an empty one.
  std::vector<std::uint8_t> filled;
  Atlas()
      : colour(std::size_t(kW) * kH * 3, 0),
        normal(std::size_t(kW) * kH * 3, 0),
        code(std::size_t(kW) * kH * 3, 0),
        filled(std::size_t(kW) * kH, 0) {}
  // Does no range check, so the caller must keep x and y inside the atlas. A second write to a
  // texel replaces the first.
  void put(int x, int y, const Texel& t) {
    const std::size_t i = std::size_t(y) * kW + x;
    std::memcpy(&colour[i * 3], t.rgb, 3);
    std::memcpy(&normal[i * 3], t.nrm, 3);
    std::memcpy(&code[i * 3], t.code, 3);
    filled[i] = 1;
  }
};

// Grows every filled area outwards so that filtering and mip levels do not pull in empty texels.
void dilate(Atlas& a, int passes) {
  std::vector<std::uint8_t> next;
  for (int pass = 0; pass < passes; ++pass) {
    // New texels are marked in a copy, so they do not feed their neighbours in the same pass. Each
    // pass thus grows by one texel on all sides, whatever the scan order.
    next = a.filled;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::size_t i = std::size_t(y) * kW + x;
        if (a.filled[i]) continue;
        int sum[9] = {}, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= kW || yy >= kH) continue;
            const std::size_t j = std::size_t(yy) * kW + xx;
            if (!a.filled[j]) continue;
            for (int k = 0; k < 3; ++k) {
              sum[k] += a.colour[j * 3 + k];
              sum[3 + k] += a.normal[j * 3 + k];
              sum[6 + k] += a.code[j * 3 + k];
            }
            ++n;
          }
        if (n == 0) continue;
        for (int k = 0; k < 3; ++k) {
          // Adding n / 2 first rounds to nearest instead of down: a sum of 5 over 2 texels gives
          // 3, not 2.
          a.colour[i * 3 + k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
          a.normal[i * 3 + k] = static_cast<std::uint8_t>((sum[3 + k] + n / 2) / n);
          a.code[i * 3 + k] = static_cast<std::uint8_t>((sum[6 + k] + n / 2) / n);
        }
        next[i] = 1;
      }
    a.filled.swap(next);
  }
  // What no chart reaches: a neutral grey, an upward normal, bare rough metal.
  for (std::size_t i = 0; i < a.filled.size(); ++i) {
    if (a.filled[i]) continue;
    const std::uint8_t c[3] = {60, 60, 62}, n[3] = {128, 255, 128}, k[3] = {160, 0, 128};
    std::memcpy(&a.colour[i * 3], c, 3);
    std::memcpy(&a.normal[i * 3], n, 3);
    std::memcpy(&a.code[i * 3], k, 3);
  }
}

// ---- the model's bytes ----

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  // Low byte first, whatever the machine's own order: 0x1234 is written as 34 12.
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void put_f32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(out, v);
}

struct QVertex {
  // Vertices are compared as finished bytes, so corners that round to the same position, normal
  // and atlas place become one vertex. The ordering is what lets this be a std::map key.
  std::array<std::uint8_t, skin::kVertexBytes> bytes;
  auto operator<=>(const QVertex&) const = default;
};

// Lays out the piece's charts, appends its vertices and indices to the model, then paints its
// triangles into the atlas. Both halves use the same corner positions in at, which is what ties
// texture to mesh. Returns false only when the piece has too many vertices for 16-bit indices.
bool write_piece(std::uint32_t index, const Piece& piece, Atlas& atlas, std::vector<std::uint8_t>& model) {
  Charted charted = make_charts(piece);
  const float density = pack_best(charted.charts);
  const skin::Region r = skin::region(index);
  const float ox = r.u0 * kW, oy = r.v0 * kH;

  // Texel position (continuous, atlas texels) of each corner.
  std::vector<std::array<float, 2>> at(piece.tris.size());
  for (std::size_t t = 0; t < piece.tris.size(); ++t) {
    const Chart& ch = charted.charts[charted.chart_of[t / 3]];
    const V3& p = piece.tris[t].pos;
    // A corner at the chart's minimum lands 3.5 texels in, on the centre of the first texel past
    // the padding.
    at[t] = {ox + static_cast<float>(ch.x + kPad) + (p[chart_axis_u(ch.axis)] - ch.min_u) * density + 0.5f,
             oy + static_cast<float>(ch.y + kPad) + (p[chart_axis_v(ch.axis)] - ch.min_v) * density + 0.5f};
  }

  V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const Source& s : piece.tris)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], s.pos[k]), hi[k] = std::max(hi[k], s.pos[k]);

  std::map<QVertex, std::uint16_t> ids;
  std::vector<QVertex> verts;
  std::vector<std::uint16_t> indices;
  for (std::size_t t = 0; t < piece.tris.size(); ++t) {
    QVertex q{};
    std::vector<std::uint8_t> b;
    for (int k = 0; k < 3; ++k) {
      const float span = hi[k] - lo[k];
      // Positions are stored as 16-bit fractions of the piece's bounding box, which is written
      // ahead of the vertices for decoding. A piece that is flat along an axis has no span there
      // and stores 0.
      const float f = span > 0.0f ? (piece.tris[t].pos[k] - lo[k]) / span : 0.0f;
      put_u16(b, static_cast<std::uint16_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 65535.0f)));
    }
    for (int k = 0; k < 3; ++k)
      b.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(piece.tris[t].nrm[k] * 127.0f))));
    // Fills the normal up to four bytes, so the atlas coordinates after it start at byte 10. A
    // vertex comes to 14 bytes, and kVertexBytes must have room for them.
    b.push_back(0);
    put_u16(b, static_cast<std::uint16_t>(std::lround(std::clamp(at[t][0] / kW, 0.0f, 1.0f) * 65535.0f)));
    put_u16(b, static_cast<std::uint16_t>(std::lround(std::clamp(at[t][1] / kH, 0.0f, 1.0f) * 65535.0f)));
    std::copy(b.begin(), b.end(), q.bytes.begin());
    auto [it, fresh] = ids.try_emplace(q, static_cast<std::uint16_t>(verts.size()));
    if (fresh) {
      // Checked before the push, so the highest index ever stored is 65534 and the cast to 16 bits
      // above loses nothing that is used.
      if (verts.size() >= 65535) {
        std::fprintf(stderr, "mechmodel: piece %u has more than 65535 vertices\n", index);
        return false;
      }
      verts.push_back(q);
    }
    indices.push_back(it->second);
  }

  put_u32(model, static_cast<std::uint32_t>(verts.size()));
  put_u32(model, static_cast<std::uint32_t>(indices.size()));
  for (float f : lo) put_f32(model, f);
  for (float f : hi) put_f32(model, f);
  for (const QVertex& q : verts) model.insert(model.end(), q.bytes.begin(), q.bytes.end());
  for (std::uint16_t i : indices) put_u16(model, i);

  // Rasterise each triangle at the texel centres it covers.
  for (std::size_t t = 0; t + 2 < piece.tris.size(); t += 3) {
    const auto &a = at[t], &b = at[t + 1], &c = at[t + 2];
    // Twice the signed area. Dividing by it below makes the weights of an inside point positive
    // for either winding, so triangles mirrored by the projection need no special case.
    const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (std::abs(area) < 1e-9f) continue;
    const int x0 = static_cast<int>(std::floor(std::min({a[0], b[0], c[0]}))) - 1;
    const int x1 = static_cast<int>(std::ceil(std::max({a[0], b[0], c[0]}))) + 1;
    const int y0 = static_cast<int>(std::floor(std::min({a[1], b[1], c[1]}))) - 1;
    const int y1 = static_cast<int>(std::ceil(std::max({a[1], b[1], c[1]}))) + 1;
    const PiecePart& pp = piece.parts[piece.tris[t].part];
    for (int y = std::max(y0, 0); y <= std::min(y1, kH - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, kW - 1); ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float w0 = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area;
        const float w1 = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area;
        const float w2 = 1.0f - w0 - w1;
        // The small negative allowance lets a texel centre on a shared edge count as covered
        // despite rounding. Both neighbours may then write it, and the later one stays.
        if (w0 < -0.02f || w1 < -0.02f || w2 < -0.02f) continue;
        const V3 p = add(add(mul(piece.tris[t].pos, w0), mul(piece.tris[t + 1].pos, w1)), mul(piece.tris[t + 2].pos, w2));
        const V3 n = normalize(
            add(add(mul(piece.tris[t].nrm, w0), mul(piece.tris[t + 1].nrm, w1)), mul(piece.tris[t + 2].nrm, w2)));
        atlas.put(x, y, texel_of(surface(pp, p, n)));
      }
  }
  std::fprintf(stderr, "mechmodel: piece %u: %zu parts, %zu vertices, %zu indices, %zu charts, %.0f texels/m\n", index,
               piece.parts.size(), verts.size(), indices.size(), charted.charts.size(), static_cast<double>(density));
  return true;
}

bool write_jpeg(const std::string& path, const std::vector<std::uint8_t>& rgb, int quality) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "mechmodel: cannot write %s\n", path.c_str());
    return false;
  }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // libjpeg needs its error handler in place before the compressor is created. The standard
  // handler prints a message and ends the process on a fatal error, so the calls below return
  // nothing to check.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&c, TRUE);
  // The library advances next_scanline itself with each row written, so the loop needs no counter
  // of its own.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t(c.next_scanline) * kW * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Buffered bytes may reach the disk only at the close, so a full disk can first show up here.
  const bool ok = std::fclose(f) == 0;
  if (!ok) std::fprintf(stderr, "mechmodel: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mechmodel MODEL COLOUR_JPG NORMAL_JPG CODE_JPG\n");
    return 2;
  }
  const std::vector<MechPart> parts = kor::mech::base_parts();
  Atlas atlas;
  std::vector<std::uint8_t> model(skin::kMagic.begin(), skin::kMagic.end());
  put_u32(model, skin::kParts);
  for (std::uint32_t k = 0; k < skin::kParts; ++k)
    if (!write_piece(k, make_piece(k, parts), atlas, model)) return 1;
  // Must wait until all pieces are baked, since it also fills what is still empty. Charts side by
  // side lie about seven texels apart, so four passes from each close the gap.
  dilate(atlas, 4);

  std::FILE* f = std::fopen(argv[1], "wb");
  // The order matters: the null test guards the write, and the close comes last because it can
  // still report a failed flush.
  if (f == nullptr || std::fwrite(model.data(), 1, model.size(), f) != model.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "mechmodel: cannot write %s\n", argv[1]);
    return 1;
  }
  if (!write_jpeg(argv[2], atlas.colour, 90) || !write_jpeg(argv[3], atlas.normal, 95) ||
      !write_jpeg(argv[4], atlas.code, 95))
    return 1;
  std::fprintf(stderr, "mechmodel: %zu model bytes\n", model.size());
  return 0;
}
