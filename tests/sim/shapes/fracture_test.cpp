/*
 * Checks the fracture geometry by properties rather than stored shapes: face winding, convexity,
 * volumes and bounds. Boxes are built first, then cut by single planes, and then the full cell
 * patterns are expanded and summed against the panel they came from. A shared helper tests each
 * solid's loops and planes, and the pattern tests run it on cells in unit space while measuring
 * the same cells in metres. The last tests cover the queries on single pieces, concurrent first
 * use of the pattern tables, and the panic on bad indices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>

#include "sim/shapes/convex.h"
#include "sim/shapes/fracture.h"

namespace kor::fracture {
namespace {

// Newell's normal of a face loop: points outward when the loop runs counter-clockwise.
glm::vec3 loop_normal(const Solid& s, const Face& f) {
  // The sum is left unnormalised, so its length is twice the face's area: a unit square in the xy
  // plane, run counter-clockwise, gives (0, 0, 2).
  glm::vec3 n(0.0f);
  for (std::size_t k = 0; k < f.idx.size(); ++k) {
    const glm::vec3 a = s.verts[f.idx[k]];
    const glm::vec3 b = s.verts[f.idx[(k + 1) % f.idx.size()]];
    n += glm::vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  return n;
}

// Every face is a valid loop that winds outward along its unit normal, and every vertex
// lies behind every face plane.
void expect_well_formed(const Solid& s) {
  ASSERT_FALSE(s.faces.empty());
  for (const Face& f : s.faces) {
    ASSERT_GE(f.idx.size(), 3u);
    // The loop size and indices are asserted before anything reads through them. A fatal failure
    // returns from this helper only, and the calling test goes on.
    for (auto i : f.idx) ASSERT_LT(i, s.verts.size());
    EXPECT_NEAR(glm::length(f.normal), 1.0f, 1e-5f);
    const glm::vec3 nl = loop_normal(s, f);
    // Scaling by the loop's own length makes this a test of angle, whatever the face's size. The
    // strict comparison also fails a face of zero area, so solids cut exactly through vertices
    // can't be passed here.
    EXPECT_GT(glm::dot(nl, f.normal), 0.99f * glm::length(nl));
    const float d = glm::dot(f.normal, s.verts[f.idx[0]]);
    for (const glm::vec3& v : s.verts) EXPECT_LE(glm::dot(f.normal, v) - d, 1e-4f);
  }
}

TEST(BoxSolid, FaceKindsFollowTheThinAxis) {
  const Solid slab = piece_solid(Piece{{0, 0, 0}, {2, 0.26f, 3}, 1, 0, kWholePiece});
  expect_well_formed(slab);
  ASSERT_EQ(slab.faces.size(), 6u);
  for (const Face& f : slab.faces) {
    EXPECT_EQ(f.kind, std::abs(f.normal.y) == 1.0f ? FaceKind::Skin : FaceKind::Rim);
  }
  EXPECT_FLOAT_EQ(volume(slab), 2.0f * 0.26f * 3.0f);
  // Axis 3 matches none of x, y and z, so no side counts as broad.
  for (const Face& f : box_solid({0, 0, 0}, {1, 1, 1}, 3).faces) EXPECT_EQ(f.kind, FaceKind::Rim);
}

TEST(SplitShape, KeepsWhatLiesAtOrBelowThePlane) {
  const Solid box = box_solid({0, 0, 0}, {1, 1, 1}, 2);
  // A vertex 1e-5 above the plane still counts as below it.
  EXPECT_EQ(split_shape(box, {1, 0, 0}, 1.0f - 5e-6f, FaceKind::Cut), box);
  // The count stays at six because the cap takes the place of the lost face at x = 1.
  EXPECT_EQ(split_shape(box, {1, 0, 0}, 1.0f - 2e-5f, FaceKind::Cut).faces.size(), 6u);
  EXPECT_TRUE(split_shape(box, {1, 0, 0}, -0.5f, FaceKind::Cut).faces.empty());
  EXPECT_TRUE(split_shape(box, {1, 0, 0}, -0.5f, FaceKind::Cut).verts.empty());

  // A diagonal plane through the centre: the cap carries the plane normal and its kind.
  const glm::vec3 n = normalise({1, 1, 1});
  // This plane crosses six edges of the cube, so all six faces survive clipped, and the hexagonal
  // cap is appended last.
  const Solid half = split_shape(box, n, glm::dot(n, glm::vec3(0.5f)), FaceKind::Cut);
  expect_well_formed(half);
  EXPECT_EQ(half.faces.size(), 7u);
  EXPECT_EQ(half.faces.back().kind, FaceKind::Cut);
  EXPECT_EQ(half.faces.back().normal, n);
  EXPECT_EQ(half.faces.back().idx.size(), 6u);
  EXPECT_NEAR(volume(half), 0.5f, 1e-6f);

  // Planes through vertices keep them; crossings made at them add zero-area faces.
  const glm::vec3 e = normalise({1, 1, 0});
  const Solid wedge = split_shape(box, e, glm::dot(e, glm::vec3(1, 0, 0)), FaceKind::Cut);
  EXPECT_NEAR(volume(wedge), 0.5f, 1e-6f);
  EXPECT_EQ(wedge.faces.back().normal, e);
  EXPECT_EQ(split_shape(box, e, glm::dot(e, glm::vec3(1, 1, 0)), FaceKind::Cut), box);
  // With the normal flipped, only the edge at x = y = 1 is kept, which encloses nothing.
  EXPECT_EQ(volume(split_shape(box, -e, glm::dot(-e, glm::vec3(1, 1, 0)), FaceKind::Cut)), 0.0f);
}

TEST(SolidMeasures, CentroidVolumeAndBounds) {
  const Solid box = box_solid({1, 2, 3}, {3, 3, 7}, 0);
  EXPECT_LT(glm::length(centroid(box) - glm::vec3(2.0f, 2.5f, 5.0f)), 1e-6f);
  EXPECT_FLOAT_EQ(volume(box), 8.0f);

  // Too thin to have a volume: the centre is the mean of the vertices.
  Solid flat = box_solid({0, 0, 0}, {1, 1, 1e-10f}, 2);
  // No face uses this ninth vertex, yet it counts in the mean: x is (4 * 1 + 4) / 9 = 8/9, where
  // the box alone would give 0.5.
  flat.verts.push_back({4, 4, 0});
  EXPECT_LT(volume(flat), 1e-9f);
  EXPECT_NEAR(centroid(flat).x, 8.0f / 9.0f, 1e-6f);
  EXPECT_EQ(centroid(Solid{}), glm::vec3(0.0f));
  EXPECT_EQ(volume(Solid{}), 0.0f);

  // Empty input gives inverted bounds, with lo at the largest float, so callers must not read them
  // as a real box.
  const auto [lo, hi] = vertex_bounds({});
  EXPECT_GT(lo.x, hi.x);
  EXPECT_EQ(lo, glm::vec3(3.4028235e38f));
  EXPECT_EQ(vertex_bounds(box.verts), std::make_pair(glm::vec3(1, 2, 3), glm::vec3(3, 3, 7)));
}

// Cell counts per pattern, family 0 kinds 0..7 then family 1.
constexpr std::size_t kCounts[2][8] = {{9, 8, 9, 10, 9, 10, 9, 8}, {11, 12, 11, 13, 11, 13, 11, 13}};

TEST(FracturePatterns, CellsFillTheirBox) {
  for (std::uint8_t axis = 0; axis < 3; ++axis) {
    const int family = axis == 1 ? 1 : 0;
    for (std::uint8_t kind = 0; kind < 8; ++kind) {
      SCOPED_TRACE(testing::Message() << "axis " << int(axis) << " kind " << int(kind));
      ASSERT_EQ(piece_count(axis, kind), kCounts[family][kind]);
      // In metres, through the caller's path: a panel box of the family's own size.
      glm::vec3 size = kFamilyBox[family];
      // The swaps move the family box's z extent onto the panel's own axis; axis 2 needs none.
      if (axis == 0) std::swap(size.x, size.z);
      if (axis == 1) std::swap(size.y, size.z);
      const Piece whole{glm::vec3(10.0f), glm::vec3(10.0f) + size, axis, kind, kWholePiece};
      const float box_volume = volume(piece_solid(whole));
      float sum = 0.0f, unit_sum = 0.0f;
      for (const Piece& p : expand_piece(whole)) {
        const Solid unit = pieces(axis, kind, p.piece);
        const Solid cell = piece_solid(p);
        expect_well_formed(unit);
        EXPECT_GE(volume(cell), 1e-4f);
        unit_sum += volume(unit);
        sum += volume(cell);
        const auto [lo, hi] = vertex_bounds(cell.verts);
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(lo, whole.min - 1e-4f)));
        EXPECT_TRUE(glm::all(glm::lessThanEqual(hi, whole.max + 1e-4f)));
      }
      // A gap between cells lowers the sum and an overlap raises it. The sum in metres gets a
      // tolerance relative to the box.
      EXPECT_NEAR(unit_sum, 1.0f, 2e-6f);
      EXPECT_NEAR(sum, box_volume, 2e-6f * box_volume);
    }
  }
}

TEST(FracturePatterns, TurnedCellsReverseTheirFaces) {
  const Solid flat = pieces(2, 5, 3);
  {
    const Solid turned = pieces(0, 5, 3);
    ASSERT_EQ(turned.faces.size(), flat.faces.size());
    for (std::size_t i = 0; i < flat.faces.size(); ++i) {
      // Exchanging two axes mirrors a solid and would turn its loops inward, so the axis 0 cell
      // must list each loop backwards to keep facing out.
      std::vector<std::uint16_t> back(flat.faces[i].idx.rbegin(), flat.faces[i].idx.rend());
      EXPECT_EQ(turned.faces[i].idx, back);
      EXPECT_EQ(turned.faces[i].kind, flat.faces[i].kind);
    }
  }
  // Wall cells come with Skin on both broad sides, Rim on the box edges and Cut inside.
  bool skin = false, rim = false, cut = false;
  for (std::size_t c = 0; c < piece_count(2, 0); ++c) {
    for (const Face& f : pieces(2, 0, c).faces) {
      skin |= f.kind == FaceKind::Skin && std::abs(f.normal.z) == 1.0f;
      rim |= f.kind == FaceKind::Rim && f.normal.z == 0.0f;
      cut |= f.kind == FaceKind::Cut;
    }
  }
  EXPECT_TRUE(skin && rim && cut);
}

TEST(FracturePatterns, VariantPicksTheQuarterNearestTheHit) {
  // The last argument gives bit 0, a positive first in-plane coordinate adds 2 and a positive
  // second adds 4. The pairs are (z, y), (x, z) and (x, y) for axes 0, 1 and 2. Here x and y are
  // both positive, so 0 + 2 + 4 = 6; zero counts as not positive.
  EXPECT_EQ(variant_for(2, {0.5f, 0.5f, -3.0f}, 0), 6);
  EXPECT_EQ(variant_for(2, {-0.5f, 0.5f, 3.0f}, 1), 5);
  EXPECT_EQ(variant_for(0, {-9.0f, -0.5f, 0.5f}, 0), 2);
  EXPECT_EQ(variant_for(1, {-0.5f, 9.0f, 0.5f}, 1), 5);
  EXPECT_EQ(variant_for(1, {0.0f, 0.0f, 0.0f}, 0), 0);
}

TEST(FracturePieces, Queries) {
  const Piece whole{{0, 0, 0}, {6.8f, 3.2f, 0.3f}, 2, 4, kWholePiece};
  const std::vector<Piece> cells = expand_piece(whole);
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[3].piece, 3);
  EXPECT_EQ(expand_piece(cells[3]), std::vector<Piece>{cells[3]});

  // Kind 4 gathers its small cells at the top-left corner (0, 3.2).
  const glm::vec3 c0 = centroid(piece_solid(cells[0]));
  EXPECT_LT(c0.x, 2.0f);
  EXPECT_GT(c0.y, 1.2f);
  EXPECT_TRUE(piece_near(whole, c0 + glm::vec3(1.7f, 0, 0), cells[0]));
  EXPECT_FALSE(piece_near(whole, c0 + glm::vec3(1.8f, 0, 0), cells[0]));
  // A cell whose box differs from the panel's by a millimetre is not near, even at its own
  // centroid.
  Piece moved = cells[0];
  moved.max.x += 1e-3f;
  EXPECT_FALSE(piece_near(whole, c0, moved));
  EXPECT_TRUE(piece_in_front(c0 - glm::vec3(0.01f, 0, 0), {1, 0, 0}, cells[0]));
  EXPECT_FALSE(piece_in_front(c0, {1, 0, 0}, cells[0]));

  const Piece slab{{0, 0, 0}, {1, 1, 1}, 1, 0, kWholePiece};
  const Piece wall{{0, 0, 0}, {1, 1, 1}, 0, 0, kWholePiece};
  // Both boxes have volume 1, so the masses are the bare factors per volume: 2.4 for axis 1 and
  // 1.7 for axis 0.
  const auto masses = piece_masses({{piece_solid(slab), slab}, {piece_solid(wall), wall}});
  EXPECT_EQ(masses, (std::vector<float>{2.4f, 1.7f}));
}

TEST(FracturePatterns, FirstUseFromManyThreadsBuildsOnce) {
  // A fresh process, so that the threads race for the first build.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // This style runs the test binary again for the child; a plain fork would inherit tables that
  // earlier tests had already built.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each thread writes only its own element of the presized vector, so no lock is needed, and the
  // child reports the comparison through its exit code.
  EXPECT_EXIT(
      {
        std::vector<Solid> seen(8);
        std::vector<std::thread> threads;
        for (std::uint8_t k = 0; k < 8; ++k) threads.emplace_back([&seen, k] { seen[k] = pieces(2, k, 2); });
        for (std::thread& t : threads) t.join();
        bool same = true;
        for (std::uint8_t k = 0; k < 8; ++k) same = same && seen[k] == build_tables(0, k)[2];
        std::exit(same ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(FracturePieces, BadIndicesPanic) {
  // Each call puts one index just past its range: axes end at 2, kinds at 7, and kind 0 of axis 1
  // has 11 cells.
  EXPECT_DEATH(pieces(3, 0, 0), "index out of bounds");
  EXPECT_DEATH(pieces(1, 8, 0), "index out of bounds");
  EXPECT_DEATH(pieces(1, 0, 11), "index out of bounds");
}

}  // namespace
}  // namespace kor::fracture
