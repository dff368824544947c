// The ground on the device: the shaders' noise against the simulation's, a crater reaching the
// ground textures, the clouds' drifting shadows and the terrain rows a view draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/ground/events.h"
#include "render/ground/ground.h"
#include "render/shaders.h"
#include "probe.h"
#include "render_env.h"
#include "sim/combat/weapons.h"
#include "sim/common/noise.h"
#include "sim/core/world.h"
#include "sim/features/ice.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;

// Runs `body` (WGSL statements over invocation index i) once per item: inputs and outputs are
// vec4f arrays at bindings 0 and 1, an optional float texture at binding 2.
std::vector<float> run_probe(const std::string& prelude, const std::string& body, const std::vector<float>& input,
                             std::size_t out_vec4s, abi::TextureView texture = nullptr) {
  // Puts the shader together around the caller's body: the prelude goes first so the body can call
  // its functions, and binding 2 is declared, laid out and bound under the same condition, since
  // the shader and the layout have to agree.
  test::Probe probe;
  probe.label = "ground probe";
  probe.source = prelude;
  probe.source += "@group(0) @binding(0) var<storage, read> inp: array<vec4f>;\n";
  probe.source += "@group(0) @binding(1) var<storage, read_write> outp: array<vec4f>;\n";
  if (texture) probe.source += "@group(0) @binding(2) var probed: texture_2d<f32>;\n";
  probe.source += "@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id: vec3u) {\n";
  // Invocations come in whole groups of 64, so 1281 outputs take at least 21 groups, or 1344
  // invocations. The surplus ones must return before they touch an output that isn't there.
  probe.source += "  let i = id.x;\n  if (i >= arrayLength(&outp)) { return; }\n" + body + "}\n";
  if (texture) {
    // Unfilterable is enough for textureLoad, which takes no sampler, and it admits 32-bit float
    // formats too.
    probe.layout_extra.push_back(
        gpu::layout::texture(2, abi::shader_stage::kCompute, abi::TextureSampleType::UnfilterableFloat));
    probe.bind_extra.push_back(gpu::bind::texture(2, texture));
  }
  std::vector<float> in = input;
  // A storage binding can't be empty, so a probe without input gets a single zero vector.
  if (in.empty()) in.assign(4, 0.0f);
  return test::run_probe(probe, in, out_vec4s);
}

std::string noise_module() { return *shaders::preprocess(ShaderLibrary::make(), "noise.wgsl"); }

TEST(GroundNoise, ShaderValueNoiseFollowsTheSimulations) {
  // Points over the whole map and beyond, and the small coordinates the clouds and sand read.
  std::mt19937 rng(7);
  // The seed is fixed, so the points are the same each run. Even indices draw from the wide range
  // and odd ones from the narrow, 4,096 of each; the summing loop below relies on that split.
  std::uniform_real_distribution<float> wide(-700.0f, 700.0f), narrow(-20.0f, 20.0f);
  constexpr std::size_t kPoints = 8192;
  std::vector<float> in(kPoints * 4, 0.0f);
  for (std::size_t k = 0; k < kPoints; ++k) {
    auto& d = k % 2 == 0 ? wide : narrow;
    in[4 * k] = d(rng);
    in[4 * k + 1] = d(rng);
  }
  const std::vector<float> out =
      run_probe(noise_module(), "  let p = inp[i].xy;\n  outp[i] = vec4f(vnoise(p), hash12(floor(p)), 0.0, 0.0);\n", in,
                kPoints);
  ASSERT_EQ(out.size(), kPoints * 4);
  double sum_narrow = 0.0, sum_wide = 0.0;
  std::size_t off_narrow = 0;
  for (std::size_t k = 0; k < kPoints; ++k) {
    const double x = in[4 * k], z = in[4 * k + 1];
    const double want = noise::value2d(x, z);
    const double got = out[4 * k];
    ASSERT_TRUE(got >= 0.0 && got <= 1.0) << x << ", " << z;
    const double e = std::fabs(got - want);
    if (k % 2 == 1) {
      sum_narrow += e;
      // Counts the near-origin points that miss by more than 0.02. The limit of 2 % allows at most
      // 81 of the 4,096, room for the rare corner that wraps.
      off_narrow += e > 2e-2 ? 1 : 0;
    } else {
      sum_wide += e;
    }
  }
  // Single precision loses digits in the hash as the lattice coordinates grow, and now and then a
  // corner's hash lands across the wrap of its final fract; near the origin nearly every point
  // agrees closely, and over the map they agree on average. A wrong formula misses by ~0.3.
  std::printf("noise: narrow mean %g, off %g; wide mean %g\n", sum_narrow / (kPoints / 2),
              static_cast<double>(off_narrow) / (kPoints / 2), sum_wide / (kPoints / 2));
  EXPECT_LT(static_cast<double>(off_narrow) / (kPoints / 2), 0.02);
  EXPECT_LT(sum_narrow / (kPoints / 2), 5e-3);
  EXPECT_LT(sum_wide / (kPoints / 2), 0.04);
}

