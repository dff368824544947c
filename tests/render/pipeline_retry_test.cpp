// A pipeline the frame builds for itself that fails is built once more, then left out for good:
// the map's own ground pipeline and the grass pipelines of a lazily built set, and a whole set
// for another combination. A map's own ground built alone that fails is not tried alone again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render_env.h"
#include "support/wait.h"

namespace kor::render {
namespace {

// The log lines from `from` on that start with one of `starts`, as "LEVEL message".
std::vector<std::string> lines_from(std::size_t from, std::initializer_list<std::string_view> starts) {
  std::vector<std::string> out;
  const auto lines = test::KeptLog::get().lines();
  for (std::size_t i = from; i < lines.size(); ++i)
    for (const std::string_view start : starts)
      if (lines[i].message.starts_with(start)) {
        out.push_back(std::string(log::level_name(lines[i].level)) + " " + lines[i].message.substr(0, 40));
        break;
      }
  return out;
}

// The log lines from `from` on that name a pipeline build.
std::vector<std::string> pipeline_lines(std::size_t from) { return lines_from(from, {"pipeline Ground(0", "pipeline Grass"}); }

bool said(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

const Camera kRetryCam = test::looking_at({0, 80, 160}, {0, 0, 0}, 96.0f / 54.0f);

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
  EXPECT_TRUE(said(frames[0], "WARN pipeline Ground(0, 1, 0): ")) << ::testing::PrintToString(frames[0]);
  EXPECT_TRUE(said(frames[0], "WARN pipeline Grass: ")) << ::testing::PrintToString(frames[0]);
  EXPECT_TRUE(said(frames[1], "ERROR pipeline Ground(0, 1, 0), built again: ")) << ::testing::PrintToString(frames[1]);
  EXPECT_TRUE(said(frames[1], "ERROR pipeline Grass, built again: ")) << ::testing::PrintToString(frames[1]);
  EXPECT_TRUE(frames[2].empty()) << "left out, not built again: " << ::testing::PrintToString(frames[2]);
  ASSERT_TRUE(r.pipeline_error());
  EXPECT_TRUE(r.pipeline_error()->starts_with("pipeline ")) << *r.pipeline_error();
}

TEST(PipelineRetry, ASetThatCannotBeMadeIsTriedOnceMoreAndTheSetInPlaceDraws) {
  ShaderLibrary library = ShaderLibrary::make();
  // The meshes' module compiles for the full set and never for the lite one.
  for (auto& [name, source] : library.modules)
    if (name == "mesh.wgsl") source += "\nconst LITE_GUARD: f32 = 1.0 / select(1.0, 0.0, LITE);\n";
  const Terrain terrain = Terrain::make(Map::Valley);
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {},
                                Caps{}, library);
  ASSERT_FALSE(r.lite());
  r.film = false;
  const test::Output out = test::make_output(96, 54);
  Look look = Look::for_quality(Look{}, 3);
  look.lite = true;
  std::vector<std::vector<std::string>> frames;
  for (int f = 0; f < 4; ++f) {
    const std::size_t from = test::KeptLog::get().lines().size();
    const gpu::Image image = test::draw(r, out, look, "set_retry", kRetryCam);
    frames.push_back(lines_from(from, {"pipeline All"}));
    ASSERT_FALSE(image.rgba.empty()) << f;
    EXPECT_FALSE(r.lite()) << "drawn with the set in place, frame " << f;
  }
  EXPECT_TRUE(said(frames[0], "WARN pipeline All: ")) << ::testing::PrintToString(frames[0]);
  EXPECT_TRUE(said(frames[1], "ERROR pipeline All, built again: ")) << ::testing::PrintToString(frames[1]);
  EXPECT_TRUE(frames[2].empty()) << "not built again: " << ::testing::PrintToString(frames[2]);
  EXPECT_TRUE(frames[3].empty()) << ::testing::PrintToString(frames[3]);
  ASSERT_TRUE(r.pipeline_error());
  EXPECT_FALSE(r.scene_rows().empty()) << "the ground is still drawn";
}

TEST(PipelineRetry, AMapsOwnGroundThatFailsAloneIsNotTriedAloneAgain) {
  ShaderLibrary library = ShaderLibrary::make();
  // The valley's own ground cannot compile (a constant divides by its map id, 0); the general
  // one of the set can.
  for (auto& [name, source] : library.modules)
    if (name == "terrain.wgsl") source += "\nconst MAP_GUARD: f32 = 1.0 / MAP_ONLY;\n";
  const Terrain terrain = Terrain::make(Map::Valley);
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {},
                                Caps{}, library);
  ASSERT_FALSE(r.lazy());
  r.film = false;
  const test::Output out = test::make_output(96, 54);
  const Look look = Look::for_quality(Look{}, 3);
  const std::size_t from = test::KeptLog::get().lines().size();
  r.prepare_scene(0, look);
  const auto told = [&] { return said(lines_from(from, {"ground for "}), "WARN ground for Valley alone: "); };
  // The build alone runs on a worker: frames are drawn until it has failed.
  ASSERT_TRUE(kor::test::eventually(
      [&] {
        (void)test::draw(r, out, look, "alone_failed", kRetryCam);
        return told();
      },
      kor::test::kHang, std::chrono::milliseconds(50)))
      << ::testing::PrintToString(lines_from(from, {"ground "}));
  for (int f = 0; f < 3; ++f) (void)test::draw(r, out, look, "alone_failed", kRetryCam);
  const std::vector<std::string> lines = lines_from(from, {"ground for ", "pipeline Ground("});
  EXPECT_EQ(lines.size(), 1u) << "warned once, built alone no more: " << ::testing::PrintToString(lines);
  EXPECT_FALSE(r.pipeline_error()) << *r.pipeline_error();
  EXPECT_FALSE(r.scene_rows().empty()) << "the general ground is drawn in its place";
}

}  // namespace
}  // namespace kor::render
