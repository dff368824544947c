#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "render/air/gpu_air.h"
#include "render/render_env.h"
#include "sim/combat/weapons.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/runlog.h"
#include "sim/core/world.h"
#include "sim/fixtures/recorded_run.h"
#include "sim/fixtures/world_cache.h"

namespace kor::render {
namespace {

air::AirFrame record(double t, float dt = 1.0f / 60.0f) {
  air::AirFrame f;
  f.time = t;
  f.dt = dt;
  return f;
}

TEST(AirPlan, AdvancesEachRecordOnceUpToTheDrawnInstant) {
  struct Case {
    std::string name;
    std::vector<double> ends;  // record end times, 1/60 s steps
    double air_time;
    bool mid;
    double target;
    std::vector<float> dts;
    std::size_t completed;
    bool mid_after;
  };
  const double s = 1.0 / 60.0;
  const std::vector<Case> cases = {
      {"one whole step", {s}, 0.0, false, s, {float(s)}, 1, false},
      {"two steps, the second half done", {s, 2 * s}, 0.0, false, 1.5 * s, {float(s), float(0.5 * s)}, 1, true},
      {"the rest of a part-done step", {s}, 0.5 * s, true, s, {float(0.5 * s)}, 1, false},
      {"nothing new for a part-done step", {s}, 0.5 * s, true, 0.4 * s, {}, 0, true},
      {"a target before the step's start runs dt 0", {2 * s}, 0.0, false, 0.5 * s, {0.0f}, 0, true},
  };
  for (const Case& c : cases) {
    std::deque<air::AirFrame> q;
    for (double t : c.ends) q.push_back(record(t));
    double air_time = c.air_time;
    bool mid = c.mid;
    const air_field::Plan p = air_field::plan(q, c.target, air_time, mid);
    ASSERT_EQ(p.advances.size(), c.dts.size()) << c.name;
    for (std::size_t i = 0; i < c.dts.size(); ++i) EXPECT_NEAR(p.advances[i].dt, c.dts[i], 1e-6f) << c.name << " " << i;
    EXPECT_EQ(p.completed, c.completed) << c.name;
    EXPECT_EQ(mid, c.mid_after) << c.name;
  }
}

TEST(AirPlan, SevenQueuedRecordsMergeTheFrontTwo) {
  std::deque<air::AirFrame> q;
  for (int k = 0; k < 7; ++k) q.push_back(record((k + 1) / 60.0));
  q[0].window_shift = {2, -1};
  q[0].reset = 1;
  q[0].ops = {{1, 2, 3, 1.0f, 0, 0, 0, 4.0f}, {5, 6, 7, 0.0f, 1, 1, 2, 0}};
  q[1].window_shift = {1, 1};
  q[1].ops = {{9, 9, 9, 0.0f, 0, 0, 1, 0}};
  bool mid = false;
  air_field::merge_overflow(q, mid);
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].window_shift, (std::array<std::int32_t, 2>{3, 0}));
  EXPECT_EQ(q[0].reset, 1);
  ASSERT_EQ(q[0].ops.size(), 2u);  // its own, then only the dropped record's blast front
  EXPECT_EQ(q[0].ops[1].kind, 1.0f);
  EXPECT_EQ(q[0].ops[1].s, 4.0f);
}

// Shifts at the ends of the range, as a camera at infinity gives them, saturate when merged.
TEST(AirPlan, MergedShiftsSaturate) {
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min(), kHigh = std::numeric_limits<std::int32_t>::max();
  std::deque<air::AirFrame> q;
  for (int k = 0; k < 7; ++k) q.push_back(record((k + 1) / 60.0));
  q[0].window_shift = {kLow, kHigh};
  q[1].window_shift = {kLow, kHigh};
  bool mid = false;
  air_field::merge_overflow(q, mid);
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].window_shift, (std::array<std::int32_t, 2>{kLow, kHigh}));
}

