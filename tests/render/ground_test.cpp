// The ground's CPU side: half floats, the snapshot's partial rebuilds, per-map texels, the terrain
// footprints, the sky light, the cloud field and the cascades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/ground/cascades.h"
#include "render/ground/clouds.h"
#include "render/ground/events.h"
#include "render/ground/footprint.h"
#include "render/ground/ground.h"
#include "render/ground/sky.h"
#include "sim/terrain/terrain.h"

namespace kor::render {
namespace {

using ground::from_half;
using ground::to_half;

TEST(GroundHalf, ConvertsToNearestTiesToEven) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    std::uint16_t want;
  };
  const Case cases[] = {
      {0.0f, 0x0000},          {-0.0f, 0x8000},          {1.0f, 0x3c00},         {-2.0f, 0xc000},
      {65504.0f, 0x7bff},      {65519.0f, 0x7bff},       {65520.0f, 0x7c00},     {inf, 0x7c00},
      {-inf, 0xfc00},          {0x1p-24f, 0x0001},       {0x1p-25f, 0x0000},     {0x1.8p-24f, 0x0002},
      {0x1p-14f, 0x0400},      {1.0f + 0x1p-11f, 0x3c00}, {1.0f + 0x3p-11f, 0x3c02}, {0.1f, 0x2e66},
      {1e-9f, 0x0000},
  };
  for (const Case& c : cases) EXPECT_EQ(to_half(c.in), c.want) << c.in;
  EXPECT_EQ(to_half(std::numeric_limits<float>::quiet_NaN()) & 0x7c00, 0x7c00);
  EXPECT_NE(to_half(std::numeric_limits<float>::quiet_NaN()) & 0x03ff, 0);
  for (std::uint32_t h = 0; h < 0x7c00; ++h) ASSERT_EQ(to_half(from_half(static_cast<std::uint16_t>(h))), h);
}

Terrain bumpy(Map m) {
  Terrain t = Terrain::make(m);
  terrain::Layer& h = t.write_layer(terrain::kHeight);
  for (std::size_t k = 0; k < h.size(); ++k) h[k] = 3.0f + std::sin(0.01f * static_cast<float>(k));
  return t;
}

TEST(GroundSnapshot, RebuildsOnlyTheCellsATouchedLayerAlters) {
  struct Case {
    int layer, i, j;
    std::size_t rebuilt;
  };
  const Case cases[] = {
      {terrain::kHeight, 200, 200, 5},  // the cell and its four neighbours
      {terrain::kHeight, 0, 0, 3},      // a corner clamps its neighbours
      {terrain::kHeight, 416, 100, 4},  // an edge
      {terrain::kForest, 200, 200, 1},
      {terrain::kDent, 10, 300, 1},
  };
  const Terrain base = bumpy(Map::Valley);
  const ground::GroundSnapshot fresh = ground::prepare(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    Terrain t = base;
    t.write_layer(c.layer)[terrain::cell_index(c.i, c.j)] += 0.5f;
    ground::GroundSnapshot s = fresh;
    std::size_t rebuilt = 0;
    const ground::Rect rect{0, 0, 416, 416};
    const ground::Tiles tiles = ground::upload(s, t, rect, &rebuilt);
    EXPECT_EQ(rebuilt, c.rebuilt);
    const ground::Tiles direct = ground::build_tiles(t, {static_cast<std::uint32_t>(std::max(c.i - 2, 0)),
                                                         static_cast<std::uint32_t>(std::max(c.j - 2, 0)),
                                                         static_cast<std::uint32_t>(std::min(c.i + 2, 416)),
                                                         static_cast<std::uint32_t>(std::min(c.j + 2, 416))});
    // The rebuilt cells equal what the terrain gives straight away.
    const std::size_t n = terrain::cell_index(c.i, c.j);
    EXPECT_EQ(tiles.heights[n], t.layer(terrain::kHeight)[n]);
    EXPECT_EQ(s.ground[n], ground::cell_texels(t, c.i, c.j).ground);
    EXPECT_FALSE(direct.heights.empty());
    std::size_t again = 0;
    ground::upload(s, t, rect, &again);
    EXPECT_EQ(again, 0u) << "nothing left to do";
  }
}