TEST(GroundNoise, ShaderIceHashIsTheSimulationsBitForBit) {
  std::vector<float> in;
  std::vector<std::array<std::int32_t, 2>> cells;
  for (std::int32_t j = -60; j < 60; j += 3)
    for (std::int32_t i = -80; i < 80; i += 5) cells.push_back({i, j});
  // The largest and smallest 32-bit integers, where the hash's integer arithmetic must wrap the
  // same way on both sides. The smallest is written as a subtraction because its digits alone
  // don't fit an int.
  cells.push_back({2147483647, -2147483647 - 1});
  for (const auto& c : cells) {
    // The cell's integers travel as raw bits in float slots and the shader casts them back.
    // Converting them to float instead would round 2147483647 up to 2147483648.
    in.push_back(std::bit_cast<float>(c[0]));
    in.push_back(std::bit_cast<float>(c[1]));
    in.push_back(0.0f);
    in.push_back(0.0f);
  }
  const std::vector<float> out = run_probe(
      noise_module(),
      "  let c = bitcast<vec2i>(inp[i].xy);\n  outp[i] = vec4f(ice_hash(c, 1u), ice_hash(c, 2u), ice_hash(c, 3u), 0.0);\n",
      in, cells.size());
  ASSERT_EQ(out.size(), cells.size() * 4);
  for (std::size_t k = 0; k < cells.size(); ++k)
    for (std::uint32_t h = 1; h <= 3; ++h)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[4 * k + h - 1]),
                std::bit_cast<std::uint32_t>(ice::hash(cells[k][0], cells[k][1], h)))
          << cells[k][0] << ", " << cells[k][1] << " k " << h;
}

// The texels of a renderer texture at the given cells, through a compute probe.
std::vector<float> texels(abi::Texture texture, const std::vector<std::array<int, 2>>& cells) {
  // Yields four floats a cell in the order asked for, so cell k's channels start at 4 * k. The
  // cell numbers go through floats, which hold integers of this size exactly. The view is a local
  // that outlives the probe's run.
  std::vector<float> in;
  for (const auto& c : cells) in.insert(in.end(), {float(c[0]), float(c[1]), 0.0f, 0.0f});
  gpu::TextureView view = test::shared_gpu().view(texture);
  return run_probe("", "  outp[i] = textureLoad(probed, vec2i(inp[i].xy), 0);\n", in, cells.size(), view.get());
}

