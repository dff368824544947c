// Meshes lit like the world around them, each against the same frame without what lights it: a
// blast's flash on a mech's side, a building's shadow beyond the near shadow map, the clouds'
// shadows on trees, snow on the lake's props, the strata of the canyon's rocks and the lava's
// glow under the volcano's billows at night.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/air/noise_volume.h"
#include "render/world_input.h"
#include "render_env.h"
#include "sim/combat/weapons.h"
#include "sim/core/collect_instances.h"
#include "sim/core/world.h"
#include "sim/draw/scenery.h"

namespace kor::render {
namespace {

constexpr std::uint32_t kW = 320, kH = 180;
// No bloom to spread light between pixels, no particles unless a test hands some in.
constexpr std::uint32_t kNoGround = 4, kNoBloom = 8, kNoDynamic = 16, kNoVegetation = 2;
constexpr std::uint32_t kNoClouds = 32768u << 10;

float luma(const gpu::Image& img, std::size_t i) {
  return 0.2126f * img.rgba[i * 4] + 0.7152f * img.rgba[i * 4 + 1] + 0.0722f * img.rgba[i * 4 + 2];
}

// The pixels where `with` differs from `without` by more than 6 in a channel: what a list drew.
std::vector<std::size_t> drawn_pixels(const gpu::Image& with, const gpu::Image& without) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < with.rgba.size() / 4; ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(with.rgba[i * 4 + c]) - int(without.rgba[i * 4 + c])) > 6) {
        out.push_back(i);
        break;
      }
  return out;
}

struct Stats {
  float mean = 0, stdev = 0;
  std::array<float, 3> rgb{};
};

Stats stats_over(const gpu::Image& img, const std::vector<std::size_t>& pixels) {
  Stats s;
  if (pixels.empty()) return s;
  double sum = 0, sq = 0;
  for (const std::size_t i : pixels) {
    const float l = luma(img, i);
    sum += l;
    sq += double(l) * l;
    for (int c = 0; c < 3; ++c) s.rgb[c] += img.rgba[i * 4 + c];
  }
  const double n = static_cast<double>(pixels.size());
  s.mean = static_cast<float>(sum / n);
  s.stdev = static_cast<float>(std::sqrt(std::max(sq / n - (sum / n) * (sum / n), 0.0)));
  for (float& c : s.rgb) c = static_cast<float>(c / n);
  return s;
}

Look plain_look(std::uint32_t bits) {
  Look look = Look::for_quality(Look{}, 3);
  look.msaa = 1;
  look.fog_density = 0.0005f;
  look.grass_mode = 3;
  look.debug_skip = bits | kNoBloom;
  return look;
}

World world_of(Map map) {
  auto made = World::create(map, false);
  if (!made) {
    ADD_FAILURE() << made.error().message;
    std::abort();
  }
  return std::move(*made);
}

Renderer renderer_for(const Terrain& terrain, std::span<const std::uint8_t> noise = {}) {
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, noise, Caps{});
  r.film = false;
  return r;
}

// Hands the world over as the game's frame does, then draws it with these instances and lights.
gpu::Image world_frame(Renderer& r, World& w, const test::Output& out, const Look& look, const std::string& name,
                       const Camera& cam, std::span<const DrawInstance> instances, std::span<const FrameLight> lights = {},
                       std::span<const ParticleInstance> billows = {}) {
  std::vector<ParticleInstance> b, g;
  (void)hand_world(r, w, {cam.pos, cam.time, 0.0f, 1.0f}, b, g);
  FrameScene scene;
  scene.instances = instances;
  scene.lights = lights;
  scene.billows = billows;
  return test::draw(r, out, look, name, cam, scene);
}

