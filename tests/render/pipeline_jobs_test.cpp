// Pipelines built ahead and on first draw: a set built ahead is swapped in and drawn with, the
// map's own ground pipeline replaces the general one, and lazy renderers build per map on the frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/pipeline_jobs.h"
#include "render_env.h"

namespace kor::render {
namespace {

std::size_t count_lines(std::size_t from, std::string_view text) {
  const auto lines = test::KeptLog::get().lines();
  std::size_t n = 0;
  for (std::size_t k = from; k < lines.size(); ++k) n += lines[k].message == text ? 1 : 0;
  return n;
}

bool has_key(const Renderer& r, GroundKey key) {
  for (const GroundEntry& e : r.set().ground_list)
    if (e.key == key) return true;
  return false;
}

const Camera kCam = test::looking_at({0, 80, 160}, {0, 0, 0}, 160.0f / 90.0f);

TEST(PipelinesAhead, ASetBuiltAheadIsSwappedInAndDrawnWith) {
  Renderer r = test::make_renderer(Map::Valley);
  const test::Output out = test::make_output(160, 90);
  const std::size_t from = test::KeptLog::get().lines().size();
  EXPECT_TRUE(r.pipelines_ready(1, false)) << "the current combination";
  r.build_ahead(1, false);
  EXPECT_EQ(count_lines(from, "pipelines for msaa 1, lite false: built ahead"), 0u);
  r.build_ahead(1, true);
  r.build_ahead(1, true);
  EXPECT_EQ(count_lines(from, "pipelines for msaa 1, lite true: built ahead"), 1u) << "one job a combination";
  if (r.drawn_samples(4) == 4) {
    EXPECT_FALSE(r.pipelines_ready(4, true)) << "four samples were not asked for";
  }
  ASSERT_TRUE(test::shared_gpu().wait([&] { return r.pipelines_ready(3, true); }, "the set built ahead"));

  Look look = Look::for_quality(Look{}, 3);
  look.lite = true;
  const gpu::Image image = test::draw(r, out, look, "ahead_lite", kCam);
  EXPECT_EQ(count_lines(from, "pipelines for msaa 1, lite true: swapped in, built ahead"), 1u);
  EXPECT_TRUE(r.lite());
  EXPECT_TRUE(r.set().lite);
  EXPECT_FALSE(r.build_error().has_value());
  // The swapped-in set drew the ground.
  std::uint32_t scene_draws = 0;
  for (const PassRecord& p : r.passes())
    if (p.label == "scene") scene_draws = p.draws;
  EXPECT_GT(scene_draws, 0u);
  EXPECT_FALSE(r.scene_rows().empty());
  ASSERT_FALSE(image.rgba.empty());

  // Dropped: the next switch builds on the frame, without a swap message.
  r.build_ahead(1, false);
  r.drop_built_ahead();
  EXPECT_EQ(count_lines(from, "pipelines built ahead: dropped"), 1u);
  look.lite = false;
  test::draw(r, out, look, "ahead_full", kCam);
  EXPECT_FALSE(r.lite());
  EXPECT_EQ(count_lines(from, "pipelines for msaa 1, lite false: swapped in, built ahead"), 0u);
}

TEST(PipelinesAhead, TheMapsOwnGroundPipelineIsBuiltAloneAndDrawn) {
  struct Case {
    Map map;
    bool lazy;
    GroundKey own;       // present after the frames
    GroundKey general;   // drawn until the own one is ready
    bool general_there;  // the general key is in the set
  };
  const Case cases[] = {
      {Map::Valley, false, {0, 0, 0}, {-1, 0, 0}, true},
      {Map::Desert, false, {1, 1, 0}, {-1, 1, 0}, true},
      {Map::Desert, true, {1, 1, 0}, {-1, 1, 0}, false},
  };
  const test::Output out = test::make_output(160, 90);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(map_key(c.map)) + (c.lazy ? ", lazy" : ""));
    if (c.lazy) setenv("KOR_LAZY_PIPELINES", "1", 1);
    Renderer r = test::make_renderer(c.map);
    unsetenv("KOR_LAZY_PIPELINES");
    ASSERT_EQ(r.lazy(), c.lazy);
    if (c.lazy) {
      r.build_ahead(4, true);
      EXPECT_TRUE(r.pipelines_ready(4, true)) << "lazy renderers build nothing ahead";
    }
    const Look look = Look::for_quality(Look{}, 3);
    const std::uint8_t id = static_cast<std::uint8_t>(c.map);
    r.prepare_scene(id, look);
    for (int f = 0; f < 2; ++f) test::draw(r, out, look, "ground_alone", kCam);
    EXPECT_TRUE(has_key(r, c.own));
    EXPECT_EQ(has_key(r, c.general), c.general_there);
    EXPECT_FALSE(r.scene_rows().empty());
    EXPECT_FALSE(r.build_error().has_value());
  }
}