TEST(GroundSnapshot, AnotherMapRebuildsWholeAndEqualsTheTilesWithout) {
  const Terrain valley = bumpy(Map::Valley);
  const Terrain desert = bumpy(Map::Desert);
  ground::GroundSnapshot s = ground::prepare(valley);
  const ground::Rect rect{100, 50, 180, 90};
  std::size_t rebuilt = 0;
  const ground::Tiles via = ground::upload(s, desert, rect, &rebuilt);
  EXPECT_EQ(rebuilt, ground::kTexels);
  EXPECT_EQ(s.map, static_cast<std::uint8_t>(Map::Desert));
  const ground::Tiles direct = ground::build_tiles(desert, rect);
  ASSERT_EQ(via.heights.size(), std::size_t{81} * 41);
  EXPECT_EQ(via.heights, direct.heights);
  EXPECT_EQ(via.fields, direct.fields);
  EXPECT_EQ(via.ground, direct.ground);
}

TEST(GroundTexels, GreenChannelAndColoursByMap) {
  Terrain desert = Terrain::make(Map::Desert);
  desert.write_layer(terrain::kGrass).fill(0.7f);
  EXPECT_EQ(ground::cell_texels(desert, 200, 200).fields[1], 0);
  Terrain valley = Terrain::make(Map::Valley);
  valley.write_layer(terrain::kGrass).fill(0.5f);
  EXPECT_EQ(from_half(ground::cell_texels(valley, 200, 200).fields[1]), 0.5f);

  // Lake: the ice of the basin's middle, none on the far shore.
  const Terrain lake = Terrain::make(Map::Lake);
  EXPECT_GE(from_half(ground::cell_texels(lake, 208, 192).fields[1]), 0.45f);
  EXPECT_EQ(ground::cell_texels(lake, 10, 10).fields[1], 0);

  // A city without blocks: the street colour, (58, 58, 59) in sRGB.
  const Terrain city = Terrain::make(Map::City);
  const auto street = ground::albedo(city, 100, 100, 0.0f);
  EXPECT_NEAR(street[0], 0.0423f, 1e-3f);
  EXPECT_NEAR(street[2], 0.0437f, 1e-3f);

  // A volcano cell at -900 counts as free of lava; above it, the dark old flow.
  Terrain volcano = Terrain::make(Map::Volcano);
  terrain::Layer& lava = volcano.write_layer(terrain::kWaterDistance);
  const std::size_t a = terrain::cell_index(20, 20), b = terrain::cell_index(21, 20);
  lava[a] = -900.0f;
  lava[b] = -899.0f;
  const auto free_cell = ground::albedo(volcano, 20, 20, 0.0f);
  const auto flow = ground::albedo(volcano, 21, 20, 0.0f);
  EXPECT_GT(free_cell[0], 0.06f);
  EXPECT_LT(flow[0], 0.03f);
}

TEST(Footprint, CellsOfPolygons) {
  using frame::CellRow;
  using frame::Point2;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Wholly outside the grid: nothing.
  const Point2 outside[] = {{400, 400}, {500, 400}, {450, 500}};
  EXPECT_TRUE(frame::footprint_cells(outside).empty());
  // Straddling the west edge: cut to column 0.
  const Point2 edge[] = {{-300, 0}, {-250, 0}, {-250, 5}, {-300, 5}};
  const auto rows = frame::footprint_cells(edge);
  ASSERT_FALSE(rows.empty());
  for (const CellRow& r : rows) {
    EXPECT_EQ(r.first, 0);
    EXPECT_LE(r.end, 10);
  }
  EXPECT_EQ(rows.front().row, 207);
  EXPECT_EQ(rows.back().row, 212);
  // Points that cannot be unprojected are dropped; the rest still make the footprint.
  const Point2 mixed[] = {{0, 0}, {nan, 3}, {10, inf}, {10, 0}, {10, 10}};
  const auto kept = frame::footprint_cells(mixed);
  const Point2 clean[] = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(kept, frame::footprint_cells(clean));
  // A single point still gives its neighbourhood.
  const Point2 one[] = {{0, 0}};
  EXPECT_EQ(frame::footprint_cells(one).size(), 2u);
}