TEST(AirPlan, SubstepsAndHalves) {
  EXPECT_EQ(air_field::substeps(1.0f / 60.0f), 8.0f);
  EXPECT_EQ(air_field::substeps(0.0f), 1.0f);
  struct Case {
    std::uint16_t bits;
    float value;
  };
  for (const Case& c : std::vector<Case>{{0x3c00, 1.0f}, {0xc000, -2.0f}, {0x0001, 5.9604645e-8f}, {0x7bff, 65504.0f},
                                         {0x3555, 0.33325195f}, {0x8000, -0.0f}})
    EXPECT_EQ(air_field::half_to_float(c.bits), c.value) << c.bits;
  EXPECT_TRUE(std::isinf(air_field::half_to_float(0x7c00)));
  EXPECT_TRUE(std::isnan(air_field::half_to_float(0x7e00)));
  EXPECT_NE(air_field::prefix().find("const N: i32 = 192;\nconst DX: f32 = 1.25;"), std::string::npos);
}

// Ticks of a world with the GPU air stepped after each, as the app's frames do.
struct AirRun {
  World world = built(Map::Valley);
  Renderer renderer = test::make_renderer(Map::Valley);
  TickInput input;

  AirRun() { input.cam_target = Vec3{24.0f, 0.0f, 58.0f}; }
  void frame() {
    replay::apply_and_step(input, world);
    renderer.step_air(world.air, 1.0f / 60.0f);
  }
};

TEST(GpuAir, ABlastReadsBackAsFiniteWindPointingOutward) {
  AirRun run;
  ASSERT_NE(run.renderer.gpu_air(), nullptr);
  const glm::vec2 blast{24.0f, 58.0f};
  for (int f = 0; f < 120; ++f) {
    if (f == 117) weapons::explode(run.world, {blast.x, run.world.terrain.height(blast.x, blast.y) + 1.0f, blast.y}, 1.0f, {});
    run.frame();
  }
  const air::Air& a = run.world.air;
  ASSERT_NE(a.grid, nullptr);
  ASSERT_EQ(a.grid->size() * 2, 18432u);
  for (const glm::vec2& v : *a.grid) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  EXPECT_GT(run.renderer.gpu_air()->readbacks(), 100u);
  // Round the blast the wind, less the mean wind, points away from it: the front's rings.
  float best = 0.0f, total = 0.0f;
  for (float r = 4.0f; r <= 40.0f; r += 2.0f) {
    float ring = 0.0f;
    for (int k = 0; k < 16; ++k) {
      const float ang = static_cast<float>(k) * 0.3926991f;
      const glm::vec2 d{std::cos(ang), std::sin(ang)};
      const glm::vec2 p = blast + r * d;
      ring += glm::dot(air::wind_at(a, p.x, p.y) - a.base_wind, d) / 16.0f;
    }
    best = std::max(best, ring);
    total += ring;
  }
  EXPECT_GT(best, 5.0f);
  EXPECT_GT(total, 5.0f);
}

// The field's module is assembled from the renderer's library like every other: its includes are
// expanded. One that cannot be assembled leaves the field out, says why, and the wind stays the
// mean wind.
TEST(GpuAir, TheRenderersAirModuleIsAssembledFromItsLibrary) {
  const ShaderLibrary full = ShaderLibrary::make();
  const std::string body = *full.find("air.wgsl");
  struct Case {
    const char* name;
    std::string air;  // the library's air.wgsl
    bool field;
    const char* said;  // the error logged, or none
  };
  const Case cases[] = {
      {"as built in", body, true, nullptr},
      {"through an include", "#include \"air_body.wgsl\"\n", true, nullptr},
      {"including what is not there", "#include \"air_gone.wgsl\"\n" + body, false,
       "air: shader not found: air_gone.wgsl; the wind stays the mean wind"},
  };
  const Terrain terrain = Terrain::make(Map::Valley);
  setenv("KOR_LAZY_PIPELINES", "1", 1);  // the air alone is under test
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShaderLibrary library = full;
    for (auto& [name, source] : library.modules)
      if (name == "air.wgsl") source = c.air;
    library.modules.emplace_back("air_body.wgsl", body);
    const std::size_t from = test::KeptLog::get().lines().size();
    Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {},
                                  Caps{}, library);
    EXPECT_EQ(r.gpu_air() != nullptr, c.field);
    const auto lines = test::KeptLog::get().lines();
    std::vector<std::string> errors;
    for (std::size_t k = from; k < lines.size(); ++k)
      if (lines[k].level == log::Level::Error) errors.push_back(lines[k].message);
    if (c.said == nullptr) {
      EXPECT_TRUE(errors.empty()) << errors.front();
      continue;
    }
    EXPECT_EQ(errors, std::vector<std::string>{c.said});
    air::Air state;
    state.base_wind = {3.0f, -4.0f};
    ASSERT_TRUE(state.set_grid({0.0f, 0.0f}, std::vector<glm::vec2>(96 * 96, glm::vec2{9.0f, 9.0f})));
    r.step_air(state, 1.0f / 60.0f);
    EXPECT_EQ(state.grid, nullptr) << "no read-back but the mean wind's";
    EXPECT_EQ(air::wind_at(state, 10.0f, 10.0f), state.base_wind);
  }
  unsetenv("KOR_LAZY_PIPELINES");
}

