/*
 * Builds whole pipeline sets and single shader modules on a real device and checks that failures
 * come back as results. The set tests make layouts, hand them with a shader library and a request
 * to build_set_scoped, and then look at the pipelines or at the error text. They also compare the
 * device's count of uncaptured errors before and after, since a scoped build must keep its errors
 * to itself. The last test assembles the modules' text directly and compiles it without building
 * pipelines.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "render/air/gpu_air.h"
#include "render/air/gpu_smoke.h"
#include "render/pipelines.h"
#include "render_env.h"

namespace kor::render {
namespace {

// Every pipeline of a set with its label.
std::vector<std::pair<std::string, gpu::abi::RenderPipeline>> all(const PipelineSet& set) {
  // Ground entries vary in number with the request, so they are labelled from their keys, while
  // the fixed members come from the table below. A pipeline missing from that table goes
  // unchecked. The grass pipelines are left out because they are optional; the test checks them by
  // presence instead.
  std::vector<std::pair<std::string, gpu::abi::RenderPipeline>> out;
  for (const GroundEntry& g : set.ground_list)
    out.emplace_back(fmt::format("terrain ({}, {}, {})", g.key.map, g.key.variant, g.key.flag), g.pipeline->get());
  const std::pair<const char*, const gpu::RenderPipeline*> named[] = {
      {"terrain shadow", &set.terrain_shadow}, {"water", &set.water},
      {"mesh", &set.mesh},                     {"mesh glass", &set.mesh_glass},
      {"vegetation", &set.veg},                {"mesh shadow", &set.mesh_shadow},
      {"foliage", &set.foliage},               {"foliage shadow", &set.foliage_shadow},
      {"mesh torn", &set.mesh_torn},           {"torn shadow", &set.torn_shadow},
      {"fs_billow", &set.billow},              {"smoke depth", &set.smoke_depth},
      {"fs_glow", &set.glow},                  {"fs_billow, puffs", &set.billow_puffs},
      {"fs_glow_top", &set.glow_top},          {"puff depth", &set.puffs_depth},
      {"puffs laid over", &set.puffs_over},    {"fs_prefilter", &set.bloom_prefilter},
      {"fs_down", &set.bloom_down},            {"fs_up", &set.bloom_up},
      {"fs", &set.post_full},                  {"fs_plain", &set.post_plain},
  };
  for (const auto& [label, p] : named) out.emplace_back(label, p->get());
  return out;
}

TEST(Pipelines, EverySetBuildsWithoutDeviceErrors) {
  const gpu::Gpu& gpu = test::shared_gpu();
  // The device is shared with other tests, so the count is compared with its value at the start
  // and not with zero.
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  const ShaderLibrary library = ShaderLibrary::make();
  struct Case {
    const char* name;
    bool compare;
    SetRequest request;
    std::vector<GroundKey> ground;
    bool shared_flat;
  };
  const auto fmt = gpu::abi::TextureFormat::RGBA8Unorm;
  // A request gives format, samples, lite, lazy and whether the light ground is wanted. A ground
  // key of map -1 is the general one, for any map. The lite case asks for the light ground too,
  // yet its list has no key ending in 1, and its two entries share one pipeline.
  const Case cases[] = {
      {"built ahead", true, {fmt, 1, false, false, true}, {{-1, 0, 0}, {-1, 1, 0}, {-1, 1, 1}}, false},
      {"lite asks for light ground", true, {fmt, 1, true, false, true}, {{-1, 0, 0}, {-1, 1, 0}}, true},
      {"lazy", true, {fmt, 1, false, true, false}, {}, false},
      {"no comparison samplers", false, {gpu::abi::TextureFormat::BGRA8Unorm, 1, false, false, false},
       {{-1, 0, 0}, {-1, 1, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layouts layouts = make_layouts(gpu, Caps{true, c.compare, true});
    ShaderLibrary lib = library;
    // The shader text has to agree with the layouts made above: a comparison sampler in one and a
    // plain sampler in the other would fail validation.
    lib.compare = c.compare;
    auto set = build_set_scoped(gpu, layouts, lib, c.request);
    ASSERT_TRUE(set) << set.error().message;
    for (const auto& [label, pipeline] : all(*set)) EXPECT_NE(pipeline, nullptr) << label;
    // Stops here on a wrong length, so that the loop below cannot index past the end of the list.
    ASSERT_EQ(set->ground_list.size(), c.ground.size());
    for (std::size_t i = 0; i < c.ground.size(); ++i) EXPECT_EQ(set->ground_list[i].key, c.ground[i]);
    if (c.ground.size() >= 2) {
      // Compares identity, not content: equal means that both keys hold the very same pipeline.
      // The lazy case has no ground entries and skips this.
      EXPECT_EQ(set->ground_list[0].pipeline == set->ground_list[1].pipeline, c.shared_flat);
    }
    // A whole set holds the three grass pipelines; a lazy one, and a lite one (whose look draws
    // no grass), leave them to first need.
    const bool grass = !c.request.lazy && !c.request.lite;
    EXPECT_EQ(set->grass_set.cull.has_value(), grass);
    EXPECT_EQ(set->grass_set.draw.has_value(), grass);
    EXPECT_EQ(set->grass_set.shells.has_value(), grass);
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

TEST(Pipelines, DeviceErrorFailsTheScopedBuild) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  const Layouts layouts = make_layouts(gpu, Caps{});
  // A post step into a depth format is refused by the device, not by the assembly.
  auto set = build_set_scoped(gpu, layouts, ShaderLibrary::make(),
                              {gpu::abi::TextureFormat::Depth32Float, 1, false, true, false});
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().message.find("validation"), std::string::npos) << set.error().message;
  // The second failure comes earlier, while the text is put together: without world.wgsl there is
  // nothing to hand to the device, and the error names the absent module.
  ShaderLibrary broken = ShaderLibrary::make();
  std::erase_if(broken.modules, [](const auto& m) { return m.first == "world.wgsl"; });
  auto missing = build_set_scoped(gpu, layouts, broken, {gpu::abi::TextureFormat::RGBA8Unorm, 1, false, true, false});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "shader not found: world.wgsl");
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render

namespace kor::render {
namespace {

TEST(Pipelines, EveryModuleCompilesOnTheDevice) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const ShaderLibrary library = ShaderLibrary::make();
  // The modules handed to the device; the rest only exist inside them.
  const std::string top[] = {"air.wgsl",       "bloom.wgsl",      "grass.wgsl",      "grass_cull.wgsl",
                             "grass_shell.wgsl", "mesh.wgsl",     "particles.wgsl",  "post.wgsl",
                             "puffs.wgsl",     "skin.wgsl",       "smoke_comp.wgsl", "smoke_dens.wgsl",
                             "smoke_fwd.wgsl", "smoke_march.wgsl", "terrain.wgsl",   "water.wgsl"};
  for (bool lite : {false, true})
    for (const std::string& name : top) {
      SCOPED_TRACE(name + (lite ? ", lite" : ""));
      // The full variant is assembled for the general map, -1, and the lite one for map 3, so both
      // kinds of map value get compiled, though not in every pairing with lite.
      auto text = shaders::module(library, name, lite, lite ? 3 : -1, false);
      // Without text there is nothing to patch or compile, so this ends the whole test. A module
      // that the device refuses below only records a failure, and the loop goes on to the next
      // name.
      ASSERT_TRUE(text) << text.error().message;
      // The smoke's own set-up names the scene depth's type; the compatibility level reads depth
      // as unfilterable floats.
      for (std::size_t at; (at = text->find("SCENE_DEPTH")) != std::string::npos;)
        text->replace(at, 11, "texture_2d<f32>");
      // The air's constants come from its own set-up.
      if (name == "air.wgsl") *text = air_field::prefix() + *text;
      // So do the smoke's grid constants.
      if (name.starts_with("smoke_")) *text = smoke::prefix() + *text;
      auto module = gpu.shader(name, *text);
      EXPECT_TRUE(module) << module.error().message;
    }
}

}  // namespace
}  // namespace kor::render