TEST(Footprint, ASkyViewGivesNothingAndABoxItsSquare) {
  // An identity "view" looks along -z with its corner rays level at y = +-1: far above a band
  // low under the ground.
  EXPECT_TRUE(frame::view_footprint(kIdentity, -100.0f, -90.0f).empty());
  // An orthographic box 20 m across straight down over the origin.
  Mat4 box{};
  box[0] = 0.1f;
  box[9] = 0.1f;   // clip y from world z
  box[6] = -0.01f;  // depth from height
  box[14] = 0.5f;
  box[15] = 1.0f;
  const auto rows = frame::box_footprint(box, -5.0f, 5.0f);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().row, std::max(static_cast<int>(std::floor((-10.0f + 260.0f) / 1.25f)) - 1, 0));
  for (const frame::CellRow& r : rows) {
    EXPECT_EQ(r.first, 199);
    EXPECT_EQ(r.end, 217);
  }
}

// A reverse-Z infinite view-projection with a 60 degree vertical view and a 0.1 m near plane.
Mat4 view_proj_at(glm::vec3 eye, glm::vec3 target, float aspect) {
  const glm::vec3 fwd = glm::normalize(target - eye);
  const glm::vec3 up = std::abs(fwd.y) > 0.999f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
  const float f = 1.0f / std::tan(glm::radians(30.0f));
  glm::mat4 proj(0.0f);
  proj[0][0] = f / aspect;
  proj[1][1] = f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  const glm::mat4 m = proj * glm::lookAt(eye, target, up);
  Mat4 out{};
  std::copy_n(glm::value_ptr(m), 16, out.begin());
  return out;
}

