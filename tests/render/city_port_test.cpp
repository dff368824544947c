// The city's facades and the port's containers on the device: the shader's livery and wall damage
// against the simulation's, a blast's hole in a wall seen through, and a reference shot of the
// container yard.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include "render/shaders.h"
#include "probe.h"
#include "render_env.h"
#include "sim/city/city.h"
#include "sim/city/walls.h"
#include "sim/combat/weapons.h"
#include "sim/core/collect_instances.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/maps/port.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
namespace buf = abi::buffer_usage;

// The text of one function of a shader module, up to its closing brace at the line's start.
std::string function_of(const std::string& module, const std::string& name) {
  const std::size_t at = module.find("fn " + name + "(");
  if (at == std::string::npos) return {};
  const std::size_t end = module.find("\n}\n", at);
  return end == std::string::npos ? std::string{} : module.substr(at, end + 3 - at);
}

// The wall table and atlas a probe reads, bound as the world's shaders declare them.
struct WallTextures {
  abi::TextureView table = nullptr, atlas = nullptr;
  abi::Sampler linear = nullptr;
};

// Runs `body` once per input vec4 (index i) and reads one vec4 back for each.
std::vector<float> run_probe(const std::string& prelude, const std::string& body, const std::vector<float>& input,
                             const WallTextures& walls = {}) {
  test::Probe probe;
  probe.label = "city probe";
  std::string& src = probe.source;
  if (walls.table) {
    src += "@group(0) @binding(2) var wall_table: texture_2d<u32>;\n";
    src += "@group(0) @binding(3) var wall_atlas: texture_2d<f32>;\n";
    src += "@group(0) @binding(4) var lin_samp: sampler;\n";
  }
  src += prelude;
  src += "@group(0) @binding(0) var<storage, read> inp: array<vec4f>;\n";
  src += "@group(0) @binding(1) var<storage, read_write> outp: array<vec4f>;\n";
  src += "@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {\n";
  src += "  let i = id.x;\n  if (i >= arrayLength(&outp)) { return; }\n" + body + "}\n";
  constexpr abi::Flags cs = abi::shader_stage::kCompute;
  if (walls.table) {
    probe.layout_extra = {gpu::layout::texture(2, cs, abi::TextureSampleType::Uint), gpu::layout::texture(3, cs),
                          gpu::layout::sampler(4, cs)};
    probe.bind_extra = {gpu::bind::texture(2, walls.table), gpu::bind::texture(3, walls.atlas),
                        gpu::bind::sampler(4, walls.linear)};
  }
  return test::run_probe(probe, input, input.size() / 4);
}

TEST(PortLivery, ShaderPicksTheSimulationsLiveryForEveryHueAndTier) {
  const auto noise = shaders::preprocess(ShaderLibrary::make(), "noise.wgsl");
  const auto port_module = shaders::preprocess(ShaderLibrary::make(), "port.wgsl");
  ASSERT_TRUE(noise && port_module);
  const std::string prelude = *noise + function_of(*port_module, "p_livery") + function_of(*port_module, "p_paint");
  // Hues as the port draws them (0 to 97) at every tier a stack has, and the tiers of torn pieces.
  std::vector<float> in;
  std::vector<std::array<float, 2>> cases;
  for (int k = 0; k < 160; ++k)
    for (const float tier : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) cases.push_back({static_cast<float>(k) * 0.6093f, tier});
  for (const auto& c : cases) in.insert(in.end(), {c[0], c[1], 0.0f, 0.0f});
  const std::vector<float> out = run_probe(prelude, "  outp[i] = vec4f(p_paint(inp[i].x, inp[i].y), 0.0);\n", in);
  ASSERT_EQ(out.size(), in.size());
  std::vector<glm::vec3> seen;
  std::size_t off = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const glm::vec3 want = port::livery(cases[k][0], static_cast<std::uint8_t>(cases[k][1]));
    const glm::vec3 got{out[4 * k], out[4 * k + 1], out[4 * k + 2]};
    if (got != want) ++off;
    if (std::find(seen.begin(), seen.end(), want) == seen.end()) seen.push_back(want);
  }
  // The device may round the hash's last bits otherwise, which moves a hue sitting on a
  // livery's edge; a wrong rule misses nearly every case.
  EXPECT_LE(off * 100, cases.size()) << off << " of " << cases.size();
  EXPECT_EQ(seen.size(), 11u);  // the cases reach every livery
}