// A ground job builds with its own owners of the layouts it was handed, so the caller's may go
// before the build runs; the build's own scopes take what the device refuses, and a shader that
// cannot be assembled comes back as its text.
TEST(GroundJob, TheWorkerBuildsOnTheLayoutsItWasHanded) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  const ShaderLibrary library = ShaderLibrary::make();
  {
    jobs::WorkerGate gate;
    Layouts layouts = make_layouts(gpu, Caps{});
    const std::size_t from = test::KeptLog::get().lines().size();
    std::optional<GroundJob> job = GroundJob::start(gpu, layouts, library, 1, false, {3, 1, 0}, gate);
    ASSERT_TRUE(job.has_value());
    layouts = Layouts{};
    Result<gpu::RenderPipeline> built = job->receiver.wait();
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_TRUE(static_cast<bool>(*built));
    const auto lines = test::KeptLog::get().lines();
    std::size_t said = 0;
    for (std::size_t k = from; k < lines.size(); ++k)
      said += lines[k].message.starts_with("ground (3, 1, false) for msaa 1, lite false: built ahead in ") ? 1 : 0;
    EXPECT_EQ(said, 1u);
  }

  ShaderLibrary without = library;
  std::erase_if(without.modules, [](const auto& m) { return m.first == "terrain.wgsl"; });
  struct Case {
    const char* name;
    const ShaderLibrary* library;
    std::uint32_t samples;
    bool lite;
    GroundKey key;
    const char* error;  // part of the failure text; none: built
  };
  const Case cases[] = {
      {"the general light ground", &library, 1, false, {-1, 1, 1}, nullptr},
      {"a map's own lite ground", &library, 1, true, {5, 1, 0}, nullptr},
      {"a sample count the device refuses", &library, 3, false, {-1, 1, 1}, "validation"},
      {"no terrain shader", &without, 1, false, {-1, 1, 1}, "shader not found: terrain.wgsl"},
  };
  const Layouts layouts = make_layouts(gpu, Caps{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<gpu::RenderPipeline> built = GroundJob::run(gpu, layouts, *c.library, c.samples, c.lite, c.key);
    if (c.error == nullptr) {
      ASSERT_TRUE(built) << built.error().message;
      EXPECT_TRUE(static_cast<bool>(*built));
    } else {
      ASSERT_FALSE(built);
      EXPECT_NE(built.error().message.find(c.error), std::string::npos) << built.error().message;
    }
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

// The pipeline cache's data comes once after construction, then only after pipelines were added,
// by the renderer or by anything else the device compiled; without a cache it never comes.
TEST(PipelinesAhead, TheCacheDataIsTakenOnceForEachRoundOfNewPipelines) {
  // Lazy, so that no worker adds pipelines behind the test's back.
  setenv("KOR_LAZY_PIPELINES", "1", 1);
  const Terrain terrain = Terrain::make(Map::Desert);
  const std::shared_ptr<PipelineCacheData> cache(std::shared_ptr<void>{}, &test::blob_cache());
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {},
                                Caps{}, std::nullopt, cache);
  Renderer bare = test::make_renderer(Map::Desert);
  unsetenv("KOR_LAZY_PIPELINES");
  ASSERT_TRUE(r.lazy());
  // The pipelines the first renderer builds below are in the device's cache already, so that
  // only the renderer's own note tells of them.
  const Look look = Look::for_quality(Look{}, 3);
  bare.prepare_scene(static_cast<std::uint8_t>(Map::Desert), look);

  const std::optional<std::vector<std::uint8_t>> first = r.take_cache_data();
  ASSERT_TRUE(first.has_value()) << "after construction";
  EXPECT_EQ(*first, test::blob_cache().data());
  EXPECT_FALSE(r.take_cache_data().has_value()) << "nothing added since";

  // A lazy renderer builds the map's ground on first need.
  r.prepare_scene(static_cast<std::uint8_t>(Map::Desert), look);
  EXPECT_TRUE(has_key(r, {1, 1, 0}));
  EXPECT_TRUE(r.take_cache_data().has_value()) << "a ground pipeline was added";
  EXPECT_FALSE(r.take_cache_data().has_value());

  // A pipeline made outside the renderer that the device stored.
  const gpu::Gpu& gpu = test::shared_gpu();
  auto module = gpu.shader("probe", "@compute @workgroup_size(1) fn cache_probe() {}");
  ASSERT_TRUE(module) << module.error().message;
  auto pipeline = gpu.compute_pipeline("probe", nullptr, module->get(), "cache_probe");
  ASSERT_TRUE(pipeline);
  gpu.poll();
  EXPECT_TRUE(r.take_cache_data().has_value()) << "the device stored a pipeline";
  EXPECT_FALSE(r.take_cache_data().has_value());

  for (int k = 0; k < 2; ++k) EXPECT_FALSE(bare.take_cache_data().has_value()) << "no cache";
}

}  // namespace
}  // namespace kor::render