TEST(Footprint, CornerRaysStartOnTheNearPlaneAndFinitePointsKeepTheirOrder) {
  // From the origin looking along -z, 60 degrees both ways: corner (1, 1) leaves the 0.1 m near
  // plane at (0.1 tan 30, 0.1 tan 30, -0.1) along (tan 30, tan 30, -1).
  const glm::mat4 inv = glm::inverse(glm::make_mat4(view_proj_at({0, 0, 0}, {0, 0, -10}, 1.0f).data()));
  Mat4 inverse{};
  std::copy_n(glm::value_ptr(inv), 16, inverse.begin());
  const float t = std::tan(glm::radians(30.0f));
  const glm::vec3 dir = glm::normalize(glm::vec3(t, t, -1.0f));
  struct Case {
    const char* name;
    std::array<float, 2> corner;
    float length;
    glm::vec3 start, end;
  };
  const Case cases[] = {
      {"top right", {1, 1}, 1000.0f, {0.1f * t, 0.1f * t, -0.1f}, glm::vec3(0.1f * t, 0.1f * t, -0.1f) + 1000.0f * dir},
      {"bottom left", {-1, -1}, 10.0f, {-0.1f * t, -0.1f * t, -0.1f},
       glm::vec3(-0.1f * t, -0.1f * t, -0.1f) + 10.0f * glm::vec3(-dir.x, -dir.y, dir.z)},
      {"no length", {1, -1}, 0.0f, {0.1f * t, -0.1f * t, -0.1f}, {0.1f * t, -0.1f * t, -0.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const frame::Ray ray = frame::corner_ray(inverse, c.corner, c.length);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(ray.start[k], c.start[k], 1e-5f);
      EXPECT_NEAR(ray.end[k], c.end[k], 1e-3f);
    }
  }
  // A view whose depth moves nothing has no direction: the ray stays at its start.
  Mat4 flat = kIdentity;
  flat[10] = 0.0f;
  const frame::Ray still = frame::corner_ray(flat, {1, 1}, 1000.0f);
  EXPECT_EQ(still.start, still.end);
  EXPECT_EQ(still.start, (frame::Point3{1, 1, 0}));

  using frame::Point2;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Points {
    std::vector<Point2> in;
    std::vector<std::array<float, 2>> kept;
  };
  const Points lists[] = {
      {{}, {}},
      {{{1, 2}, {-3, 4}}, {{1, 2}, {-3, 4}}},
      {{{nan, 1}, {1, nan}, {inf, 0}, {0, -inf}}, {}},
      {{{5, 6}, {nan, nan}, {7, 8}, {-inf, 1}, {9, 10}}, {{5, 6}, {7, 8}, {9, 10}}},
  };
  for (const Points& l : lists) {
    const std::vector<Point2> got = frame::collect_finite_points(l.in);
    std::vector<std::array<float, 2>> flat_got;
    for (const Point2& p : got) flat_got.push_back({p.x, p.z});
    EXPECT_EQ(flat_got, l.kept);
  }
}

TEST(Footprint, ShellRowsSpanWhatTheCornerRaysReach) {
  struct Case {
    const char* name;
    glm::vec3 eye, target;
    float focus_y;
    frame::ShellRows want;
  };
  const float aspect = 16.0f / 9.0f;
  const Case cases[] = {
      // Straight down from 10 m: the rays meet the ground 10 tan 30 = 5.77 m either side in z.
      {"down", {0, 10, 0}, {0, 0, 0}, 0.0f, {198, 217}},
      // Level from 3 m: the upper rays run 220 m (to z -142.5), the lower meet the ground at z -5.2.
      {"level", {0, 3, 0}, {0, 3, -10}, 0.0f, {89, 208}},
      // The focus plane above the eye: the lower rays meet it behind the eye, at z +3.46.
      {"focus above the eye", {0, 3, 0}, {0, 3, -10}, 5.0f, {89, 215}},
      // South of the map looking further south: nothing of the grid.
      {"off the map", {0, 3, 300}, {0, 3, 310}, 0.0f, {416, 416}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const frame::ShellRows got = frame::shell_rows(view_proj_at(c.eye, c.target, aspect), c.focus_y);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.end, c.want.end);
  }
  // A matrix without an inverse gives no row past the first.
  const frame::ShellRows none = frame::shell_rows(Mat4{}, 0.0f);
  EXPECT_LE(none.end, 416u);
  EXPECT_LE(none.first, none.end);
}

TEST(SkyAmbient, SymmetryZeroSunAndW) {
  const auto zenith = sky::ambient({0, 1, 0}, {3, 3, 3}, 0);
  for (int k : {2, 3, 4, 5, 7})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(zenith[k][c], 0.0f, 1e-4f) << k;
  for (const Vec4& v : zenith) EXPECT_EQ(v[3], 0.0f);
  EXPECT_GT(zenith[0][2], zenith[0][0] * 0.5f);
  const auto a = sky::ambient({0.6f, 0.8f, 0}, {0, 0, 0}, 1);
  const auto b = sky::ambient({0, 0.2f, 0.98f}, {0, 0, 0}, 1);
  EXPECT_EQ(a, b) << "without a sun only the map counts";
  const auto port = sky::ambient({0, 1, 0}, {0, 0, 0}, 3);
  EXPECT_LT(port[0][0], 0.05f);
  EXPECT_GT(sky::ambient({0, 1, 0}, {0, 0, 0}, 0)[0][0], 0.2f);
}

TEST(Clouds, FieldIsRanksAndThresholdFollowsCover) {
  const std::vector<float> field = clouds::build();
  ASSERT_EQ(field.size(), 65536u);
  std::vector<float> sorted = field;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k)
    ASSERT_EQ(sorted[k], (static_cast<float>(k) + 0.5f) / 65536.0f) << k;
  EXPECT_EQ(field, clouds::build());
  const float lo = clouds::threshold(field, 1.0f), mid = clouds::threshold(field, 0.3f), hi = clouds::threshold(field, 0.0f);
  EXPECT_LT(lo, mid);
  EXPECT_LT(mid, hi);
  EXPECT_EQ(clouds::threshold(field, -2.0f), hi);
  EXPECT_EQ(clouds::threshold(field, 7.0f), lo);
}

