// A pipeline the frame builds for itself that fails is built once more, then left out for good:
// the map's own ground pipeline and the grass pipelines of a lazily built set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render_env.h"

namespace kor::render {
namespace {

// The log lines from `from` on that name a pipeline build.
std::vector<std::string> pipeline_lines(std::size_t from) {
  std::vector<std::string> out;
  const auto lines = test::KeptLog::get().lines();
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].message.starts_with("pipeline Ground(0") || lines[i].message.starts_with("pipeline Grass"))
      out.push_back(std::string(log::level_name(lines[i].level)) + " " + lines[i].message.substr(0, 40));
  return out;
}

TEST(PipelineRetry, AFailedPipelineIsBuiltOnceMoreThenLeftOut) {
  ShaderLibrary library = ShaderLibrary::make();
  for (auto& [name, source] : library.modules) {
    // The valley's own ground cannot compile (a constant divides by its map id, 0); the general
    // one of the set can. The grass never can.
    if (name == "terrain.wgsl") source += "\nconst MAP_GUARD: f32 = 1.0 / MAP_ONLY;\n";
    if (name == "grass.wgsl") source += "\nconst GRASS_GUARD: f32 = 1.0 / 0.0;\n";
  }
  setenv("KOR_LAZY_PIPELINES", "1", 1);
  const Terrain terrain = Terrain::make(Map::Valley);
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {},
                                Caps{}, library);
  unsetenv("KOR_LAZY_PIPELINES");
  ASSERT_TRUE(r.lazy());
  r.film = false;
  const test::Output out = test::make_output(96, 54);
  Look look = Look::for_quality(Look{}, 3);
  look.grass_mode = 0;
  std::vector<std::vector<std::string>> frames;
  for (int f = 0; f < 3; ++f) {
    const std::size_t from = test::KeptLog::get().lines().size();
    (void)test::draw(r, out, look, "pipeline_retry");
    frames.push_back(pipeline_lines(from));
  }
  const auto has = [](const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
  };
  EXPECT_TRUE(has(frames[0], "WARN pipeline Ground(0, 1, 0): ")) << ::testing::PrintToString(frames[0]);
  EXPECT_TRUE(has(frames[0], "WARN pipeline Grass: ")) << ::testing::PrintToString(frames[0]);
  EXPECT_TRUE(has(frames[1], "ERROR pipeline Ground(0, 1, 0), built again: ")) << ::testing::PrintToString(frames[1]);
  EXPECT_TRUE(has(frames[1], "ERROR pipeline Grass, built again: ")) << ::testing::PrintToString(frames[1]);
  EXPECT_TRUE(frames[2].empty()) << "left out, not built again: " << ::testing::PrintToString(frames[2]);
  ASSERT_TRUE(r.pipeline_error());
  EXPECT_TRUE(r.pipeline_error()->starts_with("pipeline ")) << *r.pipeline_error();
}

}  // namespace
}  // namespace kor::render