TEST(MeshLight, ABlastsFlashLightsTheSideOfAMech) {
  World w = world_of(Map::Valley);
  const Vec3 p = w.player().pos;
  // The blast 5 m off the mech's side the camera sees.
  weapons::explode(w, p + Vec3{5.0f, 2.0f, 1.0f}, 1.0f, {});
  w.step(TickInput{}, 0.0f);
  const std::array<FrameLight, 6> lights = flash_lights(w.fx, 0.0f);
  ASSERT_TRUE(std::any_of(lights.begin(), lights.end(), [](const FrameLight& l) { return l.intensity > 0.0f; }));
  std::vector<DrawInstance> mech;
  w.player().emit_parts(w.part_templates[static_cast<std::size_t>(w.player().kind)], mech);
  ASSERT_FALSE(mech.empty());
  Renderer r = renderer_for(w.terrain);
  const test::Output out = test::make_output(kW, kH);
  const Camera cam = test::looking({p.x + 12.0f, p.y + 5.0f, p.z + 3.0f}, {p.x, p.y + 4.0f, p.z}, kW, kH);
  // The mech alone: the forest behind it plays no part in its light.
  const Look look = plain_look(kNoGround | kNoVegetation);
  const gpu::Image none = world_frame(r, w, out, look, "mesh_light_none", cam, {});
  const gpu::Image dark = world_frame(r, w, out, look, "mesh_light_dark", cam, mech);
  const gpu::Image lit = world_frame(r, w, out, look, "mesh_light_lit", cam, mech, lights);
  const std::vector<std::size_t> body = drawn_pixels(dark, none);
  ASSERT_GT(body.size(), std::size_t{kW * kH / 20}) << "the mech fills part of the frame";
  const Stats before = stats_over(dark, body), after = stats_over(lit, body);
  EXPECT_GT(after.mean, before.mean + 12.0f) << "the flash brightens the mech's side";
  EXPECT_GT(after.rgb[0] - before.rgb[0], after.rgb[2] - before.rgb[2]) << "in the flash's warm colour";
}

DrawInstance box(Vec3 at, Vec3 size, Vec3 colour) {
  return scenery::instance(kIdentityQuat, at, size, colour, scenery::mesh(MeshTag::UnitBox), 19);
}

TEST(MeshLight, ABuildingsShadowReachesAMesh150MetresAway) {
  const Terrain terrain = Terrain::make(Map::Valley);
  Renderer r = renderer_for(terrain);
  const test::Output out = test::make_output(kW, kH);
  // The camera's focus under the eye: the near map covers 75 m round it, the pair stands beyond.
  Camera cam = test::looking({0.0f, 70.0f, 150.0f}, {0.0f, 0.0f, 0.0f}, kW, kH);
  cam.focus = {0.0f, 0.0f, 150.0f};
  Look look = plain_look(kNoGround);
  look.sun_elevation_deg = 40.0f;
  const gpu::Image none = test::draw(r, out, look, "far_shadow_none", cam);
  const Globals& g = r.last_globals();
  const Vec3 sun{g.sun_dir[0], g.sun_dir[1], g.sun_dir[2]};
  const Vec3 flat = normalize(Vec3{sun.x, 0.0f, sun.z});
  // A wide slab on the ground and a tower on its sun side, whose shadow falls across it.
  const DrawInstance slab = box({0.0f, 1.0f, 0.0f}, {70.0f, 2.0f, 70.0f}, {0.5f, 0.5f, 0.5f});
  const DrawInstance tower = box(Vec3{0.0f, 15.0f, 0.0f} + flat * 30.0f, {10.0f, 30.0f, 10.0f}, {0.3f, 0.3f, 0.3f});
  const std::vector<DrawInstance> alone = {slab}, both = {slab, tower}, only_tower = {tower};
  const auto draw = [&](const char* name, const std::vector<DrawInstance>& list) {
    FrameScene scene;
    scene.instances = list;
    // Twice: the far map is drawn on the first frame and refitted every third one.
    (void)test::draw(r, out, look, name, cam, scene);
    return test::draw(r, out, look, name, cam, scene);
  };
  const gpu::Image lit = draw("far_shadow_slab", alone);
  const gpu::Image shaded = draw("far_shadow_both", both);
  const gpu::Image tower_px = draw("far_shadow_tower", only_tower);
  std::vector<bool> tower_mask(kW * kH, false);
  for (const std::size_t i : drawn_pixels(tower_px, none)) tower_mask[i] = true;
  std::size_t dark = 0;
  for (std::size_t i = 0; i < kW * kH; ++i)
    if (!tower_mask[i] && luma(lit, i) > luma(shaded, i) + 15.0f) ++dark;
  EXPECT_GT(dark, 40u) << "the tower's shadow darkens the slab";
}