Camera at(std::array<float, 3> focus, std::array<float, 4> rot) {
  Camera c;
  c.focus = focus;
  c.rot = rot;
  return c;
}

TEST(Clouds, UniformDriftsWithinTheirTilesAndIsZeroWhenOff) {
  using V = std::array<float, 4>;
  for (const double t : {0.0, 10.0, -10.0}) EXPECT_EQ(clouds::uniform(false, 0.7f, t), (std::array<V, 2>{})) << t;
  const auto at0 = clouds::uniform(true, 0.7f, 0.0);
  EXPECT_EQ(at0[0], (V{0, 0, 0, 0})) << "no drift at time 0";
  EXPECT_EQ(at0[1], (V{0.7f, 0.03f, 0.88f, 1400.0f}));
  struct Case {
    double t;
    V drift;
  };
  // 5.7477646 and -3.9953973 m/s over a 1300 m tile, 7.8534431 and 3.2516804 over 560 m.
  const Case cases[] = {
      {1.0, {0.0044213574f, 1.0f - 0.0030733826f, 0.014024006f, 0.0058065723f}},
      {-1.0, {1.0f - 0.0044213574f, 0.0030733826f, 1.0f - 0.014024006f, 1.0f - 0.0058065723f}},
  };
  for (const Case& c : cases) {
    const auto u = clouds::uniform(true, 0.7f, c.t);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(u[0][k], c.drift[k], 1e-6f) << c.t << " " << k;
  }
  // However far the time, the drifts stay in 0..1.
  for (const double t : {1e6, -1e6, 12345.678}) {
    const auto u = clouds::uniform(true, 0.7f, t);
    for (const float d : u[0]) {
      EXPECT_GE(d, 0.0f) << t;
      EXPECT_LT(d, 1.0f) << t;
    }
  }
}

TEST(Cascades, NearMapSnapsToTexelsAndLooksAheadOfTheFocus) {
  const std::array<float, 3> sun{0.3f, 0.8f, 0.52f};
  const std::array<float, 4> north{0, 0, 0, 1};  // looking along -z
  const Mat4 a = cascades::near_cascade(at({10.0f, 2.0f, 20.0f}, north), sun, 2048);
  const Mat4 b = cascades::near_cascade(at({10.02f, 2.0f, 20.0f}, north), sun, 2048);  // under half a texel
  EXPECT_EQ(a, b);
  const Mat4 c = cascades::near_cascade(at({10.2f, 2.0f, 20.0f}, north), sun, 2048);
  EXPECT_NE(a, c);
  // Looking straight down: the centre sits 8 m towards -z of the focus, in the map's middle.
  const float s = std::sqrt(0.5f);
  const Mat4 down = cascades::near_cascade(at({0, 0, 0}, {-s, 0, 0, s}), sun, 2048);
  const float x = down[0] * 0 + down[4] * 0 + down[8] * -8.0f + down[12];
  const float y = down[1] * 0 + down[5] * 0 + down[9] * -8.0f + down[13];
  EXPECT_NEAR(x, 0.0f, 2e-3f);  // within a texel of the snap
  EXPECT_NEAR(y, 0.0f, 2e-3f);
}

