// The ground's marks on the device: the storm band, the quicksand flats and the furrow lookup
// against worked values, a furrow torn in the World changing the ground where it lies, and a
// warm mark showing on the port's thermal view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/ground/events.h"
#include "render/ground/marks.h"
#include "render/shaders.h"
#include "probe.h"
#include "render_env.h"
#include "sim/combat/weapons.h"
#include "sim/common/noise.h"
#include "sim/core/world.h"
#include "sim/fx/fx.h"
#include "sim/weather/storm_view.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;

// Runs `body` once per input point with the renderer's world bindings at group 0 and the
// points (binding 0) and results (binding 1) at group 1.
std::vector<float> world_probe(const Renderer& r, const std::string& body, const std::vector<float>& points) {
  const ShaderLibrary lib = ShaderLibrary::make();
  test::Probe probe;
  probe.label = "world probe";
  probe.outer_layout = r.scene_layout();
  probe.outer_group = r.scene_group();
  std::string& src = probe.source;
  src = "const LITE: bool = false;\nconst MAP_ONLY: f32 = -1.0;\nconst LIGHT_GROUND: bool = false;\n";
  for (const char* m : {"globals.wgsl", "noise.wgsl", "world.wgsl"}) src += *shaders::preprocess(lib, m) + "\n";
  src += "@group(1) @binding(0) var<storage, read> inp: array<vec4f>;\n";
  src += "@group(1) @binding(1) var<storage, read_write> outp: array<vec4f>;\n";
  src += "@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {\n";
  src += "  let i = id.x;\n  if (i >= arrayLength(&outp)) { return; }\n  let p = inp[i].xy;\n" + body + "}\n";
  const std::size_t n = points.size() / 2;
  std::vector<float> in(n * 4, 0.0f);
  for (std::size_t k = 0; k < n; ++k) {
    in[4 * k] = points[2 * k];
    in[4 * k + 1] = points[2 * k + 1];
  }
  return test::run_probe(probe, in, n);
}

using test::looking;

// Mean absolute difference of the colour channels over a centred box of the given share.
double centre_diff(const gpu::Image& a, const gpu::Image& b, double share) {
  const std::uint32_t x0 = static_cast<std::uint32_t>(a.width * (0.5 - share / 2)),
                      x1 = static_cast<std::uint32_t>(a.width * (0.5 + share / 2));
  const std::uint32_t y0 = static_cast<std::uint32_t>(a.height * (0.5 - share / 2)),
                      y1 = static_cast<std::uint32_t>(a.height * (0.5 + share / 2));
  double s = 0.0;
  std::size_t n = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c, ++n) {
        const std::size_t k = (std::size_t{y} * a.width + x) * 4 + c;
        s += std::abs(int(a.rgba[k]) - int(b.rgba[k]));
      }
  return n ? s / static_cast<double>(n) : 0.0;
}

