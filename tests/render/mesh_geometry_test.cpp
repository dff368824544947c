// The procedural shapes and the mesh store's conversion of draw records: CPU only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/mesh/car_mesh.h"
#include "render/mesh/geometry.h"
#include "render/mesh/mesh_store.h"
#include "render/ground/footprint.h"
#include "render/mesh/tree_mesh.h"
#include "render/mesh/vegetation.h"
#include "sim/draw/scenery.h"

namespace kor::render {
namespace {

using scenery::mesh;

// `mesh` takes the tag, `a` and the four `d` values, so `b` and `c` are written in afterwards.
// Whatever a case leaves out is zero.
MeshKey key(MeshTag t, std::uint8_t a = 0, std::uint8_t b = 0, std::uint8_t c = 0, std::uint32_t d0 = 0,
            std::uint32_t d1 = 0, std::uint32_t d2 = 0, std::uint32_t d3 = 0) {
  MeshKey k = mesh(t, a, d0, d1, d2, d3);
  k.b = b;
  k.c = c;
  return k;
}

// Every key the simulation's draw records name, but the textured mech's parts.
std::vector<MeshKey> every_key() {
  // The lengths in `d0` to `d3` are thousandths of a metre. The rounded box's 2000 is measured
  // further down as 1 m on either side of the centre.
  std::vector<MeshKey> keys = {
      key(MeshTag::RoundedBox, 0, 0, 0, 2000, 1000, 500, 100),
      key(MeshTag::Box, 0, 0, 0, 1000, 1000, 1000),
      key(MeshTag::Frustum, 12, 0, 0, 400, 700, 1800),
      key(MeshTag::Frustum, 16, 0, 0, 0, 800, 1600),
      key(MeshTag::Sphere, 8, 0, 0, 900),
      key(MeshTag::Sphere, 24, 0, 0, 1000),
      key(MeshTag::Torus, 0, 0, 0, 800, 250),
      key(MeshTag::Rock),
      key(MeshTag::Lump),
      key(MeshTag::Bird),
      key(MeshTag::UnitBox),
  };
  for (std::uint8_t v = 0; v < 4; ++v) keys.push_back(key(MeshTag::Prop, v));
  // 200 stands for a kind beyond the named ones, which must still build something. Variant 11 is 3
  // + 8, a fallen form that the tree test below compares with variant 3.
  for (std::uint8_t k : {0, 1, 2, 3, 200})
    for (std::uint8_t v : {0, 5, 11}) keys.push_back(key(MeshTag::Tree, k, v));
  for (std::uint8_t k = 0; k < 4; ++k) keys.push_back(key(MeshTag::Car, k));
  for (std::uint8_t axis = 0; axis < 3; ++axis) {
    // For a piece, `a` is the axis, `b` the pattern and `c` the piece number. A `c` of 255 asks
    // for the whole, unbroken slab.
    keys.push_back(key(MeshTag::Piece, axis, 0, 255));
    for (std::uint8_t pattern : {0, 7})
      for (std::uint8_t piece = 0; piece < 2; ++piece) keys.push_back(key(MeshTag::Piece, axis, pattern, piece));
  }
  return keys;
}

// Reads the vertex as 16 plain floats, so `MeshVertex` has to stay 64 bytes of floats. A smaller
// one would be read past its end, and in a larger one the fields after the sixteenth float would
// go unchecked.
bool finite(const MeshVertex& v) {
  float f[16];
  std::memcpy(f, &v, sizeof f);
  return std::all_of(std::begin(f), std::end(f), [](float x) { return std::isfinite(x); });
}

// `build` returns a plain list with three corners to a triangle, and `weld` turns it into distinct
// vertices and indices. The test runs each key at four detail levels, with and without low poly,
// and asks that the weld lose nothing.
TEST(MeshGeometry, EveryKeyBuildsFiniteWeldedTriangles) {
  for (const MeshKey& k : every_key())
    for (std::uint8_t detail : {0, 1, 2, 3})
      for (bool low : {false, true}) {
        // The casts to int matter: a `uint8_t` sent to a stream prints as a character, so tag 5
        // would show as a control code.
        SCOPED_TRACE(testing::Message() << "tag " << int(k.tag) << " a " << int(k.a) << " b " << int(k.b) << " c "
                                        << int(k.c) << " detail " << int(detail) << " low " << low);
        const Triangles t = geom::build(k, detail, low);
        ASSERT_FALSE(t.empty());
        ASSERT_EQ(t.size() % 3, 0u);
        const geom::Welded w = geom::weld(t);
        // One index for each corner, in the same order. Merging can lower the number of vertices
        // but not the number of indices.
        ASSERT_EQ(w.indices.size(), t.size());
        EXPECT_LE(w.vertices.size(), t.size());
        // An ASSERT, because these indices are used to read `w.vertices` just below, and going on
        // after a failure would read out of range.
        for (std::uint32_t i : w.indices) ASSERT_LT(i, w.vertices.size());
        for (const MeshVertex& v : w.vertices) ASSERT_TRUE(finite(v));
        // The weld gives back the list it was given.
        for (std::size_t i = 0; i < t.size(); ++i)
          ASSERT_EQ(std::memcmp(&w.vertices[w.indices[i]], &t[i], sizeof(MeshVertex)), 0);
      }
  // The proxies of trees and shrubs as well.
  for (const MeshKey& k : every_key())
    if (k.tag == 5 || k.tag == 6) {
      // `crown_proxy` is called for tag 5 alone. For tag 6 the far proxy takes its place in the
      // list and is checked a second time, which keeps the loop the same for both.
      for (const Triangles& t : {geom::far_proxy(k), k.tag == 5 ? geom::crown_proxy(k) : geom::far_proxy(k)}) {
        ASSERT_FALSE(t.empty());
        for (const MeshVertex& v : t) ASSERT_TRUE(finite(v));
      }
    }
}

TEST(MeshGeometry, WeldKeepsSignedZerosApart) {
  MeshVertex a, b;
  a.nrm = {0.0f, 1.0f, 0.0f};
  b.nrm = {-0.0f, 1.0f, 0.0f};
  // 0.0f == -0.0f is true in C++, so a weld that compared values would merge `a` with `b` and
  // change the sign of a normal. The bytewise comparison in the test above would then fail.
  const geom::Welded w = geom::weld({a, b, a});
  EXPECT_EQ(w.vertices.size(), 2u);
  // Vertices are numbered in the order they first appear, so the repeated `a` gets index 0 again.
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(w.indices, (std::vector<std::uint32_t>{0, 1, 0}));
}

struct CountCase {
  const char* name;
  MeshKey key;
  bool low;
  // Triangles, not corners: the check multiplies by 3 before comparing with the size of the built
  // list.
  std::size_t triangles;
};

TEST(MeshGeometry, TriangleCountsFollowSegmentsAndLowPoly) {
  // The factors spell out the shape. A cylinder has four triangles a segment, two on the side and
  // one in each cap, so 12 segments lowered to 6 give 24. A cone loses the top cap and has three,
  // so 10 segments give 30. For spheres the rings follow from the segments left after halving: 20
  // become 10, which have 6 rings and give 10 * 10 = 100 triangles.
  const CountCase cases[] = {
      // 2e + 1 cells a side, six faces.
      {"rounded box, three steps", key(MeshTag::RoundedBox, 0, 0, 0, 2000, 1000, 500, 100), false, 6 * 49 * 2},
      {"rounded box, low", key(MeshTag::RoundedBox, 0, 0, 0, 2000, 1000, 500, 100), true, 6 * 9 * 2},
      {"unit box", key(MeshTag::UnitBox), false, 6 * 9 * 2},
      // n segments, m rings, the two pole rings one triangle short.
      {"sphere 8: 5 rings", key(MeshTag::Sphere, 8, 0, 0, 1000), false, 8 * (2 * 5 - 2)},
      {"sphere 7: 4 rings", key(MeshTag::Sphere, 7, 0, 0, 1000), false, 7 * (2 * 4 - 2)},
      {"sphere 20 low: 10 segments, 6 rings", key(MeshTag::Sphere, 20, 0, 0, 1000), true, 10 * (2 * 6 - 2)},
      {"cylinder 12 low: 6", key(MeshTag::Frustum, 12, 0, 0, 500, 500, 1000), true, 6 * 4},
      {"cylinder 14 low: 7", key(MeshTag::Frustum, 14, 0, 0, 500, 500, 1000), true, 7 * 4},
      {"cone: no top cap", key(MeshTag::Frustum, 10, 0, 0, 0, 500, 1000), false, 10 * 3},
      {"torus", key(MeshTag::Torus, 0, 0, 0, 800, 200), false, 36 * 8 * 2},
      {"torus low", key(MeshTag::Torus, 0, 0, 0, 800, 200), true, 18 * 8 * 2},
      {"rock", key(MeshTag::Rock), false, 80},
      {"chunk", key(MeshTag::Lump), false, 20},
      {"bird", key(MeshTag::Bird), false, 10},
      {"shrub 0: 13 lumps", key(MeshTag::Prop, 0), false, 13 * 80},
      {"shrub 1: 11 lumps", key(MeshTag::Prop, 1), false, 11 * 80},
      {"shrub 3 low: 13 bare lumps", key(MeshTag::Prop, 3), true, 13 * 20},
      {"whole piece", key(MeshTag::Piece, 1, 0, 255), false, 12},
  };
  for (const CountCase& c : cases) EXPECT_EQ(geom::build(c.key, 0, c.low).size(), 3 * c.triangles) << c.name;
}

TEST(MeshGeometry, ShapesKeepTheirSizesAndCodes) {
  const Triangles box = geom::build(key(MeshTag::RoundedBox, 0, 0, 0, 2000, 1000, 500, 100), 0, false);
  float widest = 0;
  for (const MeshVertex& v : box) widest = std::max(widest, v.pos[0]);
  // The key's width of 2000 is 2 m, centred on the origin, so the farthest x is 1 m. The rounding
  // must not eat into the full size.
  EXPECT_NEAR(widest, 1.0f, 1e-6f);

  for (const MeshVertex& v : geom::build(key(MeshTag::UnitBox), 0, false))
    for (float p : v.pos) EXPECT_LE(std::abs(p), 0.5f + 1e-6f);

  // A rock brightens upwards and never rises more than 0.135 m above its unit sphere.
  const Triangles rock = geom::rock();
  const auto [lo, hi] = std::minmax_element(rock.begin(), rock.end(), [](auto& a, auto& b) { return a.pos[1] < b.pos[1]; });
  EXPECT_LE(hi->pos[1], 1.135f + 1e-5f);
  // The divisors leave room for a brightness that varies by 0.85 to 1.15 from vertex to vertex. If
  // the lowest vertex has a green of 0.23, that counts as 0.2, and a highest vertex above 0.17
  // passes.
  EXPECT_LT(lo->col[1] / (0.85f + 0.3f), hi->col[1] / 0.85f);

  // Shrubs stand on the ground; only variant 2 flowers (more red than green somewhere).
  for (std::uint8_t v = 0; v < 4; ++v) {
    bool flower = false;
    for (const MeshVertex& m : geom::shrub(v, false)) {
      EXPECT_GE(m.pos[1], 0.0f);
      EXPECT_EQ(m.aux, 1.0f);
      flower |= m.col[0] > m.col[1];
    }
    // Checked both ways: variant 2 must have at least one vertex redder than it is green, and the
    // other three must have none.
    EXPECT_EQ(flower, v == 2) << int(v);
  }

  // A slab's broad faces 2.25, its rims 2.6.
  std::size_t broad = 0, rims = 0;
  for (const MeshVertex& v : geom::fracture_piece(1, 0, 255)) {
    // The slab is built for axis 1, so its broad faces are those whose normals point along y. For
    // another axis the test would have to look at that component instead.
    if (std::abs(v.nrm[1]) > 0.5f) {
      EXPECT_EQ(v.aux, 2.25f);
      ++broad;
    } else {
      EXPECT_EQ(v.aux, 2.6f);
      ++rims;
    }
  }
  // Six corners to a rectangular face: two broad faces make 12 and four rims 24, together the 36
  // corners of the whole piece's 12 triangles.
  EXPECT_EQ(broad, 12u);
  EXPECT_EQ(rims, 24u);
}

TEST(MeshGeometry, SpreadIsTheNinetiethPercentile) {
  // Along any one axis, two of the six points lie 2 from the centre (0, 5, 0) and the other four
  // lie at 0. Sorted, the distances are 0, 0, 0, 0, 2, 2, so the ninetieth percentile is 2, where
  // a mean would give 0.67.
  const geom::V3 pts[] = {{0, 3, 0}, {0, 7, 0}, {-2, 5, 0}, {2, 5, 0}, {0, 5, -2}, {0, 5, 2}};
  for (const geom::V3 axis : {geom::V3{1, 0, 0}, geom::V3{0, 1, 0}, geom::V3{0, 0, 1}})
    EXPECT_EQ(geom::spread(pts, {0, 5, 0}, axis), 2.0f);
  // With no points there is nothing to sort or pick from, and the answer is the small constant
  // 0.01 rather than zero.
  EXPECT_EQ(geom::spread({}, {0, 0, 0}, {1, 0, 0}), 0.01f);
}

TEST(MeshGeometry, LeafPointsAndColoursSplitAtAnAuxOfAHalf) {
  Triangles mesh;
  // The aux value is also written into x and red, so the lists that come back show which vertices
  // were taken. 0.5 and 0.51 stand on either side of the split: 0.5 itself does not count as leaf.
  for (const float aux : {0.0f, 0.5f, 0.51f, 2.0f}) {
    MeshVertex v;
    v.aux = aux;
    v.pos = {aux, 1, 2};
    v.col = {aux, 0, 0};
    mesh.push_back(v);
  }
  using V = std::vector<geom::V3>;
  EXPECT_EQ(geom::leaf_points(mesh, true), (V{{0.51f, 1, 2}, {2, 1, 2}}));
  // The flag means different things in the two functions. For points, false takes the whole mesh;
  // for colours, false takes just the vertices that are not leaf, so 0.51 and 2 are missing there.
  EXPECT_EQ(geom::leaf_points(mesh, false), (V{{0, 1, 2}, {0.5f, 1, 2}, {0.51f, 1, 2}, {2, 1, 2}}));
  EXPECT_EQ(geom::leaf_colours(mesh, true), (V{{0.51f, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(geom::leaf_colours(mesh, false), (V{{0, 0, 0}, {0.5f, 0, 0}}));
  EXPECT_TRUE(geom::leaf_points({}, true).empty());
}

TEST(MeshGeometry, CarsTakeTheirKindFromTheLowBitsAndCodeTheirParts) {
  const auto bytes = [](const Triangles& t) { return std::vector<char>(reinterpret_cast<const char*>(t.data()),
                                                                      reinterpret_cast<const char*>(t.data() + t.size())); };
  // 5 is 101 in binary and 1 is 001, so both have the low two bits 01. In the same way 6 (110)
  // builds what 2 (010) does. The comparison is byte for byte.
  EXPECT_EQ(bytes(car_mesh::build(5)), bytes(car_mesh::build(1)));
  EXPECT_EQ(bytes(car_mesh::build(6)), bytes(car_mesh::build(2)));
  const Triangles van = car_mesh::build(2);
  float top = 0;
  for (const MeshVertex& v : van) {
    top = std::max(top, v.pos[1]);
    if (v.aux == 2.0f) {
      EXPECT_EQ(v.col, (std::array<float, 3>{0.035f, 0.045f, 0.055f}));
    }
    if (v.aux == 1.0f) {
      EXPECT_EQ(v.col, (std::array<float, 3>{1, 1, 1}));
    }
    // The aux codes split a car into glass at 2, paint at 1 and the remaining parts at 0. Glass
    // has one fixed dark colour and paint is pure white, as checked above; a part with a fourth
    // code would fail here.
    EXPECT_TRUE(v.aux == 0.0f || v.aux == 1.0f || v.aux == 2.0f);
  }
  EXPECT_NEAR(top, 1.98f, 1e-6f);
  // Headlights 0.012 m before the nose of kind 0.
  bool lights = false;
  // The nose lies at +z, 2.275 m from the origin, so the lights are looked for at z = 2.287. One
  // vertex there is enough.
  for (const MeshVertex& v : car_mesh::build(0))
    if (std::abs(v.pos[2] - (2.275f + 0.012f)) < 1e-6f) lights = true;
  EXPECT_TRUE(lights);
}

TEST(CarMesh, SidePointsStripPaintsAndWheelRings) {
  using car_mesh::V3;
  // From 2 m wide at y = 0 to 1 m at y = 1: half of 1.5 m at mid height.
  const car_mesh::Zy profile[] = {{-1, 0}, {0, 1}, {1, 0.5f}};
  // Profile points are given as (z, y) but come back as (x, y, z). The last argument is the side's
  // sign: it flips x and leaves the order of the points alone.
  EXPECT_EQ(car_mesh::side_points(profile, 2.0f, 1.0f, -1.0f),
            (std::vector<V3>{{-1.0f, 0, -1}, {-0.5f, 1, 0}, {-0.75f, 0.5f, 1}}));
  EXPECT_EQ(car_mesh::side_points(profile, 2.0f, 1.0f, 1.0f),
            (std::vector<V3>{{1.0f, 0, -1}, {0.5f, 1, 0}, {0.75f, 0.5f, 1}}));
  // A flat profile divides by no less than 0.001: every point at the bottom width.
  const car_mesh::Zy flat[] = {{0, 0.3f}, {1, 0.3f}};
  // Both heights are 0.3, so the height range is zero and so is each point's height above the
  // bottom. Zero over 0.001 is zero, which leaves the bottom width of 1.8 and a half width of 0.9.
  for (const V3& p : car_mesh::side_points(flat, 1.8f, 1.0f, 1.0f)) EXPECT_FLOAT_EQ(p[0], 0.9f);

  const std::size_t strips = 6;
  for (std::size_t i = 0; i < strips; ++i) {
    SCOPED_TRACE(i);
    // The cabin has four strips and the body six. `cabin_strip` is still called for 4 and 5, but
    // those results are not looked at.
    const car_mesh::Paint body = car_mesh::body_strip(i, strips), cabin = car_mesh::cabin_strip(i, 4);
    EXPECT_EQ(body.aux, i + 1 == strips ? 0.0f : 1.0f) << "only the closing bottom edge is the underside";
    EXPECT_EQ(body.colour, (i + 1 == strips ? V3{0.05f, 0.05f, 0.05f} : V3{1, 1, 1}));
    if (i < 4) {
      EXPECT_EQ(cabin.aux, i == 1 ? 1.0f : 2.0f) << "the roof is painted, the rest glass";
    }
  }

  // Eight rim points from the top, a quarter turn every two.
  const std::vector<V3> rim = car_mesh::ring_points(8, 0.33f, {0.9f, 0.33f, -1.5f});
  ASSERT_EQ(rim.size(), 8u);
  // Pairs of y and z for points 0, 2, 4 and 6: top, +z side, bottom, -z side. With the centre at
  // (0.33, -1.5) and a radius of 0.33, the second is z = -1.5 + 0.33 = -1.17, and the bottom
  // touches y = 0.
  const float want[4][2] = {{0.66f, -1.5f}, {0.33f, -1.17f}, {0.0f, -1.5f}, {0.33f, -1.83f}};
  for (std::size_t q = 0; q < 4; ++q) {
    EXPECT_EQ(rim[2 * q][0], 0.9f);
    EXPECT_NEAR(rim[2 * q][1], want[q][0], 1e-6f) << q;
    EXPECT_NEAR(rim[2 * q][2], want[q][1], 1e-6f) << q;
  }
  EXPECT_TRUE(car_mesh::ring_points(0, 1.0f, {0, 0, 0}).empty());
}

TEST(TreeMesh, SameKeySameBytesAndFallenVariantsReaimOnlyConifers) {
  const auto same = [](const Triangles& a, const Triangles& b) {
    // The sizes are compared first, so that `memcmp` does not run past the end of the shorter
    // list.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0;
  };
  EXPECT_TRUE(same(tree_mesh::build(1, 3, 2), tree_mesh::build(1, 3, 2)));
  EXPECT_TRUE(same(tree_mesh::build(2, 3, 1), tree_mesh::build(2, 11, 1)));
  EXPECT_FALSE(same(tree_mesh::build(0, 3, 1), tree_mesh::build(0, 11, 1)));
  // A kind out of range is not treated as the last named kind: 200 and 3 give different trees.
  EXPECT_FALSE(same(tree_mesh::build(3, 0, 1), tree_mesh::build(200, 0, 1)));
  // Fallen conifers keep their limbs: the bark is identical, the cards stand along y.
  const Triangles a = tree_mesh::build(0, 3, 1), b = tree_mesh::build(0, 11, 1);
  ASSERT_EQ(a.size(), b.size());
  // Aux 0 marks bark. Equal sizes were asserted just before, so the same index can be used in both
  // lists.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].aux == 0.0f) {
      ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(MeshVertex)), 0);
    }
  // The far level is cheaper than every near one.
  EXPECT_LT(tree_mesh::build(3, 0, 3).size(), tree_mesh::build(3, 0, 0).size());
  // The levels are not in order of cost: for kind 3, level 3 has the fewest triangles, then 0,
  // then 2.
  EXPECT_LT(tree_mesh::build(3, 0, 0).size(), tree_mesh::build(3, 0, 2).size());
}

// A draw record with just the fields these tests vary. The three colour channels differ, so a
// result taken from the wrong channel shows up.
DrawInstance record(std::uint8_t material, std::array<float, 4> extra = {}, std::array<float, 4> place = {}) {
  DrawInstance d;
  d.material = material;
  std::copy(extra.begin(), extra.end(), d.extra);
  std::copy(place.begin(), place.end(), d.place);
  d.color[0] = 0.5f;
  d.color[1] = 0.25f;
  d.color[2] = 0.125f;
  return d;
}

// The record moved to `pos` and scaled by `scale`.
DrawInstance placed(DrawInstance d, std::array<float, 3> pos, std::array<float, 3> scale) {
  std::copy(pos.begin(), pos.end(), d.pos);
  std::copy(scale.begin(), scale.end(), d.scale);
  return d;
}

// The flags are a whole number held in a float, so this converts the value and does not
// reinterpret the bits. A float is exact for whole numbers up to 2^24; beyond that the low bits,
// where the material flags sit, would be lost.
std::uint32_t flags_of(const MeshInstance& m) { return static_cast<std::uint32_t>(m.mat[2]); }

TEST(TreeMesh, TheFarLevelHalvesPolylinesAndDropsThinLimbs) {
  // Points numbered by their index, so that the kept ones name themselves.
  const auto limb = [](std::size_t n, float r0) {
    tree_mesh::Limb l;
    for (std::size_t k = 0; k < n; ++k) {
      const float f = static_cast<float>(k);
      l.points.push_back({0, f, 0});
      l.roots.push_back(f);
      // Just the first radius is set by the caller, because that is the one the thick-limb cases
      // below compare.
      l.radii.push_back(k == 0 ? r0 : f);
      l.arcs.push_back(f);
    }
    l.sides = 5;
    l.tag = 0.25f;
    return l;
  };
  struct Case {
    std::size_t points;
    std::vector<float> kept;
  };
  // The even indices stay, and the last point stays even when its index is odd, so that the limb
  // keeps its full length: 4 points keep 0, 2 and 3.
  const Case cases[] = {
      {1, {0}}, {2, {0, 1}}, {3, {0, 2}}, {4, {0, 2, 3}}, {5, {0, 2, 4}}, {10, {0, 2, 4, 6, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    const tree_mesh::Limb h = tree_mesh::halve_points(limb(c.points, 0));
    EXPECT_EQ(h.roots, c.kept);
    EXPECT_EQ(h.arcs, c.kept);
    ASSERT_EQ(h.points.size(), c.kept.size());
    for (std::size_t k = 0; k < c.kept.size(); ++k) EXPECT_EQ(h.points[k][1], c.kept[k]);
    EXPECT_EQ(h.sides, 5u);
    EXPECT_EQ(h.tag, 0.25f);
  }
  // Against a trunk of 0.04 the line is 0.014: the limb at it stays, the one just under goes.
  std::vector<tree_mesh::Limb> limbs;
  // The first limb is the trunk, and the line is 0.35 of its first radius. A limb exactly at the
  // line stays, and those kept stay in their order.
  for (const float r : {0.04f, 0.014f, 0.0139f, 0.02f, 0.001f}) limbs.push_back(limb(2, r));
  std::vector<float> starts;
  for (const tree_mesh::Limb& l : tree_mesh::keep_thick_limbs(limbs)) starts.push_back(l.radii[0]);
  EXPECT_EQ(starts, (std::vector<float>{0.04f, 0.014f, 0.02f}));
  // The trunk itself always stays.
  EXPECT_EQ(tree_mesh::keep_thick_limbs({limb(2, 0.0f)}).size(), 1u);
  EXPECT_TRUE(tree_mesh::keep_thick_limbs({}).empty());

  // A ring of four sides has five vertices, the last on the first, each facing out.
  const std::vector<MeshVertex> ring = tree_mesh::ring({0, 1, 0}, 2.0f, {1, 0, 0}, {0, 0, 1}, 4);
  ASSERT_EQ(ring.size(), 5u);
  const float want[5][3] = {{2, 1, 0}, {0, 1, 2}, {-2, 1, 0}, {0, 1, -2}, {2, 1, 0}};
  for (std::size_t j = 0; j < 5; ++j)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(ring[j].pos[k], want[j][k], 1e-5f) << j;
      // A normal is the offset from the ring's centre divided by the radius. The centre is at y =
      // 1, so that is taken off y: the second vertex (0, 1, 2) gives (0, 0, 2) / 2 = (0, 0, 1).
      EXPECT_NEAR(ring[j].nrm[k], (want[j][k] - (k == 1 ? 1.0f : 0.0f)) / 2.0f, 1e-5f) << j;
    }
}

struct InstanceCase {
  const char* name;
  DrawInstance d;
  std::uint32_t flags;  // low 16 bits
  std::uint32_t heat;   // 63rds
  float emissive;
};

TEST(MeshInstance, MaterialsTornWrecksAndHeat) {
  // Heat is stored in 63rds, rounded. The torn wreck has 0.3 + 0.6 + 1 = 1.9, times 63 is 119.7,
  // stored as 120. A wreck with zero extra.x has 1.3, which is 81.9 and so 82. Flag 16384 marks a
  // torn one: the squares of the first three place values must add up to enough, which 0.27 does
  // and 0.12 does not.
  const InstanceCase cases[] = {
      {"torn wreck", record(2, {0.5f, -120, 0, 0}, {0, 0, 1, 0.3f}), 2 | 16384,
       static_cast<std::uint32_t>(std::round((0.3f + 0.5f * 1.2f + 1.0f) * 63)), 0.0f},
      {"wreck, place of 0.27 squared: torn", record(2, {0, -120, 0, 0}, {0.3f, 0.3f, 0.3f, 0}), 2 | 16384, 82, 0},
      {"wreck, place of 0.12 squared: whole", record(2, {0, -120, 0, 0}, {0.2f, 0.2f, 0.2f, 0}), 2, 82, 0},
      {"wreck of material 9: never torn", record(9, {0, -120, 0, 0}, {0, 0, 1, 0}), 0, 44, 0},
      {"gold", record(9), 0, 44, 0},
      {"heat clamps at 2", record(6, {0, 0, 2.5f, 0}), 0, 126, 7 * 2.5f},
      {"glass dims by extra.z", record(5, {0, 0, 0.5f, 0}), 16, 19, 0.03f},
      {"car", record(22, {0.4f, 0, 0, 0}), 4099, static_cast<std::uint32_t>(std::round((0.4f * 0.5f + 0.13f) * 63)), 0},
      {"standing part, warm", record(0, {0, 0, 0, 1.5f}), 2, static_cast<std::uint32_t>(std::round(0.5f * 63)), 0},
  };
  for (const InstanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshInstance m = MeshInstance::from_draw(c.d);
    EXPECT_EQ(flags_of(m) & 0xffffu, c.flags);
    EXPECT_EQ(flags_of(m) >> mesh_flag::kHeatShift, c.heat);
    EXPECT_FLOAT_EQ(m.mat[1], c.emissive);
  }
  // The hologram: 0.08 of the instance colour, which it also glows in.
  const MeshInstance holo = MeshInstance::from_draw(record(25, {0, 0, 1, 0}));
  EXPECT_FLOAT_EQ(holo.color[0], 0.04f);
  EXPECT_FLOAT_EQ(holo.emis[1], 0.25f);
  EXPECT_TRUE(is_transparent(record(25)));
  // Material 5 is the table's glass. As a wreck, with -120 in extra.y and this place, it counts as
  // opaque.
  EXPECT_FALSE(is_transparent(record(5, {0, -120, 0, 0}, {0, 0, 1, 0})));
}

TEST(MeshInstance, RowsCarryRotationTimesScaleAndTranslation) {
  // Three different scales, so that each expected number can come from one axis alone.
  DrawInstance d = placed(record(0), {10, 20, 30}, {2, 3, 4});
  // A quarter turn about y.
  d.rot[1] = std::sqrt(0.5f);
  // The quaternion is stored x, y, z, w. Half of a quarter turn is 45 degrees, whose sine and
  // cosine are both the square root of 0.5.
  d.rot[3] = std::sqrt(0.5f);
  const MeshInstance m = MeshInstance::from_draw(d);
  // Local x goes to world -z, scaled by 2; local z to world +x, scaled by 4.
  EXPECT_NEAR(m.r2[0], -2.0f, 1e-6f);
  // This shows that the scale comes before the rotation. World x takes the scale of local z, which
  // is 4; scaling after the turn would give 2.
  EXPECT_NEAR(m.r0[2], 4.0f, 1e-6f);
  EXPECT_NEAR(m.r1[1], 3.0f, 1e-6f);
  EXPECT_EQ(m.r0[3], 10.0f);
  EXPECT_EQ(m.r1[3], 20.0f);
  EXPECT_EQ(m.r2[3], 30.0f);
}

TEST(ViewPlanes, RowsAddedAndNormalised) {
  // A matrix whose row r is (r + 1) times the unit vector r, row 3 with an offset of 2.
  Mat4 m{};
  m[0] = 1;
  m[5] = 2;
  m[10] = 3;
  m[15] = 4;
  struct Case {
    // Two row numbers and a sign: the plane is the first row plus the sign times the second. {3,
    // 0, -1} gives (0, 0, 0, 4) - (1, 0, 0, 0) = (-1, 0, 0, 4). The division is by the length of
    // x, y and z alone, so the 4 stays as it is.
    meshes::PlaneRows rows;
    std::array<float, 4> plane;
  };
  const float r5 = std::sqrt(5.0f);
  const Case cases[] = {
      {{3, 0, 1.0f}, {1, 0, 0, 4}},                // (1, 0, 0, 4): already unit
      {{3, 0, -1.0f}, {-1, 0, 0, 4}},
      {{3, 2, 1.0f}, {0, 0, 1, 4.0f / 3.0f}},      // (0, 0, 3, 4) over 3
      {{0, 1, 1.0f}, {1 / r5, 2 / r5, 0, 0}},      // rows without row 3: (1, 2, 0, 0) over root 5
  };
  std::vector<meshes::PlaneRows> rows;
  for (const Case& c : cases) rows.push_back(c.rows);
  const std::vector<std::array<float, 4>> planes = meshes::view_planes(m, rows);
  ASSERT_EQ(planes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(planes[i][k], cases[i].plane[k], 1e-6f) << i << " " << k;
  EXPECT_TRUE(meshes::view_planes(m, {}).empty());
  // The side planes are the entries (3, 0, +1), (3, 0, -1), (3, 1, +1), (3, 1, -1).
  const Mat4 persp = {1.2f, 0, 0, 0, 0, 2.1f, 0, 0, 0.1f, -0.2f, 0, -1, 3, -4, 0.1f, 5};
  const meshes::PlaneRows sides[] = {{3, 0, 1.0f}, {3, 0, -1.0f}, {3, 1, 1.0f}, {3, 1, -1.0f}};
  const std::vector<std::array<float, 4>> want = meshes::view_planes(persp, sides);
  const std::array<frame::Plane, 4> got = frame::side_planes(persp);
  // An exact comparison without tolerance: `side_planes` must give the same floats in the same
  // order as the general function.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
}

TEST(VegetationBound, UprightSpheresAndCellSpheres) {
  const DrawInstance d = placed(record(12), {1, 2, 3}, {1, 4, 2});
  DrawInstance lying = d;
  // A quarter turn about z lays the up axis along -x.
  lying.rot[2] = std::sqrt(0.5f);
  lying.rot[3] = std::sqrt(0.5f);
  const DrawInstance items[] = {d, lying};
  const std::vector<Sphere> spheres = vegetation::bound(items);
  ASSERT_EQ(spheres.size(), 2u);
  // The centre lies half the y scale, 4 / 2 = 2, along the item's own up axis. Upright that lifts
  // y from 2 to 4; lying it moves x from 1 to -1. The radius does not depend on the turn.
  const Sphere want[] = {{1, 4, 3, 3}, {-1, 2, 3, 3}};
  for (std::size_t i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(spheres[i][k], want[i][k], 1e-6f) << i << " " << k;
  EXPECT_EQ(vegetation::bound(d), spheres[0]);

  // A box is its least corner followed by its greatest. The first has its corners the wrong way
  // round, least above greatest, which stands for a cell with nothing in it.
  const Box boxes[] = {{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f},
                       {0, 0, 0, 2, 2, 1},
                       {5, 5, 5, 5, 5, 5}};
  const std::vector<Sphere> cells = vegetation::cell_spheres(boxes);
  ASSERT_EQ(cells.size(), 3u);
  // The radius of -1 tells an empty cell from one holding a single point, whose radius is 0.
  EXPECT_EQ(cells[0], (Sphere{0, 0, 0, -1})) << "an empty cell";
  // The radius is half the diagonal: the square root of 4 + 4 + 1 is 3, so 1.5.
  EXPECT_EQ(cells[1], (Sphere{1, 1, 0.5f, 1.5f}));
  EXPECT_EQ(cells[2], (Sphere{5, 5, 5, 0})) << "a single point";
}

TEST(MeshKeyOrder, TagFirstThenUsedFields) {
  EXPECT_TRUE(key_less(key(MeshTag::Box, 0, 0, 0, 9000), key(MeshTag::Frustum, 0, 0, 0, 1)));
  // `a` is compared before `d0`: 6 comes before 7 although 900 is greater than 100.
  EXPECT_TRUE(key_less(key(MeshTag::Frustum, 6, 0, 0, 900), key(MeshTag::Frustum, 7, 0, 0, 100)));
  // Fields a tag does not use take no part.
  EXPECT_FALSE(key_less(key(MeshTag::Rock, 1), key(MeshTag::Rock, 0)));
  // Neither key is less than the other, so a container ordered by `key_less` treats them as one
  // and the same key.
  EXPECT_FALSE(key_less(key(MeshTag::Rock, 0), key(MeshTag::Rock, 1)));
}

}  // namespace
}  // namespace kor::render
