// The grass tufts: capacity, blade indices, and the cull's arguments and tufts read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "render_env.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;

TEST(Grass, CapacityFollowsTheLook) {
  struct Case {
    std::uint32_t k;
    bool lite;
    std::uint32_t want;
  };
  // The wanted count is grass_k thousands held between 10,000 and 600,000, so 5 rises to the floor
  // and 1000 falls to the ceiling. Lite takes the floor whatever grass_k says.
  const Case cases[] = {{5, false, 10'000}, {10, false, 10'000}, {160, false, 160'000},
                        {1000, false, 600'000}, {1000, true, 10'000}, {160, true, 10'000}};
  for (const Case& c : cases) {
    Look l;
    l.grass_k = c.k;
    l.lite = c.lite;
    EXPECT_EQ(grass::wanted_count(l), c.want) << c.k << " " << c.lite;
  }
}

TEST(Grass, BladesAreSevenTrianglesUpTheirOwnNineVertices) {
  const auto idx = grass::tuft_indices();
  for (std::uint32_t blade = 0; blade < 3; ++blade)
    for (std::uint32_t t = 0; t < 7; ++t) {
      // Indices run blade by blade, seven triangles of three, so blade 1's triangle 2 starts at (7
      // + 2) * 3 = 27. Its vertices must stay within 9 to 17, or the blades would be joined to
      // each other.
      const std::uint32_t* tri = &idx[(blade * 7 + t) * 3];
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(tri[k], 9 * blade);
        EXPECT_LT(tri[k], 9 * blade + 9);
      }
      // The strip walks up the blade one vertex a triangle.
      EXPECT_EQ(tri[0] - 9 * blade, t);
    }
  // Three blades of seven triangles make 63 indices, so 62 is the last one, and 26 is 2 * 9 + 8,
  // the ninth vertex of the third blade.
  EXPECT_EQ(idx[62], 26u);  // the last blade's tip
}

const Terrain& valley() {
  // Generated once and shared by the tests that ask for it, so they must leave it unchanged. A
  // failure aborts the whole run, as there is no terrain to return a reference to.
  static const Terrain terrain = [] {
    auto made = Terrain::generate(Map::Valley);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message.c_str());
      std::abort();
    }
    return std::move(*made);
  }();
  return terrain;
}

// The densest meadow within 20 m of the middle, on dry ground.
glm::vec2 grassy_spot(const Terrain& t) {
  // Starting below zero lets a dry cell with no grass at all still win over none. The comparison
  // is strict, so the first of equal cells is kept and the spot is the same on each run. Cells 192
  // and 224 lie at -20 and 20 m (1.25 * 192 - 260 = -20). With no dry cell the middle of the map
  // is returned.
  float best = -1.0f;
  glm::vec2 at{0.0f};
  for (int j = 192; j <= 224; j += 2)
    for (int i = 192; i <= 224; i += 2) {
      const std::size_t c = terrain::cell_index(i, j);
      const float g = t.layer(terrain::kGrass)[c];
      if (t.layer(terrain::kHeight)[c] > 0.5f && g > best) {
        best = g;
        at = {1.25f * static_cast<float>(i) - 260.0f, 1.25f * static_cast<float>(j) - 260.0f};
      }
    }
  return at;
}

// A renderer over the valley without the film look, a 160 x 90 output and the meadow spot
// with its ground height.
struct Meadow {
  // The members initialise in this order and lean on it: the error count is taken before the
  // renderer exists, so errors raised while building it count too, and the height needs both the
  // terrain and the spot.
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  const Terrain& terrain = valley();
  const glm::vec2 spot = grassy_spot(terrain);
  const float y = terrain.height(spot.x, spot.y);
  Renderer r = Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {}, Caps{});
  const test::Output out = test::make_output(160, 90);

  Meadow() { r.film = false; }
  // Looking from `eye` at `target`, both offsets from the spot on its ground.
  Camera camera(glm::vec3 eye, glm::vec3 target) const {
    return test::looking_at({spot.x + eye.x, y + eye.y, spot.y + eye.z},
                            {spot.x + target.x, y + target.y, spot.y + target.z}, 160.0f / 90.0f);
  }
};