TEST(GroundMarks, StormQuicksandAndFurrowsMatchTheirWorkedValues) {
  auto made = World::create(Map::Valley, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  Renderer r = Renderer::create(test::shared_gpu(), abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  r.film = false;
  // Two furrows near the focus: earth from (0, 0) to (10, 0), a heap from (0, 20) to (10, 20).
  fx::extend_trail(world.fx, 0, 0.0f, 0.0f, 10.0f, 0.0f, 2.0f, 0.3f, 0.0f, 0);
  fx::extend_trail(world.fx, 0, 0.0f, 20.0f, 10.0f, 20.0f, 2.0f, 0.3f, 0.0f, 3);
  ASSERT_EQ(world.fx.gouges.size(), 2u);
  r.set_events(world.fx, world.air, 1.0f);
  const test::Output out = test::make_output(32, 18);
  test::draw(r, out, Look::for_quality(Look{}, 3), "marks_probe", looking({5, 60, 10}, {5, 0, 10}, 32, 18));
  const events::Vec4 origin = events::at(r.events_drawn(), events::kGouge);
  EXPECT_EQ(origin[2], 4.0f);
  EXPECT_EQ(origin[3], 2.0f) << "both pieces in the table";

  // The probe's own globals: a storm along +x with its front at 100 m and back at 40 m, ramps of
  // 28 m; one quicksand flat at (10, 20) of radius 8; the clock at 1 s.
  Globals g = r.last_globals();
  g.params = {1.0f, 0.0f, 1.0f, 0.0f};
  g.storm = {1.0f, 0.0f, 100.0f, 40.0f};
  g.storm2 = {0.004f, 0.0002f, 28.0f, 0.0f};
  g.quick = {};
  g.quick[0] = {10.0f, 20.0f, 8.0f, 0.0f};
  g.film = {0.0f, 0.0f, 0.0f, 0.0f};
  test::shared_gpu().write_buffer(r.globals_buffer(), 0, std::as_bytes(std::span(&g, 1)));

  struct Case {
    float x, z;
    float quick, slope;  // slope: the swell's length; -1 not checked
    float torn, lip;     // -1: not checked
  };
  // The band along the wind: in from the front's ramp, out again past the back's.
  const auto band = [](float u) {
    return std::clamp((100.0f - u) / 28.0f, 0.0f, 1.0f) - std::clamp((40.0f - u) / 28.0f, 0.0f, 1.0f);
  };
  const float swell = 1.9f * 0.03f * std::cos(1.9f * 4.0f - 0.35f);
  const float rim = [] {
    const float t = (7.0f - 8.0f) / (5.6f - 8.0f);
    return t * t * (3.0f - 2.0f * t);
  }();
  const Case cases[] = {
      {120.0f, 0.0f, 0.0f, 0.0f, -1, -1},             // ahead of the front
      {90.0f, 0.0f, 0.0f, 0.0f, -1, -1},              // in the front's ramp
      {50.0f, 0.0f, 0.0f, 0.0f, -1, -1},              // inside the band
      {20.0f, 0.0f, 0.0f, 0.0f, -1, -1},              // the back's ramp
      {10.0f, 20.0f, 1.0f, 0.0f, -1, -1},             // the flat's centre
      {14.0f, 20.0f, 1.0f, std::abs(swell), -1, -1},  // inside the flat
      {17.0f, 20.0f, rim, -1.0f, -1, -1},             // its rim
      {19.6f, 20.0f, 0.0f, 0.0f, -1, -1},             // past it
      {5.0f, 0.0f, -1.0f, -1.0f, 1.0f, 0.0f},         // in the earth furrow
      {5.0f, 6.0f, -1.0f, -1.0f, 0.0f, 0.0f},         // beside it
      {5.0f, 20.0f, -1.0f, -1.0f, 0.0f, 1.0f},        // on the heap
      {30.0f, 30.0f, -1.0f, -1.0f, 0.0f, 0.0f},       // an empty cell
      {80.0f, 80.0f, -1.0f, -1.0f, 0.0f, 0.0f},       // past the grid
  };
  std::vector<float> points;
  for (const Case& c : cases) points.insert(points.end(), {c.x, c.z});
  const std::vector<float> res = world_probe(
      r,
      "  let q = quick_at(p);\n  let gg = gouge_at(p);\n"
      "  outp[i] = vec4f(storm_at(p), q.x, length(q.yz), gg.torn);\n"
      "  if (p.x < 20.0 && p.y > 19.0) { outp[i].w = 10.0 + gg.lip; }\n",
      points);
  ASSERT_EQ(res.size(), std::size(cases) * 4);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.z << ")");
    const float* v = &res[4 * k];
    EXPECT_NEAR(v[0], band(c.x), 1e-4f);
    if (c.quick >= 0.0f) {
      EXPECT_NEAR(v[1], c.quick, 1e-4f);
    }
    if (c.slope >= 0.0f) {
      EXPECT_NEAR(v[2], c.slope, 1e-4f);
    }
    if (c.torn >= 0.0f) {
      const bool heap = v[3] >= 10.0f;
      EXPECT_NEAR(heap ? v[3] - 10.0f : v[3], heap ? c.lip : c.torn, 1e-4f);
    }
  }

  // A blast front set off at 0.9 s with power 1, read one fixed step behind the clock at 1 s:
  // it has passed 20 m out and not yet reached 50 m; a front older than 1.2 s is spent.
  g.params[0] = 1.0f + 1.0f / 60.0f;
  test::shared_gpu().write_buffer(r.globals_buffer(), 0, std::as_bytes(std::span(&g, 1)));
  for (const float at : {0.9f, -0.3f}) {
    SCOPED_TRACE(at);
    events::Block block = r.events_drawn();
    events::put(block, events::kFronts, {0.0f, 0.0f, at, 1.0f});
    test::shared_gpu().write_buffer(r.events_buffer(), 0, block);
    const std::vector<float> bf =
        world_probe(r, "  outp[i] = vec4f(blast_fronts(p), 0.0);\n", {20.0f, 0.0f, 0.0f, -20.0f, 50.0f, 0.0f});
    ASSERT_EQ(bf.size(), 12u);
    const bool live = at > 0.0f;
    EXPECT_NEAR(bf[0], live ? 0.5306f : 0.0f, 2e-3f);
    EXPECT_NEAR(bf[2], live ? 0.3869f : 0.0f, 2e-3f);
    EXPECT_NEAR(bf[5], live ? -0.5306f : 0.0f, 2e-3f) << "pushed outward";
    EXPECT_EQ(bf[8], 0.0f);
    EXPECT_EQ(bf[10], 0.0f);
  }

  // An ash cloud of radius 20 m at (0, 50, 0), half thick, seen straight through from 100 m:
  // the chord's integral of 1 - r^2 over the flattened sphere is 2/15, then billowed; a line
  // beside the cloud sees none of it, and a thick cloud caps at 1.7.
  g.params[0] = 0.0f;
  g.cam_pos = {0.0f, 50.0f, -100.0f, g.cam_pos[3]};
  g.ash = {};
  g.ash[0] = {0.0f, 50.0f, 0.0f, 20.0f};
  for (const float th : {0.5f, 4.0f}) {
    SCOPED_TRACE(th);
    g.ash_d = {th, 0.0f, 0.0f, 0.0f};
    test::shared_gpu().write_buffer(r.globals_buffer(), 0, std::as_bytes(std::span(&g, 1)));
    const std::vector<float> ash =
        world_probe(r, "  outp[i] = vec4f(ash_tau(vec3f(p.x, 50.0, p.y)), 0.0, 0.0, 0.0);\n", {0.0f, 100.0f, 100.0f, 100.0f});
    ASSERT_EQ(ash.size(), 8u);
    const float billow = 0.65f + 0.7f * static_cast<float>(noise::value2d(0.0, 0.0));
    EXPECT_NEAR(ash[0], std::min(th * 0.075f * 200.0f * (2.0f / 15.0f) * billow, 1.7f), 1e-3f);
    EXPECT_EQ(ash[4], 0.0f);
  }

  // Without a storm the band is empty; a furrow torn two minutes ago has faded.
  g.storm2[0] = 0.0f;
  g.params[0] = 121.0f;
  test::shared_gpu().write_buffer(r.globals_buffer(), 0, std::as_bytes(std::span(&g, 1)));
  const std::vector<float> calm =
      world_probe(r, "  outp[i] = vec4f(storm_at(p), storm_tau(vec3f(p.x, 1.0, p.y)), gouge_at(p).torn, 0.0);\n",
                  {50.0f, 0.0f, 5.0f, 0.0f});
  ASSERT_EQ(calm.size(), 8u);
  EXPECT_EQ(calm[0], 0.0f);
  EXPECT_EQ(calm[1], 0.0f);
  EXPECT_EQ(calm[6], 0.0f);
}