// A camera 12 m out from the middle of a storeyed building's face, level with its second storey.
struct Facade {
  std::uint32_t building = 0;
  std::uint8_t face = 0;
  glm::vec3 point{0.0f}, normal{0.0f}, eye{0.0f};
};

std::optional<Facade> open_facade(const City& c) {
  static constexpr glm::vec3 kNormals[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  for (std::uint32_t b = 0; b < c.shapes.size(); ++b) {
    const BuildingShape& s = c.shapes[b];
    if (s.floors < 3) continue;
    for (std::uint8_t f = 0; f < 4; ++f) {
      const glm::vec3 n = kNormals[f];
      const glm::vec3 mid = (s.min + s.max) * 0.5f;
      glm::vec3 p{f == 0 ? s.min.x : f == 1 ? s.max.x : mid.x, 6.8f, f == 2 ? s.min.z : f == 3 ? s.max.z : mid.z};
      const glm::vec3 eye = p + n * 12.0f;
      if (std::abs(eye.x) > 200.0f || std::abs(eye.z) > 200.0f) continue;  // well inside the map
      const auto hit = city::raycast(c, eye, -n, 13.0f);
      if (hit && hit->building == b && std::abs(hit->distance - 12.0f) < 0.05f) return Facade{b, f, p, n, eye};
    }
  }
  return std::nullopt;
}

// The module's constants and the named functions, for a probe.
std::string pieces_of(const std::string& module, std::initializer_list<const char*> functions) {
  std::string out;
  std::size_t at = 0;
  while ((at = module.find("\nconst ", at)) != std::string::npos) {
    const std::size_t end = module.find('\n', at + 1);
    out += module.substr(at + 1, end - at);
    at = end;
  }
  for (const char* f : functions) out += function_of(module, f);
  return out;
}

// A blast just off the facade, then 30 ticks with the eye on it.
void blast(World& world, const Facade& facade) {
  TickInput input;
  input.cam_pos = facade.eye;
  input.cam_target = facade.point;
  weapons::explode(world, facade.point + facade.normal * 1.0f, 1.5f, {});
  for (int t = 0; t < 30; ++t) replay::apply_and_step(input, world);
}

TEST(CityWalls, TheShaderReadsAHoleBlastInTheWorldAsTheSimulationDoes) {
  auto made = World::create(Map::City, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  ASSERT_TRUE(world.terrain.city);
  const auto facade = open_facade(*world.terrain.city);
  ASSERT_TRUE(facade) << "no storeyed building with a clear face";
  const std::uint32_t opened = world.terrain.city->walls.opened_count;
  blast(world, *facade);
  const City& city = *world.terrain.city;
  ASSERT_GT(city.walls.opened_count, opened);

  const gpu::Gpu& gpu = test::shared_gpu();
  Renderer r = Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  const std::uint32_t b = facade->building;
  const BuildingShape& shape = city.shapes[b];
  const std::uint32_t first = city.walls.first_panel[b];
  r.upload_world(world.terrain);

  // Points over the face round the blast, as the building's instance gives them to the shader.
  const bool along_z = facade->face < 2;
  const glm::vec3 along = along_z ? glm::vec3{0, 0, 1} : glm::vec3{1, 0, 0};
  std::vector<float> in;
  std::vector<float> want;
  for (float a = -6.0f; a <= 6.0f; a += 0.37f)
    for (float up = -4.0f; up <= 7.0f; up += 0.41f) {
      const glm::vec3 q = facade->point + along * a + glm::vec3{0.0f, up, 0.0f};
      const float u = along_z ? q.z - shape.min.z : q.x - shape.min.x;
      if (u < 0.0f || q.y < 2.0f) continue;
      in.insert(in.end(), {u, q.y - 2.0f, 0.0f, 0.0f});
      want.push_back(walls::opening_at(city.walls, b, shape, facade->face, q));
    }
  const auto module = shaders::preprocess(ShaderLibrary::make(), "city.wgsl");
  ASSERT_TRUE(module);
  gpu::TextureView table = gpu.view(r.wall_table()), atlas = gpu.view(r.wall_atlas());
  abi::SamplerDescriptor sd{};
  sd.mag_filter = sd.min_filter = abi::FilterMode::Linear;
  gpu::Sampler linear = gpu.sampler(sd);
  const glm::vec3 size = shape.max - shape.min;
  const std::string body = fmt::format(
      "  outp[i] = vec4f(wall_damage({:.1f}, {:.1f}, vec3f({:.6f}, {:.6f}, {:.6f}), {}, inp[i].x, inp[i].y), 0.0, 0.0, 0.0);\n",
      static_cast<float>(first), static_cast<float>(shape.floors), size.x, size.y, size.z, int(facade->face));
  const std::vector<float> out =
      run_probe(pieces_of(*module, {"wall_damage"}), body, in, {table.get(), atlas.get(), linear.get()});
  ASSERT_EQ(out.size(), in.size());
  std::size_t holes = 0, whole = 0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(out[4 * k], want[k], 0.02f) << "u " << in[4 * k] << ", v " << in[4 * k + 1];
    holes += want[k] >= walls::kOpen ? 1 : 0;
    whole += want[k] == 0.0f ? 1 : 0;
  }
  EXPECT_GT(holes, 3u) << "the blast opened the wall";
  EXPECT_GT(whole, 3u) << "and left some of it whole";
}

std::array<int, 2> pixel_of(const Camera& cam, glm::vec3 p, std::uint32_t w, std::uint32_t h) {
  const glm::mat4 view = glm::make_mat4(cam.view.data()), proj = glm::make_mat4(cam.proj.data());
  const glm::vec4 clip = proj * view * glm::vec4(p, 1.0f);
  const float x = clip.x / clip.w, y = clip.y / clip.w;
  return {static_cast<int>((x * 0.5f + 0.5f) * static_cast<float>(w)), static_cast<int>((0.5f - y * 0.5f) * static_cast<float>(h))};
}

// Mean channel difference of two frames over the 3 x 3 pixels round a point.
int differs_at(const gpu::Image& a, const gpu::Image& b, std::array<int, 2> at) {
  int d = 0;
  for (int y = at[1] - 1; y <= at[1] + 1; ++y)
    for (int x = at[0] - 1; x <= at[0] + 1; ++x) {
      const std::size_t k = (static_cast<std::size_t>(y) * a.width + static_cast<std::size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c) d += std::abs(int(a.rgba[k + c]) - int(b.rgba[k + c]));
    }
  return d / 9;
}

TEST(CityFrame, AWallHoledInTheWorldShowsWhatIsBehindIt) {
  auto made = World::create(Map::City, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  ASSERT_TRUE(world.terrain.city);
  const auto facade = open_facade(*world.terrain.city);
  ASSERT_TRUE(facade);
  World before = world;
  blast(world, *facade);
  const City& city = *world.terrain.city;
  const BuildingShape& shape = city.shapes[facade->building];

  // A cell of the face the blast opened, and a point of the face it left whole.
  const glm::vec3 along = facade->face < 2 ? glm::vec3{0, 0, 1} : glm::vec3{1, 0, 0};
  std::optional<glm::vec3> hole, whole;
  float nearest = 1e9f;
  for (float a = -5.0f; a <= 5.0f; a += 0.1f)
    for (float up = -2.5f; up <= 6.0f; up += 0.1f) {
      const glm::vec3 q = facade->point + along * a + glm::vec3{0.0f, up, 0.0f};
      const float open = walls::opening_at(city.walls, facade->building, shape, facade->face, q);
      if (open >= walls::kOpen + 0.1f && std::abs(a) + std::abs(up) < nearest) {
        nearest = std::abs(a) + std::abs(up);
        hole = q;
      }
      if (open == 0.0f && up > 4.5f && !whole) whole = q;
    }
  ASSERT_TRUE(hole && whole);

  const gpu::Gpu& gpu = test::shared_gpu();
  Renderer r = Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, before.terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(before.terrain);
  constexpr std::uint32_t kW = 320, kH = 180;
  const test::Output out = test::make_output(kW, kH);
  Look look = Look::for_quality(Look{}, 3);
  look.debug_skip = 32;  // no particles: the blast's smoke would hide the wall
  const Camera cam = test::looking_at(facade->eye, facade->point, static_cast<float>(kW) / kH);
  std::vector<DrawInstance> instances;
  world::collect_instances(world, instances);
  FrameScene scene;
  scene.instances = instances;
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  // The world's pieces and the rooms behind the holes, under the wall table as it was before the
  // blast: the facade still closes them.
  const gpu::Image closed = test::draw(r, out, look, "city_wall_closed", cam, scene);
  r.upload_world(world.terrain);
  const gpu::Image holed = test::draw(r, out, look, "city_wall_holed", cam, scene);
  const auto scope = gpu.pop_error_scope();
  EXPECT_TRUE(scope) << scope.error().message;

  const auto at_hole = pixel_of(cam, *hole, kW, kH), at_whole = pixel_of(cam, *whole, kW, kH);
  for (const auto& p : {at_hole, at_whole})
    ASSERT_TRUE(p[0] > 0 && p[0] + 1 < static_cast<int>(kW) && p[1] > 0 && p[1] + 1 < static_cast<int>(kH));
  EXPECT_GT(differs_at(closed, holed, at_hole), 24) << "the hole at " << at_hole[0] << ", " << at_hole[1];
  EXPECT_LT(differs_at(closed, holed, at_whole), 4) << "the whole wall at " << at_whole[0] << ", " << at_whole[1];
}

TEST(CityFrame, TheCutawayOpensTheWallBetweenTheEyeAndTheMech) {
  auto made = World::create(Map::City, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  const auto facade = open_facade(*world.terrain.city);
  ASSERT_TRUE(facade);
  const gpu::Gpu& gpu = test::shared_gpu();
  Renderer r = Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(world.terrain);
  constexpr std::uint32_t kW = 320, kH = 180;
  const test::Output out = test::make_output(kW, kH);
  const Look look = Look::for_quality(Look{}, 3);
  std::vector<DrawInstance> instances;
  world::collect_instances(world, instances);
  FrameScene scene;
  scene.instances = instances;
  // The mech stands 6 m inside the building, behind the facade the eye looks at.
  Camera cam = test::looking_at(facade->eye, facade->point, static_cast<float>(kW) / kH);
  const glm::vec3 mech = facade->point - facade->normal * 6.0f;
  const gpu::Image shut = test::draw(r, out, look, "city_cut_shut", cam, scene);
  cam.subject = {mech.x, mech.y, mech.z, 1.0f};
  const gpu::Image open = test::draw(r, out, look, "city_cut_open", cam, scene);
  // The facade opens on the line to the mech; the far corners of the wall stay.
  EXPECT_GT(differs_at(shut, open, {kW / 2, kH / 2}), 20);
  EXPECT_LT(differs_at(shut, open, {8, 8}), 3);
  EXPECT_LT(differs_at(shut, open, {kW - 9, kH - 30}), 3);
}

TEST(PortFrame, TheYardsContainersInTheirLiveries) {
  auto made = World::create(Map::Port, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  const glm::vec3 eye{-20.0f, 4.0f, -26.0f}, target{-10.0f, 3.0f, -19.0f};
  world.camera_pos = eye;
  std::vector<DrawInstance> instances;
  world::collect_instances(world, instances);
  const gpu::Gpu& gpu = test::shared_gpu();
  Renderer r = Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(world.terrain);
  const test::Output out = test::make_output(160, 90);
  Look look = Look::for_quality(Look{}, 3);
  look.debug_skip = 128;  // the plain post: colours, not the thermal feed
  FrameScene scene;
  scene.instances = instances;
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  const test::Quarters got = test::quarters(test::draw(r, out, look, "port_yard", test::looking_at(eye, target, 160.0f / 90.0f), scene));
  const auto scope = gpu.pop_error_scope();
  EXPECT_TRUE(scope) << scope.error().message;
  // Taken from the software rasteriser: the night sky, the lane and its far stacks on the left,
  // a teal container filling the right with a grey one over it, lit by the floodlights and the
  // night's faint sky alone.
  const test::Quarters want{{{{48.2f, 51.6f, 57.7f}}, {{32.5f, 37.9f, 41.8f}}, {{32.7f, 35.7f, 42.6f}}, {{26.5f, 36.2f, 41.3f}}}};
  test::expect_quarters(got, want);
}

}  // namespace
}  // namespace kor::render