struct Readback {
  // The five words of an indexed indirect draw: index count, instance count, first index, base
  // vertex and first instance. The cull writes the second one, the number of tufts kept.
  std::array<std::uint32_t, 5> args{};
  std::vector<std::array<float, 12>> tufts;
};

// Copies the cull's buffers into one mappable buffer, submits and reads it back, so it shows the
// state the last draw left behind. The arguments sit at byte 0 and the tufts start at byte 32,
// past the 20 bytes of arguments. A failed read is reported as a test failure and yields zeroed
// arguments and no tufts.
Readback read_grass(const Renderer& r, bool with_tufts) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const Grass& g = r.grass();
  const std::uint64_t tuft_bytes = with_tufts ? std::uint64_t{g.count()} * kTuftBytes : 0;
  gpu::Buffer staging = gpu.buffer("grass read", abi::buffer_usage::kMapRead | abi::buffer_usage::kCopyDst,
                                   32 + tuft_bytes);
  gpu::CommandEncoder enc = gpu.encoder("grass read");
  gpu::api().command_encoder_copy_buffer_to_buffer(enc.get(), g.args_buffer(), 0, staging.get(), 0, kGrassArgsBytes);
  if (with_tufts)
    gpu::api().command_encoder_copy_buffer_to_buffer(enc.get(), g.tufts_buffer(), 0, staging.get(), 32, tuft_bytes);
  gpu.submit(std::move(enc));
  Readback out;
  auto bytes = gpu.read_buffer(staging.get(), 0, 32 + tuft_bytes);
  if (!bytes) {
    ADD_FAILURE() << bytes.error().message;
    return out;
  }
  std::memcpy(out.args.data(), bytes->data(), kGrassArgsBytes);
  // The count comes from the device, while just count() tufts were copied. Without the bound a
  // larger number would read past the end of the bytes; the caller checks the raw value itself.
  const std::uint32_t kept = std::min(out.args[1], g.count());
  out.tufts.resize(with_tufts ? kept : 0);
  for (std::size_t i = 0; i < out.tufts.size(); ++i)
    std::memcpy(out.tufts[i].data(), bytes->data() + 32 + i * kTuftBytes, kTuftBytes);
  return out;
}

// Share of pixels whose colour differs by more than 8 in a channel.
double changed_share(const gpu::Image& a, const gpu::Image& b) {
  // Images that can't be compared give 0, which fails the callers' lower bounds and avoids
  // dividing by zero.
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 0.0;
  return static_cast<double>(test::changed(a, b)) / static_cast<double>(a.rgba.size() / 4);
}

