// The volumetric smoke: its input step on the CPU, and the field on the software adapter through
// the frame, fed by dark puffs and left to fade once they stop.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "render/air/gpu_air.h"
#include "render/air/gpu_smoke.h"
#include "render_env.h"
#include "sim/fx/fx.h"
#include "sim/weather/air.h"

namespace kor::render {
namespace {

ParticleInstance puff(float x, float y, float z, float seed, float heat = 0.0f) {
  ParticleInstance p{};
  p.color[0] = p.color[1] = p.color[2] = 0.12f;
  p.alpha = 0.8f;
  p.heat = heat;
  p.seed = seed;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  p.size = 8.0f;
  return p;
}

constexpr std::array<float, 3> kNorth{0.0f, 0.0f, -1.0f};

TEST(SmokeInput, TheBoxFollowsTheViewInSnappedSteps) {
  struct Case {
    const char* what;
    std::array<float, 3> eye, focus;
    std::array<float, 3> corner;  // after the first update
  };
  // Focus at the origin looking north: the box's centre is 22 m ahead, drawn back to a far eye.
  const Case cases[] = {
      {"eye near", {0, 10, 0}, {0, 12, 0}, {-64, 0, -86}},
      {"eye 60 m behind the centre: 12 m back", {0, 10, 38}, {0, 12, 0}, {-64, 0, -74}},
      {"eye 148 m behind the centre: capped at a half, 74 m", {0, 10, 126}, {0, 12, 0}, {-64, 0, -12}},
      {"odd corners snap to 2 m", {0.9f, 10, 0}, {0.9f, 13.1f, 0}, {-64, 2, -86}},
  };
  for (const Case& c : cases) {
    smoke::Input in;
    in.update({}, 1.0f, 0.0f, c.eye, c.focus, kNorth, {});
    EXPECT_EQ(in.corner, c.corner) << c.what;
    EXPECT_EQ(in.params.origin[3], 0.0f) << c.what;
  }
  // Moves within 8 m horizontally and 6 m vertically keep the box; beyond, it moves.
  struct Move {
    std::array<float, 3> focus;
    bool moved_x, moved_y;
  };
  const Move moves[] = {{{7.9f, 0, 0}, false, false}, {{8.1f, 0, 0}, true, false},
                        {{0, 6.0f, 0}, false, false}, {{0, 6.1f, 0}, false, true}};
  for (const Move& m : moves) {
    smoke::Input in;
    in.update({}, 1.0f, 0.0f, {0, 10, 0}, {0, 0, 0}, kNorth, {});
    in.valid = true;
    in.reset = false;
    const std::array<float, 3> before = in.corner;
    in.update({}, 1.02f, 0.0f, {m.focus[0], 10, 0}, m.focus, kNorth, {});
    EXPECT_EQ(in.corner[0] != before[0], m.moved_x) << m.focus[0] << "," << m.focus[1];
    EXPECT_EQ(in.corner[1] != before[1], m.moved_y) << m.focus[0] << "," << m.focus[1];
    EXPECT_EQ(in.params.origin[3], 1.0f);
  }
}

TEST(SmokeInput, PuffsAreTakenFedForHalfASecondAndFadeBackOutside) {
  smoke::Input in;
  const std::array<float, 3> eye{0, 10, 0}, focus{0, 12, 0};  // inner box x, z in [-54, 54] / [-76, 32]
  std::vector<ParticleInstance> list = {puff(0, 5, -20, 1.0f), puff(0, 5, -20, -2.0f), puff(0, 5, -20, 3.0f, 0.215f),
                                        puff(200, 5, -20, 4.0f)};
  list[0].color[0] = list[0].color[1] = list[0].color[2] = 0.9f;  // light and cool: never taken
  list[0].seed = 5.0f;
  in.update(list, 1.0f, 0.0f, eye, focus, kNorth, {});
  // First update: dt is 0, so the eligible puffs are taken but nothing is fed.
  EXPECT_EQ(in.taken.size(), 1u);
  EXPECT_TRUE(in.splats.empty());
  ASSERT_EQ(in.outside.size(), 3u);  // the light one, the negative seed and the far one
  ASSERT_EQ(in.fire.size(), 1u);
  EXPECT_FLOAT_EQ(in.fire[0].alpha, 0.4f);  // heat 0.215: half its alpha
  in.update(list, 1.1f, 0.0f, eye, focus, kNorth, {});
  ASSERT_EQ(in.splats.size(), 1u);
  EXPECT_FLOAT_EQ(in.splats[0].radius, 3.2f);
  EXPECT_NEAR(in.splats[0].feed, 2.0f * -std::log(0.2f) / (1.12f * 3.2f), 1e-5f);
  EXPECT_EQ(in.tiles.back(), in.refs.size());
  EXPECT_FALSE(in.refs.empty());
  in.update(list, 1.5f, 0.0f, eye, focus, kNorth, {});
  EXPECT_TRUE(in.splats.empty()) << "fed only in the first half second";
  // Taken, then 5 m beyond the inner box's side: drawn again at half its alpha.
  list[2].position[0] = 59.0f;
  in.update(list, 1.52f, 0.0f, eye, focus, kNorth, {});
  ASSERT_EQ(in.outside.size(), 4u);
  EXPECT_FLOAT_EQ(in.outside[2].alpha, 0.4f);
  // A jump of half a second forgets the field; 0.49 s does not.
  in.update(list, 2.01f, 0.0f, eye, focus, kNorth, {});
  EXPECT_FLOAT_EQ(in.dt, 0.49f);
  in.valid = true;
  in.reset = false;
  in.update(list, 2.51f, 0.0f, eye, focus, kNorth, {});
  EXPECT_EQ(in.dt, 0.0f);
  EXPECT_TRUE(in.reset);
}

// Seeds pick a puff's look and repeat: a new puff sharing an older one's seed is its own puff,
// taken and fed on its own clock.
TEST(SmokeInput, PuffsSharingASeedAreTakenEachOnItsOwn) {
  smoke::Input in;
  const std::array<float, 3> eye{0, 10, 0}, focus{0, 12, 0};
  std::vector<ParticleInstance> list = {puff(0, 5, -20, 3.0f)};
  in.update(list, 1.0f, 0.0f, eye, focus, kNorth, {});
  in.update(list, 1.1f, 0.0f, eye, focus, kNorth, {});
  ASSERT_EQ(in.splats.size(), 1u);
  in.update(list, 1.5f, 0.0f, eye, focus, kNorth, {});
  EXPECT_TRUE(in.splats.empty());
  // A second puff of seed 3 comes, then a third; each is fed for its own half second.
  list.push_back(puff(20, 5, -20, 3.0f));
  in.update(list, 1.62f, 0.0f, eye, focus, kNorth, {});
  EXPECT_EQ(in.taken.size(), 2u);
  ASSERT_EQ(in.splats.size(), 1u);
  EXPECT_EQ(in.splats[0].centre[0], 20.0f) << "the new puff is fed, the old one is not";
  list.push_back(puff(40, 5, -20, 3.0f));
  in.update(list, 1.9f, 0.0f, eye, focus, kNorth, {});
  ASSERT_EQ(in.splats.size(), 2u);
  EXPECT_EQ(in.splats[0].centre[0], 20.0f);
  EXPECT_EQ(in.splats[1].centre[0], 40.0f);
  in.update(list, 2.2f, 0.0f, eye, focus, kNorth, {});
  ASSERT_EQ(in.splats.size(), 1u);
  EXPECT_EQ(in.splats[0].centre[0], 40.0f);
  // The oldest leaves the list; the others keep their clocks.
  list.erase(list.begin());
  in.update(list, 2.3f, 0.0f, eye, focus, kNorth, {});
  ASSERT_EQ(in.taken.size(), 2u);
  ASSERT_EQ(in.splats.size(), 1u);
  EXPECT_EQ(in.splats[0].centre[0], 40.0f);
}

TEST(SmokeInput, TheSplatListStopsAt2048) {
  smoke::Input in;
  std::vector<ParticleInstance> list;
  for (int k = 0; k < 2049; ++k) list.push_back(puff(static_cast<float>(k % 40), 5, -20, static_cast<float>(k)));
  in.update(list, 1.0f, 0.0f, {0, 10, 0}, {0, 12, 0}, kNorth, {});
  in.update(list, 1.02f, 0.0f, {0, 10, 0}, {0, 12, 0}, kNorth, {});
  EXPECT_EQ(in.taken.size(), 2049u);
  EXPECT_EQ(in.splats.size(), 2048u);
  EXPECT_LE(in.refs.size(), smoke::kMaxRefs);
}

TEST(SmokeInput, FlatForward) {
  EXPECT_EQ(smoke::flat_forward({0, 0, 0, 1}), (std::array<float, 3>{0.0f, 0.0f, -1.0f}));
  // Looking straight down has no horizontal part.
  const float h = std::sqrt(0.5f);
  EXPECT_EQ(smoke::flat_forward({-h, 0, 0, h}), (std::array<float, 3>{0.0f, 0.0f, -1.0f}));
  const std::array<float, 3> west = smoke::flat_forward({0, h, 0, h});  // turned left a quarter
  EXPECT_NEAR(west[0], -1.0f, 1e-6f);
  EXPECT_NEAR(west[2], 0.0f, 1e-6f);
}

// The density volume's red channel, summed.
double density_sum(const GpuSmoke& s, const smoke::Grid& grid) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const auto n = grid.density();
  const std::uint32_t row = gpu::padded_row(n[0] * 8);
  const std::uint64_t bytes = std::uint64_t{row} * n[1] * n[2];
  gpu::Buffer staging =
      gpu.buffer("smoke sum", gpu::abi::buffer_usage::kCopyDst | gpu::abi::buffer_usage::kMapRead, bytes);
  gpu::CommandEncoder enc = gpu.encoder("smoke sum");
  gpu::abi::TexelCopyTextureInfo src{};
  src.texture = s.density();
  gpu::abi::TexelCopyBufferInfo dst{};
  dst.buffer = staging.get();
  dst.layout.bytes_per_row = row;
  dst.layout.rows_per_image = n[1];
  const gpu::abi::Extent3D size{n[0], n[1], n[2]};
  gpu::api().command_encoder_copy_texture_to_buffer(enc.get(), &src, &dst, &size);
  gpu.submit(std::move(enc));
  auto data = gpu.read_buffer(staging.get(), 0, bytes);
  if (!data) {
    ADD_FAILURE() << data.error().message;
    return 0.0;
  }
  double sum = 0.0;
  for (std::uint32_t r = 0; r < n[1] * n[2]; ++r)
    for (std::uint32_t x = 0; x < n[0]; ++x) {
      std::uint16_t h = 0;
      std::memcpy(&h, data->data() + std::size_t{r} * row + x * 8, 2);
      const float v = air_field::half_to_float(h);
      EXPECT_TRUE(std::isfinite(v));
      sum += v;
    }
  return sum;
}

TEST(GpuSmoke, FedPuffsFillTheFieldWhichFadesOnceTheyStop) {
  Renderer r = test::make_renderer(Map::Valley);
  const smoke::Grid grid{4.0f, 8.0f};
  r.smoke_grid = grid;
  const test::Output out = test::make_output(160, 90);
  Look look = Look::for_quality(Look{}, 3);
  look.gpu_smoke = true;
  look.debug_skip = 1 | 2 | 4 | 8 | 16 | 64;  // the smoke alone over the fog
  Camera cam = test::looking_at({0, 12, 40}, {0, 6, 0}, 160.0f / 90.0f);
  std::vector<ParticleInstance> puffs;
  for (int k = 0; k < 24; ++k)
    puffs.push_back(puff(static_cast<float>(k % 6) - 2.5f, 3.0f + static_cast<float>(k / 6), 0.0f,
                         static_cast<float>(k) + 0.5f, 0.3f));
  FrameScene scene;
  std::vector<double> sums;
  for (int f = 0; f < 24; ++f) {
    cam.time = 1.0f + static_cast<float>(f) / 60.0f;
    scene.billows = f < 12 ? std::span<const ParticleInstance>(puffs) : std::span<const ParticleInstance>{};
    test::draw(r, out, look, f == 11 ? "smoke_fed" : "smoke_frame", cam, scene);
    ASSERT_FALSE(r.build_error().has_value()) << *r.build_error();
    ASSERT_TRUE(r.march_ready());
    if (f == 11 || f == 17 || f == 23) sums.push_back(density_sum(*r.gpu_smoke(), grid));
  }
  const std::vector<PassRecord>& passes = r.passes();
  const auto has = [&](const char* label) {
    return std::any_of(passes.begin(), passes.end(), [&](const PassRecord& p) { return p.label == label; });
  };
  EXPECT_TRUE(has("smoke march"));
  EXPECT_TRUE(has("scene, smoke"));
  ASSERT_EQ(sums.size(), 3u);
  EXPECT_GT(sums[0], 1.0);
  EXPECT_LT(sums[1], sums[0]);
  EXPECT_LT(sums[2], sums[1]);
  EXPECT_GT(sums[2], 0.0);
  // Switched off, the layer stays and forgets its field.
  look.gpu_smoke = false;
  test::draw(r, out, look, "smoke_off", cam, scene);
  ASSERT_NE(r.gpu_smoke(), nullptr);
  EXPECT_TRUE(r.gpu_smoke()->input().reset);
  EXPECT_FALSE(r.march_ready());
}

TEST(GpuSmoke, TheMechBodiesOfTheFramesEventsPushTheSmoke) {
  Renderer r = test::make_renderer(Map::Valley);
  r.smoke_grid = smoke::Grid{4.0f, 8.0f};
  const test::Output out = test::make_output(64, 36);
  Look look = Look::for_quality(Look{}, 3);
  look.gpu_smoke = true;
  look.debug_skip = 1 | 2 | 4 | 8 | 16 | 64;
  fx::Fx fx;
  fx.bodies[0] = {5.0f, -3.0f, 2.5f, 6.0f};
  fx.bodies[1] = {0.5f, 0.2f, 0.8f, 1.0f};
  fx.bodies_prev = fx.bodies;
  r.set_events(fx, air::Air{}, 1.0f);
  test::draw(r, out, look, "smoke_bodies", test::looking_at({0, 12, 40}, {0, 6, 0}, 64.0f / 36.0f));
  ASSERT_TRUE(r.march_ready());
  const smoke::Params& p = r.gpu_smoke()->input().params;
  EXPECT_EQ(std::vector<float>(p.bodies[0], p.bodies[0] + 4), std::vector<float>({5.0f, -3.0f, 2.5f, 6.0f}));
  EXPECT_EQ(std::vector<float>(p.bodies[1], p.bodies[1] + 4), std::vector<float>({0.5f, 0.2f, 0.8f, 1.0f}));
  EXPECT_EQ(p.bodies[3][3], 0.0f) << "the second body is absent";
}

// A device error while the smoke layer is made, outside the shaders the layer checks itself, is
// the frame's to catch: the frame goes on without smoke, the layer is tried once more on the next
// frame, and after a second failure it is left out.
TEST(GpuSmoke, ADeviceErrorWhileTheLayerIsMadeIsCaughtAndTriedOnceMore) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  r.smoke_grid = smoke::Grid{0.05f, 8.0f};  // density volumes wider than any device allows
  const test::Output out = test::make_output(64, 36);
  Look look = Look::for_quality(Look{}, 3);
  look.gpu_smoke = true;
  look.debug_skip = 4 | 16;
  const auto smoke_lines = [](std::size_t from, log::Level level) {
    const auto lines = test::KeptLog::get().lines();
    std::vector<std::string> out;
    for (std::size_t k = from; k < lines.size(); ++k)
      if (lines[k].level == level && lines[k].message.starts_with("pipeline Smoke")) out.push_back(lines[k].message);
    return out;
  };
  struct Step {
    std::size_t warnings, errors;
    bool given_up;
  };
  const Step steps[] = {{1, 0, false}, {0, 1, true}, {0, 0, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(&s - steps);
    const std::size_t from = test::KeptLog::get().lines().size();
    const gpu::Image image = test::draw(r, out, look, "smoke_refused");
    EXPECT_FALSE(image.rgba.empty());
    EXPECT_EQ(r.gpu_smoke(), nullptr);
    EXPECT_FALSE(r.march_ready());
    const std::vector<std::string> warned = smoke_lines(from, log::Level::Warn);
    EXPECT_EQ(warned.size(), s.warnings);
    for (const std::string& w : warned) EXPECT_TRUE(w.ends_with(": built again")) << w;
    EXPECT_EQ(smoke_lines(from, log::Level::Error).size(), s.errors);
    EXPECT_EQ(r.pipeline_error().has_value(), s.given_up);
  }
  ASSERT_TRUE(r.build_error().has_value());
  EXPECT_NE(r.build_error()->find("validation"), std::string::npos) << *r.build_error();
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