TEST(MeshLight, TheCloudsShadowsPassOverTheTrees) {
  World w = world_of(Map::Valley);
  Renderer r = renderer_for(w.terrain);
  const test::Output out = test::make_output(kW, kH);
  // The forest from high up, wide enough for a cloud's shadow to lie on some of it.
  const Camera cam = test::looking({0.0f, 120.0f, 160.0f}, {0.0f, 0.0f, 20.0f}, kW, kH, 40.0f);
  // The trees alone: the ground under them is not what is measured.
  const Look look = plain_look(kNoDynamic | kNoGround);
  Look no_trees = look, no_clouds = look;
  no_trees.debug_skip |= kNoVegetation;
  no_clouds.debug_skip |= kNoClouds;
  const gpu::Image clouded = world_frame(r, w, out, look, "clouds_trees", cam, {});
  const gpu::Image bare = world_frame(r, w, out, no_trees, "clouds_no_trees", cam, {});
  const gpu::Image clear = world_frame(r, w, out, no_clouds, "clouds_none", cam, {});
  const std::vector<std::size_t> trees = drawn_pixels(clouded, bare);
  ASSERT_GT(trees.size(), std::size_t{500});
  std::size_t shaded = 0;
  for (const std::size_t i : trees) shaded += luma(clear, i) > luma(clouded, i) + 12.0f ? 1 : 0;
  EXPECT_GT(shaded, trees.size() / 20) << "some trees stand in a cloud's shadow";
  EXPECT_GT(stats_over(clear, trees).mean, stats_over(clouded, trees).mean + 2.0f);
}

// The instances whose extra.w marks them below `below`, longer than `longer` metres; and the same
// without the mark.
std::vector<DrawInstance> marked(std::span<const DrawInstance> list, float below, float longer) {
  std::vector<DrawInstance> out;
  for (const DrawInstance& d : list)
    if (d.extra[3] < below && d.scale[0] > longer) out.push_back(d);
  return out;
}

std::vector<DrawInstance> unmarked(std::vector<DrawInstance> list) {
  for (DrawInstance& d : list) d.extra[3] = 0.0f;
  return list;
}

TEST(MeshLight, SnowLiesOnTheLakesProps) {
  World w = world_of(Map::Lake);
  const std::vector<DrawInstance> props = marked(w.lake->instances, -0.5f, 0.0f);
  ASSERT_FALSE(props.empty());
  const std::vector<DrawInstance> plain = unmarked(props);
  const DrawInstance& hut = props.front();
  Renderer r = renderer_for(w.terrain);
  const test::Output out = test::make_output(kW, kH);
  const Camera cam = test::looking({hut.pos[0] + 8.0f, hut.pos[1] + 9.0f, hut.pos[2] + 10.0f},
                                   {hut.pos[0], hut.pos[1], hut.pos[2]}, kW, kH);
  const Look look = plain_look(kNoGround);
  const gpu::Image none = world_frame(r, w, out, look, "snow_none", cam, {});
  const gpu::Image bare = world_frame(r, w, out, look, "snow_bare", cam, plain);
  const gpu::Image snowy = world_frame(r, w, out, look, "snow_props", cam, props);
  const std::vector<std::size_t> px = drawn_pixels(bare, none);
  ASSERT_GT(px.size(), std::size_t{300});
  const Stats b = stats_over(bare, px), s = stats_over(snowy, px);
  EXPECT_GT(s.mean, b.mean + 10.0f) << "the snow is brighter than the wood";
  EXPECT_GT(s.rgb[2] - s.rgb[0], b.rgb[2] - b.rgb[0]) << "and bluer";
}