// With the field's commands held for the next frame's step, a frame's read-back copy is not
// mapped by the call after that frame's submit, for its commands are not on the queue yet; the
// next step submits them and maps it, and the read-backs reach the air state. Without holding,
// the step maps its own copy and the call after the submit finds nothing left.
TEST(GpuAir, AHeldStepsReadBackIsMappedOnceItsCommandsAreSubmitted) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  AirRun run;
  run.renderer.film = false;
  ASSERT_NE(run.renderer.gpu_air(), nullptr);
  const GpuAir& field = *run.renderer.gpu_air();
  const test::Output out = test::make_output(64, 36);
  Look look = Look::for_quality(Look{}, 1);
  look.debug_skip = 4 | 16;  // the ground and the instances left out: the air is under test
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "submitted at once");
    run.renderer.defer_air = held;
    const std::uint64_t before = field.readbacks();
    int stepped = 0;
    for (int f = 0; f < 40 && field.readbacks() < before + 3; ++f) {
      run.frame();
      test::draw(run.renderer, out, look, "air_held");
      run.renderer.after_submit();
      if (field.queued() == 0 && !field.started()) continue;
      ++stepped;
      EXPECT_EQ(field.copy_pending(), held) << "frame " << f;
    }
    EXPECT_GT(stepped, 0);
    EXPECT_GE(field.readbacks(), before + 3);
    EXPECT_NE(run.world.air.grid, nullptr);
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render

namespace kor::render {
namespace {

// The run is recorded while the GPU air drives the live wind; its playback, with the GPU writing
// its own read-backs into the replaying world or not at all, meets every checkpoint.
TEST(GpuAir, APlaybackOfARunRecordedWithGpuWindsMatchesItsCheckpoints) {
  RunSetup setup;
  setup.seed = 5;
  World start = built(Map::Valley);
  RunLog::apply_setup(setup, start);
  Renderer renderer = test::make_renderer(Map::Valley);
  World live = start;
  Recorder r;
  r.log = RunLog::create(setup);
  while (r.tick < 121) {  // the checkpoint of tick 120 is the last
    TickInput in = kor::test::varied(static_cast<int>(r.tick));
    if (r.tick == 10) weapons::explode(live, {30.0f, live.terrain.height(30.0f, 60.0f) + 1.0f, 60.0f}, 1.0f, {});
    kor::test::recorded_tick(r, live, in);
    renderer.step_air(live.air, 1.0f / 60.0f);
  }
  ASSERT_NE(live.air.grid, nullptr);  // the live wind was the GPU's
  EXPECT_FALSE(r.winds.empty());
  const RunLog& log = *r.log;
  ASSERT_EQ(log.checks.size(), 3u);  // ticks 0, 60, 120
  for (bool gpu_writes : {false, true}) {
    Result<Playback> p = Playback::of(log);
    ASSERT_TRUE(p) << p.error().message;
    World w = start;
    w.camera_target = live.camera_target;
    for (;;) {
      const std::optional<TickInput> in = playback::next_input(*p, w);
      if (!in) break;
      if (p->position == 11) weapons::explode(w, {30.0f, w.terrain.height(30.0f, 60.0f) + 1.0f, 60.0f}, 1.0f, {});
      replay::apply_and_step(*in, w);
      if (gpu_writes) renderer.step_air(w.air, 1.0f / 60.0f);
    }
    EXPECT_EQ(p->diverged, 0u) << gpu_writes << " at " << p->diverged_at;
    EXPECT_EQ(world::state_hash(w), world::state_hash(live)) << gpu_writes;
  }
}

}  // namespace
}  // namespace kor::render