TEST(GroundUpload, ACraterInTheWorldReachesTheGroundTextures) {
  auto made = World::create(Map::Valley, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  Renderer r = Renderer::create(test::shared_gpu(), abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  r.upload_world(world.terrain);  // what construction already took

  // A cell of open grass away from the lake, at world (62.5, 100).
  const int ci = 258, cj = 288;
  const float x = 1.25f * ci - 260.0f, z = 1.25f * cj - 260.0f;
  // The second cell lies 40 * 1.25 = 50 m east of the blast and serves as the control: its values
  // must come through the partial upload unchanged.
  const std::vector<std::array<int, 2>> cells = {{ci, cj}, {ci + 40, cj}};
  const std::vector<float> before_ground = texels(r.ground_texture(), cells);
  const std::vector<float> before_height = texels(r.height_texture(), cells);
  ASSERT_EQ(before_ground.size(), 8u);

  weapons::explode(world, {x, world.terrain.height(x, z) + 0.5f, z}, 4.0f, {});
  // The blast marks the changed part of the terrain, and the upload consumes the mark. A mark left
  // standing would be uploaded again, and one never set would leave the textures as they were.
  ASSERT_TRUE(world.terrain.dirty_rect.has_value());
  r.upload_world(world.terrain);
  EXPECT_FALSE(world.terrain.dirty_rect.has_value());

  const std::vector<float> after_ground = texels(r.ground_texture(), cells);
  const std::vector<float> after_height = texels(r.height_texture(), cells);
  EXPECT_LT(after_height[0], before_height[0] - 0.2f) << "the bowl is dug";
  EXPECT_EQ(after_height[4], before_height[4]) << "40 cells off stays";
  const float lum_before = before_ground[0] + before_ground[1] + before_ground[2];
  const float lum_after = after_ground[0] + after_ground[1] + after_ground[2];
  EXPECT_LT(lum_after, lum_before * 0.9f) << "scorched and turned earth are darker than grass";
  for (int c = 0; c < 4; ++c) EXPECT_EQ(after_ground[4 + c], before_ground[4 + c]);
  // The texture holds what the snapshot derived.
  ASSERT_TRUE(r.snapshot().has_value());
  // Exact equality holds because both sides have been through the same half floats; comparing with
  // the terrain's own full-precision values would need a tolerance.
  const ground::Half4& snap = r.snapshot()->ground[terrain::cell_index(ci, cj)];
  for (int c = 0; c < 3; ++c) EXPECT_EQ(after_ground[c], ground::from_half(snap[c]));
}

TEST(GroundUpload, TheSandsDentsReachItsTextureAndTheFramePlacesTheWindow) {
  auto made = World::create(Map::Desert, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  ASSERT_TRUE(world.sand.has_value());
  Sand& sand = *world.sand;
  Renderer r = Renderer::create(test::shared_gpu(), abi::TextureFormat::RGBA8Unorm, world.terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(world.terrain);
  // The first upload takes the whole window and clears the dirty mark, so the mark seen after the
  // dent belongs to the dent alone.
  r.upload_sand(&sand);
  EXPECT_FALSE(sand.dirty.has_value());
  // A dent in the window's middle.
  const float x = sand.origin_x + 48.0f, z = sand.origin_z + 48.0f;
  sand.crater(x, z, 2.0f, 0.5f);
  ASSERT_TRUE(sand.dirty.has_value());
  r.upload_sand(&sand);
  EXPECT_FALSE(sand.dirty.has_value());
  // 48 m into the window is cell 320, so a cell is 0.15 m wide. The second cell is 1.2 m from the
  // dent's middle, and the third is the window's far corner.
  const std::vector<std::array<int, 2>> cells = {{320, 320}, {320 + 8, 320}, {0, 0}};
  const std::vector<float> got = texels(r.sand_texture(), cells);
  ASSERT_EQ(got.size(), 12u);
  for (std::size_t k = 0; k < cells.size(); ++k)
    EXPECT_EQ(got[4 * k], ground::from_half(ground::to_half(sand.at(cells[k][0], cells[k][1]))))
        << cells[k][0] << ", " << cells[k][1];
  EXPECT_LT(got[0], -0.1f) << "the dent is dug";
  // The shaders find the window where the sand has it.
  const test::Output out = test::make_output(32, 18);
  test::draw(r, out, Look::for_quality(Look{}, 3), "sand_window");
  // The globals carry the window's origin, the inverse of its 96 m width and a 1 that marks the
  // sand as present.
  EXPECT_EQ(r.last_globals().sand, (Vec4{sand.origin_x, sand.origin_z, 1.0f / 96.0f, 1.0f}));
  r.upload_sand(nullptr);  // another map's frame: nothing happens
}

TEST(GroundUpload, ABrokenPanelReachesTheWallAtlas) {
  auto terrain = Terrain::generate(Map::City);
  ASSERT_TRUE(terrain) << terrain.error().message;
  ASSERT_TRUE(terrain->city.has_value());
  Renderer r = Renderer::create(test::shared_gpu(), abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
  r.upload_world(*terrain);
  WallPanels& w = terrain->city->walls;
  // The first upload has already sent the whole atlas. With this flag down, the next one depends
  // on the slots that the break marks dirty.
  EXPECT_FALSE(w.refresh_all);
  walls::break_panel(w, 0, terrain->city->shapes[0], 2, 1.0f, 1.0f, 1.0f);
  ASSERT_FALSE(w.dirty_slots.empty());
  ASSERT_FALSE(w.damaged_panels.empty());
  // Noted before the upload, which empties the list.
  const std::uint16_t tile = w.dirty_slots.front();
  r.upload_world(*terrain);
  EXPECT_TRUE(w.dirty_slots.empty());
  EXPECT_TRUE(w.damaged_panels.empty());
  // The atlas holds 64 tiles a row, 16 texels square: tile 70 starts at x = 6 * 16 = 96 and y = 1
  // * 16 = 16.
  const int x0 = (tile % 64) * 16, y0 = (tile / 64) * 16;
  std::vector<std::array<int, 2>> cells;
  // Steps of 17 walk the tile's diagonal, 16 cells from (0, 0) through (1, 1) to (15, 15), so a
  // swap of rows and columns wouldn't show here but a wrong tile origin would.
  for (int k = 0; k < 256; k += 17) cells.push_back({x0 + k % 16, y0 + k / 16});
  const std::vector<float> got = texels(r.wall_atlas(), cells);
  ASSERT_EQ(got.size(), cells.size() * 4);
  bool opened = false;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const std::uint8_t m = w.masks[tile][static_cast<std::size_t>(17 * k)];
    EXPECT_NEAR(got[4 * k], m / 255.0f, 1e-3f) << "cell " << 17 * k;
    // At least one sampled cell must be open, or a mask and a texture that were both all zero
    // would agree and prove nothing.
    opened |= m > 0;
  }
  EXPECT_TRUE(opened) << "the break shows in the sampled cells";
}

using test::looking;

// Mean over all bytes, alpha included, on the 0 to 255 scale. Both pictures must have the same
// size, since the second is read by the first one's indices.
double mean_abs_diff(const gpu::Image& a, const gpu::Image& b) {
  double s = 0.0;
  for (std::size_t k = 0; k < a.rgba.size(); ++k) s += std::abs(int(a.rgba[k]) - int(b.rgba[k]));
  return s / static_cast<double>(a.rgba.size());
}

double mean_of(const gpu::Image& a) {
  double s = 0.0;
  for (std::size_t k = 0; k < a.rgba.size(); ++k)
    if (k % 4 != 3) s += a.rgba[k];
  return s / (static_cast<double>(a.rgba.size()) * 0.75);
}

TEST(GroundClouds, ShadowsDriftWithTimeAndGoWithTheirDebugBit) {
  auto terrain = Terrain::generate(Map::Valley);
  ASSERT_TRUE(terrain) << terrain.error().message;
  Renderer r = Renderer::create(test::shared_gpu(), abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  Look look = Look::for_quality(Look{}, 3);
  look.fog_density = 0.0f;
  // Straight down on open ground north of the lake, far from any water.
  const glm::vec3 eye(100, 220, 175), target(100, 0, 174.9f);
  Look clear = look;
  clear.debug_skip = 32768u << 10;  // the shaders' bits sit above the frame's ten
  double darkened = 0.0;
  int moved = 0;  // frames whose shadows differ from the first one's
  gpu::Image first_on, first_off;
  // Time 0 has to stay first, because it supplies the pictures that the later frames are compared
  // with. Each time is drawn with and without clouds, so a change can be put down to the clouds
  // and not to something else that moves with time.
  for (float t : {0.0f, 60.0f, 120.0f, 180.0f}) {
    SCOPED_TRACE(t);
    const std::string name = std::to_string(static_cast<int>(t));
    const gpu::Image on = test::draw(r, out, look, "clouds_t" + name, looking(eye, target, 160, 90, t));
    const gpu::Image off = test::draw(r, out, clear, "clouds_off_t" + name, looking(eye, target, 160, 90, t));
    EXPECT_GE(mean_of(off), mean_of(on)) << "clouds only ever darken";
    darkened += mean_of(off) - mean_of(on);
    if (t == 0.0f) {
      first_on = on;
      first_off = off;
    } else {
      moved += mean_abs_diff(first_on, on) > 0.5 ? 1 : 0;
      EXPECT_LT(mean_abs_diff(first_off, off), 0.05) << "without clouds time changes nothing here";
    }
  }
  EXPECT_GT(darkened, 1.0);
  // Three frames follow the first, and one of them may happen to look like it.
  EXPECT_GE(moved, 2) << "the shadows drift over the view";
}

TEST(GroundBurns, ABlastsBurnDarkensTheGroundOnceTheEventsAreSet) {
  auto made = World::create(Map::Valley, false);
  ASSERT_TRUE(made) << made.error().message;
  World& world = *made;
  const float x = 62.5f, z = 100.0f;
  auto [r, out, look, down, y] = test::down_view(world.terrain, x, z, 30.0f, 0.0f);
  look.grass_mode = 3;  // the burn on bare soil, not under the meadow's blades
  const Camera away = looking(glm::vec3(x, y + 10.0f, z - 60.0f), glm::vec3(x, y, z - 160.0f), 160, 90);

  // The blast comes before both pictures, so the crater and its scorched soil are in each of them.
  // What differs between the two is set_events alone.
  weapons::explode(world, {x, y + 0.5f, z}, 4.0f, {});
  r.upload_world(world.terrain);
  const gpu::Image unburnt = test::draw(r, out, look, "burn_before", down);
  // The fourth component of this slot counts the burns the frame draws, and it is 0 until the
  // events are handed over.
  EXPECT_EQ(events::at(r.events_drawn(), events::kWarm)[3], 0.0f);
  r.set_events(world.fx, world.air, 1.0f);
  const gpu::Image burnt = test::draw(r, out, look, "burn_after", down);
  const float seen = events::at(r.events_drawn(), events::kWarm)[3];
  EXPECT_GE(seen, 1.0f);
  EXPECT_LT(mean_of(burnt), mean_of(unburnt) - 2.0) << "the burn is drawn";
  // The blast's front rides in the push slots.
  EXPECT_GT(events::at(r.events_cpu(), events::kFronts)[3], 0.0f);
  // The same events from a camera 60 m north of the blast that looks further north. The count
  // falls without another set_events, so the cut happens per draw, from the view.
  test::draw(r, out, look, "burn_away", away);
  EXPECT_LT(events::at(r.events_drawn(), events::kWarm)[3], seen) << "burns behind the view are cut";
}

TEST(GroundCulling, TheSceneDrawsTheRowsUnderTheView) {
  Renderer r = test::make_renderer(Map::Valley);
  const test::Output out = test::make_output(64, 36);
  const Look look = Look::for_quality(Look{}, 3);
  // Looking north from the south edge towards a point 100 m ahead.
  test::draw(r, out, look, "culling", looking({0, 10, 200}, {0, 0, 100}, 64, 36));
  const auto& rows = r.scene_rows();
  ASSERT_FALSE(rows.empty());
  // The inverse of cell to world: z = 100 gives (100 + 260) / 1.25 = 288. Flooring, not
  // truncating, keeps positions below -260 out of row 0.
  auto row_of = [](float z) { return static_cast<int>(std::floor((z + 260.0f) / 1.25f)); };
  auto col_of = [](float x) { return static_cast<int>(std::floor((x + 260.0f) / 1.25f)); };
  auto covered = [&](float x, float z) {
    for (const frame::CellRow& c : rows)
      if (c.row == row_of(z) && c.first <= col_of(x) && col_of(x) < c.end) return true;
    return false;
  };
  EXPECT_TRUE(covered(0, 100)) << "the target";
  EXPECT_TRUE(covered(0, 180));
  EXPECT_FALSE(covered(0, 240)) << "behind the eye";
  EXPECT_FALSE(covered(-200, 150)) << "outside the side planes";
  // The eye at z = 200 stands in row 368, so rows up to 370 are allowed, a small margin for the
  // cells about the eye. Row 400, at z = 240, must not appear.
  for (const frame::CellRow& c : rows) EXPECT_LE(c.row, row_of(200) + 2) << "no row behind the eye";
  EXPECT_FALSE(r.shadow_rows().empty());
}

}  // namespace
}  // namespace kor::render