TEST(MeshLight, TheCanyonsRocksShowItsStrata) {
  World w = world_of(Map::Canyon);
  std::vector<DrawInstance> all;
  world::collect_instances(w, all);
  const std::vector<DrawInstance> rocks = marked(all, -2.5f, 10.0f);
  ASSERT_FALSE(rocks.empty());
  const std::vector<DrawInstance> plain = unmarked(rocks);
  const DrawInstance& rock = rocks.front();
  Renderer r = renderer_for(w.terrain);
  const test::Output out = test::make_output(kW, kH);
  // Beside the bridge's long side, a little above it.
  const Vec3 at{rock.place[0], rock.place[1], rock.place[2]};
  const Vec3 across{-rock.extra[2], 0.0f, rock.extra[1]};
  const Vec3 eye = at + across * (0.45f * rock.scale[0]) + Vec3{0.0f, 0.3f * rock.scale[1], 0.0f};
  const Camera cam = test::looking({eye.x, eye.y, eye.z}, {at.x, at.y, at.z}, kW, kH);
  const Look look = plain_look(kNoGround);
  const gpu::Image none = world_frame(r, w, out, look, "strata_none", cam, {});
  const gpu::Image bare = world_frame(r, w, out, look, "strata_plain", cam, plain);
  const gpu::Image banded = world_frame(r, w, out, look, "strata_rocks", cam, rocks);
  const std::vector<std::size_t> px = drawn_pixels(bare, none);
  ASSERT_GT(px.size(), std::size_t{kW * kH / 10});
  // The side's rows of pixels, each's mean brightness: one face of one colour, or beds.
  std::vector<bool> on_rock(kW * kH, false);
  for (const std::size_t i : px) on_rock[i] = true;
  const auto spread = [&](const gpu::Image& img) {
    std::vector<float> rows;
    for (std::uint32_t y = 0; y < kH; ++y) {
      std::vector<std::size_t> row;
      for (std::uint32_t x = 0; x < kW; ++x)
        if (on_rock[y * kW + x]) row.push_back(y * kW + x);
      if (row.size() > kW / 2) rows.push_back(stats_over(img, row).mean);
    }
    if (rows.size() < 4) return 0.0f;
    const auto inner = std::minmax_element(rows.begin() + 1, rows.end() - 1);
    return *inner.second - *inner.first;
  };
  EXPECT_GT(spread(banded), spread(bare) + 6.0f) << "beds of light and dark stone";
}

TEST(MeshLight, LavaGlowsUnderTheVolcanosBillowsAtNight) {
  World w = world_of(Map::Volcano);
  Terrain cold = w.terrain;
  const terrain::Layer& laid = w.terrain.layer(3);
  // The hottest lava: laid last.
  std::size_t hot = laid.size();
  for (std::size_t i = 0; i < laid.size(); ++i)
    if (laid[i] > -900.0f && (hot == laid.size() || laid[i] > laid[hot])) hot = i;
  ASSERT_LT(hot, laid.size()) << "the volcano starts with lava laid";
  for (float& v : cold.write_layer(3)) v = -1000.0f;
  const float x = 1.25f * static_cast<float>(hot % 417) - 260.0f, z = 1.25f * static_cast<float>(hot / 417) - 260.0f;
  const float y = w.terrain.height(x, z);
  std::vector<ParticleInstance> puffs(24);
  for (std::size_t k = 0; k < puffs.size(); ++k) {
    ParticleInstance& p = puffs[k];
    p.color[0] = p.color[1] = p.color[2] = 0.35f;
    p.alpha = 0.9f;
    p.seed = static_cast<float>(k) + 0.5f;
    p.position[0] = x + static_cast<float>(k % 6) - 2.5f;
    p.position[1] = y + 3.0f + static_cast<float>(k / 6);
    p.position[2] = z + static_cast<float>(k % 4) - 1.5f;
    p.size = 4.0f;
  }
  const std::vector<std::uint8_t> noise = particles::noise_volume();
  const test::Output out = test::make_output(kW, kH);
  const Camera cam = test::looking({x + 10.0f, y + 5.0f, z + 10.0f}, {x, y + 4.0f, z}, kW, kH, static_cast<float>(w.time));
  Look night = plain_look(kNoGround);
  night.sun_elevation_deg = 4.0f;
  night.sun_intensity = 0.08f;
  // One renderer: the cold ground reaches it as a changed world does.
  Renderer r = renderer_for(w.terrain, noise);
  const auto frame = [&](const std::string& name, std::span<const ParticleInstance> list) {
    FrameScene scene;
    scene.billows = list;
    return test::draw(r, out, night, name, cam, scene);
  };
  const gpu::Image none = frame("lava_glow_none", {});
  const gpu::Image glowing = frame("lava_glow", puffs);
  cold.invalidate_all();
  r.upload_world(cold);
  const gpu::Image unlit = frame("lava_glow_cold", puffs);
  const std::vector<std::size_t> px = drawn_pixels(glowing, none);
  ASSERT_GT(px.size(), std::size_t{kW * kH / 20}) << "the billows fill part of the frame";
  const Stats g = stats_over(glowing, px), c = stats_over(unlit, px);
  EXPECT_GT(g.rgb[0], c.rgb[0] + 15.0f) << "the billows glow red from below";
  EXPECT_GT(g.rgb[0] - c.rgb[0], 2.0f * (g.rgb[2] - c.rgb[2]));
}

}  // namespace
}  // namespace kor::render