TEST(GroundMarks, AFurrowInTheWorldDarkensTheGroundWhereItLies) {
  auto made = World::create(Map::Valley, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  const float x = 62.5f, z = 100.0f;
  auto [r, out, look, down, y] = test::down_view(world.terrain, x, z, 14.0f, 1.0f);
  for (std::uint32_t mode : {3u, 1u}) {  // bare soil, and the meadow the furrow clears
    SCOPED_TRACE(mode);
    look.grass_mode = mode;
    r.set_events(world.fx, world.air, 1.0f);
    const gpu::Image before = test::draw(r, out, look, "furrow_before_" + std::to_string(mode), down);
    EXPECT_EQ(events::at(r.events_drawn(), events::kGouge)[3], 0.0f) << "no furrows, no grid";
    World torn = world;
    fx::extend_trail(torn.fx, 0, x - 3.0f, z, x + 3.0f, z, 1.6f, 0.25f, 0.5f, 0);
    r.set_events(torn.fx, torn.air, 1.0f);
    const gpu::Image after = test::draw(r, out, look, "furrow_after_" + std::to_string(mode), down);
    EXPECT_EQ(events::at(r.events_drawn(), events::kGouge)[3], 1.0f);
    EXPECT_GT(centre_diff(before, after, 0.1), 4.0) << "the furrow shows at its place";
    // The furrow, some 6 m by 2 m of a 29 m by 16 m view, changes little beyond its place.
    EXPECT_GT(centre_diff(before, after, 0.1), 3.0 * centre_diff(before, after, 1.0));
  }
}

TEST(GroundMarks, AWarmMarkShowsOnThePortsThermalViewUnlessItsBitIsSet) {
  auto made = World::create(Map::Port, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  const float x = 0.0f, z = -150.0f;
  auto [r, out, look, down, y] = test::down_view(world.terrain, x, z, 20.0f, 1.0f);
  Look off = look;
  off.debug_skip = 16384u << 10;
  World warm = world;
  ASSERT_NE(warm.fx.warm_on, 0);
  fx::add_smoke_source(warm.fx, {x, y, z}, 3.0f, 1.0f, 10.0f, 0.0f);
  ASSERT_EQ(warm.fx.warm.size(), 1u);

  r.set_events(world.fx, world.air, 1.0f);
  const gpu::Image cold = test::draw(r, out, look, "warm_cold", down);
  const gpu::Image cold_off = test::draw(r, out, off, "warm_cold_off", down);
  r.set_events(warm.fx, warm.air, 1.0f);
  const gpu::Image hot = test::draw(r, out, look, "warm_hot", down);
  const events::Vec4 origin = events::at(r.events_drawn(), events::kWarm);
  EXPECT_EQ(origin[2], 8.0f);
  EXPECT_LE(origin[0], x);
  EXPECT_GT(origin[0] + 128.0f, x);
  const gpu::Image hot_off = test::draw(r, out, off, "warm_hot_off", down);
  EXPECT_GT(centre_diff(cold, hot, 0.1), 4.0) << "the mark glows in the thermal view";
  EXPECT_LT(centre_diff(cold_off, hot_off, 1.0), 0.05) << "the debug bit hides it";
  EXPECT_EQ(r.marks().warm_clear, false);
  // Once the mark is gone the rows are cleared once and then left alone.
  r.set_events(world.fx, world.air, 1.0f);
  const gpu::Image again = test::draw(r, out, look, "warm_gone", down);
  EXPECT_TRUE(r.marks().warm_clear);
  EXPECT_LT(centre_diff(cold, again, 1.0), 0.05);
}

TEST(GroundMarks, ABlastLaysTheGrassOutwardRoundItsBurn) {
  auto made = World::create(Map::Valley, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  Renderer r = Renderer::create(test::shared_gpu(), abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  const float x = 62.5f, z = 100.0f;
  const float y = world.terrain.height(x, z);
  weapons::explode(world, {x, y + 0.5f, z}, 4.0f, {});
  r.upload_world(world.terrain);
  const test::Output out = test::make_output(32, 18);
  test::draw(r, out, Look::for_quality(Look{}, 3), "laid", looking({x, y + 40.0f, z + 0.1f}, {x, y, z}, 32, 18));
  // Points east and west of the blast, then one far away.
  std::vector<float> points;
  for (int k = 1; k <= 12; ++k) points.insert(points.end(), {x + 0.75f * k, z, x - 0.75f * k, z});
  points.insert(points.end(), {x + 80.0f, z});
  const std::vector<float> ld = world_probe(r, "  outp[i] = vec4f(laid_at(p), 0.0);\n", points);
  ASSERT_EQ(ld.size(), points.size() * 2);
  int laid = 0, pointed = 0;
  for (std::size_t k = 0; k + 1 < points.size() / 2; ++k) {
    const float* v = &ld[4 * k];
    if (v[0] <= 0.0f) continue;
    ++laid;
    const float side = k % 2 == 0 ? 1.0f : -1.0f;  // east, west
    if (std::abs(v[1]) > 0.5f) {
      ++pointed;
      EXPECT_GT(v[1] * side, 0.0f) << "laid outward at point " << k;
    }
    EXPECT_LT(std::abs(v[2]), 0.5f);
  }
  EXPECT_GE(laid, 4) << "the burn's mark lays the grass near the blast";
  EXPECT_GE(pointed, 2) << "on the mark's slopes the grass has a direction";
  EXPECT_EQ(ld[ld.size() - 4], 0.0f) << "nothing laid far away";
}

TEST(GroundMarks, TheTablesWidenIntoTheLookupRows) {
  // One warm mark and one furrow piece: the slot texels carry their floats, each cell byte one channel.
  std::vector<fx::WarmMark> warm(1);
  warm[0].position = {3.0f, 1.0f, 5.0f};
  warm[0].radius = 2.0f;
  warm[0].strength = 0.5f;
  fx::WarmTable wt;
  fx::warm_marks(wt, warm, {0.0f, 0.0f, 0.0f});
  marks::WarmRows wr;
  const marks::Header wh = marks::warm_rows(wr, wt);
  EXPECT_EQ(wh, (marks::Header{-64.0f, -64.0f, 8.0f, 0.0f}));
  EXPECT_EQ(wr[0], 3.0f);
  EXPECT_EQ(wr[3], 100.5f);
  // The mark covers x 1..5, z 3..7: cell column 8, row 8 (corner -64, cells of 8 m).
  const std::size_t cell = 8 * 16 + 8;
  EXPECT_EQ(wr[(64 + 2 * cell) * 4], 1.0f);
  EXPECT_EQ(wr[(64 + 2 * cell) * 4 + 1], 0.0f);
  EXPECT_EQ(wr[(64 + 2 * (cell + 1)) * 4], 0.0f);

  std::vector<fx::GougePiece> pieces(1);
  pieces[0] = {1.0f, 2.0f, 3.0f, 2.0f, 7, 1.0f, 0.6f, 0.25f, 4.0f, 1};
  fx::GougeTable gt;
  fx::gouge_marks(gt, pieces, {0.0f, 0.0f, 0.0f});
  marks::GougeRows gr;
  const marks::Header gh = marks::gouge_rows(gr, gt);
  EXPECT_EQ(gh, (marks::Header{-48.0f, -48.0f, 4.0f, 1.0f}));
  EXPECT_EQ(gr[2], 3.0f);
  EXPECT_EQ(gr[4], 0.5f);
  EXPECT_EQ(gr[7], 1.25f);
  const std::size_t gc = 12 * 24 + 12;  // (1..3, 2) lies in the cell from (0, 0)
  EXPECT_EQ(gr[(192 + 2 * gc) * 4], 1.0f);
  EXPECT_EQ(marks::gouge_stamp(5, pieces), 5u ^ (7u << 16));
  EXPECT_EQ(marks::gouge_stamp(5, {}), 5u);
}

}  // namespace
}  // namespace kor::render

namespace kor::render {
namespace {

// Mean and spread of the luminance over the rows [y0, y1) of an image.
std::pair<double, double> rows_stats(const gpu::Image& a, std::uint32_t y0, std::uint32_t y1) {
  double s = 0.0, s2 = 0.0;
  std::size_t n = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = 0; x < a.width; ++x, ++n) {
      const std::size_t k = (std::size_t{y} * a.width + x) * 4;
      const double l = 0.3 * a.rgba[k] + 0.5 * a.rgba[k + 1] + 0.2 * a.rgba[k + 2];
      s += l;
      s2 += l * l;
    }
  const double m = s / static_cast<double>(n);
  return {m, std::sqrt(std::max(s2 / static_cast<double>(n) - m * m, 0.0))};
}

TEST(GroundStorm, TheSandstormHidesTheFarDesertInItsDust) {
  auto made = World::create(Map::Desert, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  Renderer r = test::ground_renderer(world.terrain);
  const test::Output out = test::make_output(160, 90);
  const Look look = Look::for_quality(Look{}, 3);
  // Pitched down far enough that no sky shows: the upper half is ground 150 to 500 m away.
  const glm::vec3 eye(0.0f, world.terrain.height(0.0f, 120.0f) + 60.0f, 120.0f);
  const glm::vec3 target(0.0f, world.terrain.height(0.0f, 40.0f), 40.0f);
  Camera cam = looking(eye, target, 160, 90, 5.0f);
  cam.subject = {eye.x, eye.y - 4.0f, eye.z - 8.0f, 0.0f};

  r.front = desert::storm_render_params(world, 5.0f, {eye.x, eye.y, eye.z});
  ASSERT_EQ(r.front.state, StormView::kInactive);
  const gpu::Image calm = test::draw(r, out, look, "storm_calm", cam);
  // The band over the camera: its front 150 m ahead along the storm's wind, 300 m wide.
  const float along = 0.8211092f * eye.x - 0.5707710f * eye.z;
  r.front.state = StormView::kActive;
  r.front.lead = along + 150.0f;
  r.front.trail = r.front.lead - 300.0f;
  const gpu::Image storm = test::draw(r, out, look, "storm_in", cam);
  EXPECT_GT(r.last_globals().storm2[0], 0.0f);
  // The upper half shows the far ground: inside the storm it fades into one dust colour.
  const auto far_calm = rows_stats(calm, 0, 45), far_storm = rows_stats(storm, 0, 45);
  EXPECT_LT(far_storm.second, 0.5 * far_calm.second + 0.5) << "the dust hides the far ground's detail";
  EXPECT_GT(std::abs(far_storm.first - far_calm.first), 2.0);
}

}  // namespace
}  // namespace kor::render