TEST(Grass, CullKeepsTuftsInTheTileWithinCapacity) {
  Meadow m;
  Renderer& r = m.r;
  const Camera cam = m.camera({0, 3, 12}, {0, 0, -6});
  struct Case {
    const char* name;
    std::uint32_t k;
    // Mode 0 draws tufts, 1 the field, 2 shells and 3 no grass at all.
    std::uint32_t mode;
    bool hangar;
    bool kept;  // some tufts kept
  };
  const Case cases[] = {
      {"10 thousand", 10, 0, false, true},
      {"40 thousand", 40, 0, false, true},
      {"field mode runs no cull", 40, 1, false, false},
      {"hangar runs no cull", 40, 0, true, false},
  };
  // Carried from the first case to the second, so the 10 thousand case has to stay ahead of the 40
  // thousand one.
  std::uint32_t kept_10k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look look;
    look.grass_k = c.k;
    look.grass_mode = c.mode;
    look.debug_skip = 1 | 4 | 128;  // the ground's shading costs the software rasteriser dear
    r.hangar = c.hangar;
    test::draw(r, m.out, look, "grass_cull", cam);
    // Capacity follows the look even where no cull runs: the field and hangar cases still hold
    // 40,000 tufts and keep none of them.
    EXPECT_EQ(r.grass().count(), c.k * 1000);
    const Readback back = read_grass(r, true);
    EXPECT_EQ(back.args[0], kTuftIndexCount);
    EXPECT_LE(back.args[1], r.grass().count());
    // The OR is zero just when all three are, so one check covers the first index, base vertex and
    // first instance.
    EXPECT_EQ(back.args[2] | back.args[3] | back.args[4], 0u);
    EXPECT_EQ(back.args[1] > 0, c.kept) << back.args[1];
    if (c.k == 10 && c.kept) kept_10k = back.args[1];
    if (c.k == 40 && c.kept) {
      EXPECT_GT(back.args[1], kept_10k);
    }
    // Every tuft lies in the tile round the field centre, on the ground, with a sound size.
    const Globals& g = r.last_globals();
    // The frame's own globals give the tile's width and centre, so the bounds below are the ones
    // this very draw used. A tile of width w reaches w / 2 either way from the centre.
    const float tile = g.params2[1], cx = g.params2[2], cz = g.params2[3];
    for (const auto& t : back.tufts) {
      ASSERT_LE(std::abs(t[0] - cx), 0.5f * tile);
      ASSERT_LE(std::abs(t[2] - cz), 0.5f * tile);
      // Tufts are sunk 3 cm into the ground. The half metre of slack leaves room for the shader's
      // height to differ from the terrain's.
      ASSERT_NEAR(t[1], m.terrain.height(t[0], t[2]) - 0.03f, 0.5f);
      ASSERT_GT(t[3], 0.0f);
      ASSERT_LT(t[3], 1.92f);  // 1.3 x 1.4 x 1.05 at most
      // These two values form a unit vector, so a tuft that was never written, with zeros here,
      // would fail.
      ASSERT_NEAR(t[4] * t[4] + t[5] * t[5], 1.0f, 1e-3f);
    }
  }
  r.hangar = false;
  EXPECT_EQ(m.gpu.uncaptured_errors(), m.uncaptured);
}

TEST(Grass, TuftsStandOnTheValleyNearTheEye) {
  Meadow m;
  const Camera cam = m.camera({0, 1.6f, 8}, {0, 0.2f, -4});
  Look look;
  look.grass_k = 60;
  look.grass_mode = 3;
  look.debug_skip = 1 | 4 | 128;  // no ground: the tufts stand against the fog
  // Mode 3 is the reference picture: same camera and same skipped passes, so the grass is what
  // sets the second picture apart. A fifth of the 14,400 pixels means more than 2,880 of them must
  // change.
  const gpu::Image bare = test::draw(m.r, m.out, look, "grass_valley_bare", cam);
  look.grass_mode = 0;
  const gpu::Image tufts = test::draw(m.r, m.out, look, "grass_valley_tufts", cam);
  ASSERT_EQ(bare.rgba.size(), tufts.rgba.size());
  EXPECT_GT(changed_share(bare, tufts), 0.2);
  EXPECT_EQ(m.gpu.uncaptured_errors(), m.uncaptured);
}

// Draw calls recorded for the scene pass of the latest frame; read it before the next draw
// replaces the records. Without such a pass it is 0.
std::uint32_t scene_draws(const Renderer& r) {
  for (const PassRecord& p : r.passes())
    if (p.label == "scene") return p.draws;
  return 0;
}