TEST(Events, FeetGlideUnderTwoMetresAndTheLiveOnesComeFirst) {
  events::Ticks t;
  t.feet_prev[0] = {0, 0, 1, 1};
  t.feet[0] = {1, 0, 1, 1};  // moved 1 m: halfway
  t.feet_prev[1] = {0, 0, 1, 1};
  t.feet[1] = {5, 0, 2, 1};  // set down 5 m away: as it is now
  t.feet[3] = {7, 7, 1, 0.5f};  // after an empty slot
  t.fronts = {{{0, 0, 0, 0}, {3, 4, 2.5f, 9}}};
  t.bodies_prev[0] = {10, 10, 2, 6};
  t.bodies[0] = {11, 10, 2, 8};
  t.bodies[1] = {1, 2, 0.5f, 1};
  t.scorch[19] = {5, 6, 2, 1};
  t.ripples[9] = {1, 1, 3, 1};
  events::Block b = initial_events();
  events::fill(b, t, 0.5f);
  using V = events::Vec4;
  struct Case {
    std::size_t offset;
    V want;
  };
  const Case cases[] = {
      {events::kPush, {0.5f, 0, 1, 1}},
      {events::kPush + 16, {5, 0, 2, 1}},
      {events::kPush + 32, {7, 7, 1, 0.5f}},
      {events::kPush + 48, {0, 0, 0, 0}},
      {events::kFronts, {3, 4, 2.5f, 9}},
      {events::kFronts + 16, {0, 0, 0, 0}},
      {events::kBodies, {10.5f, 10, 2, 7}},
      {events::kBodies + 16, {1, 2, 0.5f, 1}},
      {events::kScorch + 16 * 19, {5, 6, 2, 1}},
      {events::kRipples + 16 * 9, {1, 1, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(events::at(b, c.offset), c.want) << "offset " << c.offset;
}

TEST(Events, BurnsOutOfReachOfTheViewAreCut) {
  events::Block b = initial_events();
  events::Ticks t;
  t.scorch[0] = {0, -50, 2, 1};   // ahead
  t.scorch[1] = {0, 50, 2, 1};    // behind
  t.scorch[2] = {0, -20, 2, 0};   // spent
  t.scorch[3] = {0, 1.2f, 1, 1};  // behind the eye but within reach 1.4
  t.scorch[4] = {0, 1.2f, 1, 1};
  events::fill(b, t, 1.0f);
  // One plane facing -z through the origin.
  const frame::Plane ahead{0, 0, -1, 0};
  events::Block lake = b;
  events::cut_burns(b, std::span(&ahead, 1), -10, 50, false);
  EXPECT_EQ(events::at(b, events::kWarm)[3], 3.0f);
  EXPECT_EQ(events::at(b, events::kScorch), (events::Vec4{0, -50, 2, 1}));
  EXPECT_EQ(events::at(b, events::kScorch + 16), (events::Vec4{0, 1.2f, 1, 1}));
  EXPECT_EQ(events::at(b, events::kScorch + 48), (events::Vec4{0, 0, 1, 0}));
  // Without planes every live burn stays.
  events::cut_burns(lake, {}, -10, 50, true);
  EXPECT_EQ(events::at(lake, events::kWarm)[3], 4.0f);
}

TEST(Cascades, MapSizeFollowsTheLookWithinTheScenesSize) {
  struct Case {
    std::uint32_t look;
    bool compare;
    std::uint32_t w, h, want;
  };
  const Case cases[] = {
      {4096, true, 320, 240, 1024},   {4096, true, 1920, 1080, 4096}, {3000, true, 1920, 1080, 4096},
      {100, true, 1920, 1080, 512},   {2048, true, 160, 90, 1024},    {2048, true, 700, 300, 2048},
      {8192, true, 8192, 8192, 4096}, {4096, false, 1920, 1080, 4},   {0, true, 0, 0, 512},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cascades::map_size(c.look, c.compare, c.w, c.h), c.want) << c.look << " at " << c.w << "x" << c.h;
}

}  // namespace
}  // namespace kor::render