TEST(Grass, ShellsStandOnTheValleyInTheirMode) {
  Meadow m;
  Renderer& r = m.r;
  const test::Output& out = m.out;
  ASSERT_TRUE(r.set().grass_set.shells.has_value());  // a set built whole has all three
  const Camera cam = m.camera({0, 1.6f, 8}, {0, 0.2f, -4});
  Look look;
  look.grass_k = 60;
  look.debug_skip = 1 | 4 | 128;  // no ground: the grass stands against the fog
  look.grass_mode = 3;
  const gpu::Image bare = test::draw(r, out, look, "grass_shells_bare", cam);
  const std::uint32_t bare_draws = scene_draws(r);
  look.grass_mode = 2;
  const gpu::Image shells = test::draw(r, out, look, "grass_shells", cam);
  // The shells cost one draw more than the bare scene, however many layers they show.
  EXPECT_EQ(scene_draws(r), bare_draws + 1);
  look.grass_mode = 0;
  const gpu::Image tufts = test::draw(r, out, look, "grass_shells_tufts", cam);
  EXPECT_GT(changed_share(bare, shells), 0.2);
  EXPECT_GT(changed_share(tufts, shells), 0.2);
  // The shells take the meadow's colours: green over red, and lighter than the fog's floor.
  double red = 0.0, green = 0.0;
  // Steps over whole RGBA pixels and sums those whose red changed from the bare picture, so the
  // fog behind the grass doesn't weigh in.
  for (std::size_t i = 0; i < shells.rgba.size(); i += 4)
    if (bare.rgba[i] != shells.rgba[i]) {
      red += shells.rgba[i];
      green += shells.rgba[i + 1];
    }
  EXPECT_GT(green, red);
  // The hangar draws no grass.
  r.hangar = true;
  // The hangar needs a bare count of its own, since its scene holds other draws than the valley's.
  look.grass_mode = 3;
  test::draw(r, out, look, "grass_shells_hangar_bare", cam);
  const std::uint32_t hangar_draws = scene_draws(r);
  look.grass_mode = 2;
  test::draw(r, out, look, "grass_shells_hangar", cam);
  EXPECT_EQ(scene_draws(r), hangar_draws);
  r.hangar = false;
  EXPECT_EQ(m.gpu.uncaptured_errors(), m.uncaptured);
}

TEST(Grass, ALazySetBuildsWhatTheModeLacksAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::uint32_t first, then;
  };
  const Case cases[] = {{"shells, then tufts", 2, 0}, {"tufts, then shells", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("KOR_LAZY_PIPELINES", "1", 1);
    // The variable is set just around the creation, where the renderer picks up its lazy state,
    // and cleared at once so that renderers made later in the process are built whole.
    Renderer r = test::make_renderer(Map::Valley);
    ::unsetenv("KOR_LAZY_PIPELINES");
    ASSERT_TRUE(r.lazy());
    const test::Output out = test::make_output(32, 18);
    Look look;
    look.debug_skip = 1 | 4 | 128;
    look.grass_mode = c.first;
    test::draw(r, out, look, "grass_lazy_first");
    // A reference into the renderer's set, so the checks after the second draw see what that draw
    // added.
    const GrassPipelines& g = r.set().grass_set;
    EXPECT_EQ(g.cull.has_value(), c.first == 0);
    EXPECT_EQ(g.draw.has_value(), c.first == 0);
    EXPECT_EQ(g.shells.has_value(), c.first == 2);
    // The handle of the pipeline built first. Finding the same one after the mode changes shows
    // that the second draw added the missing pipelines and didn't rebuild this one.
    const abi::RenderPipeline kept = c.first == 2 ? g.shells->get() : g.draw->get();
    look.grass_mode = c.then;
    test::draw(r, out, look, "grass_lazy_then");
    EXPECT_TRUE(g.cull.has_value());
    EXPECT_TRUE(g.draw.has_value());
    EXPECT_TRUE(g.shells.has_value());
    EXPECT_EQ(c.first == 2 ? g.shells->get() : g.draw->get(), kept);
  }
}

TEST(Grass, ALazySetBuildsTheTuftsPipelinesOnFirstNeed) {
  ::setenv("KOR_LAZY_PIPELINES", "1", 1);
  Renderer r = test::make_renderer(Map::Valley);
  ::unsetenv("KOR_LAZY_PIPELINES");
  ASSERT_TRUE(r.lazy());
  EXPECT_FALSE(r.set().grass_set.cull.has_value());
  const test::Output out = test::make_output(32, 18);
  Look look;
  look.debug_skip = 1 | 4 | 128;
  test::draw(r, out, look, "grass_lazy_field");
  EXPECT_FALSE(r.set().grass_set.draw.has_value());  // the field wants none
  look.grass_mode = 0;
  test::draw(r, out, look, "grass_lazy_tufts");
  EXPECT_TRUE(r.set().grass_set.cull.has_value());
  EXPECT_TRUE(r.set().grass_set.draw.has_value());
  // The cull has to come before the scene in the frame, because it writes the arguments and tufts
  // that the scene's draw reads.
  EXPECT_EQ(r.passes().front().label, "grass cull");
}

}  // namespace
}  // namespace kor::render
