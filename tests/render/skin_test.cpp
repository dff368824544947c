// The textured mech: the built-in model's reader, the atlas maps and their mip chains, and a frame
// of textured pieces through the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <jpeglib.h>

#include "content/blobs.h"
#include "render/mesh/mesh_store.h"
#include "render/mesh/skin.h"
#include "render_env.h"
#include "sim/draw/scenery.h"
#include "sim/mech/mech.h"

namespace kor::render {
namespace {

// Follows the mech's skin from its bytes to the screen. The first tests parse the built-in blob
// and damaged copies of it, then pack small hand-made maps into mip chains and decode JPEGs, and
// the last one draws the eight parts with the textured model off and on. Tests that touch the
// shared device read its count of uncaptured errors before their own work and compare it at the
// end, so the reading has to stay ahead of the first device call. The on/off switch for the
// textured model is set outside the renderer, so the test that uses it also puts it back.
std::vector<std::uint8_t> builtin_model() {
  const auto b = content::mech_model();
  return {b.begin(), b.end()};
}

TEST(SkinModel, ReadsTheBuiltInModelPartByPart) {
  auto model = skin::parse(content::mech_model());
  ASSERT_TRUE(model) << model.error().message;
  for (std::uint32_t k = 0; k < skin::kParts; ++k) {
    SCOPED_TRACE(k);
    const skin::PartView& p = (*model)[k];
    ASSERT_GT(p.index_count, 0u);
    const Triangles t = skin::mech_part(k);
    // One vertex per index, inside the part's bounds, in the part's atlas region.
    ASSERT_EQ(t.size(), p.index_count);
    // Positions get a 1e-4 tolerance against the part's bounds, but texture coordinates get none:
    // a vertex even slightly outside its region would sample a neighbouring part's texels.
    const skin::Region r = skin::region(k);
    for (const MeshVertex& v : t) {
      for (int i = 0; i < 3; ++i) {
        ASSERT_GE(v.pos[i], p.min[i] - 1e-4f);
        ASSERT_LE(v.pos[i], p.max[i] + 1e-4f);
      }
      ASSERT_NEAR(std::hypot(v.nrm[0], v.nrm[1], v.nrm[2]), 1.0f, 1e-5f);
      ASSERT_GE(v.uv[0], r.u0);
      ASSERT_LE(v.uv[0], r.u1);
      ASSERT_GE(v.uv[1], r.v0);
      ASSERT_LE(v.uv[1], r.v1);
      EXPECT_EQ(v.col, (std::array<float, 3>{1, 1, 1}));
    }
  }
  EXPECT_TRUE(skin::mech_part(8).empty());
  EXPECT_TRUE(skin::mech_part(255).empty());
  // The mesh store builds the pieces from the model.
  MeshKey key = MeshKey::of(MeshTag::MechModel);
  // The key's a picks the part, so this mesh must have as many vertices as part 1 has indices.
  key.a = 1;
  EXPECT_EQ(MeshStore(0).triangles(key).size(), (*model)[1].index_count);
}

// Each case damages one thing in a good blob and names the error it must give. Messages are
// matched as prefixes, so "half" can leave out the part number, which depends on where the middle
// of the model falls.
TEST(SkinModel, RejectsDamagedBlobsWithAClearError) {
  const std::vector<std::uint8_t> good = builtin_model();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "mech model: 0 bytes, shorter than its header"});
  // The header is 12 bytes: eight of magic, then the part count from byte 8. With nothing behind
  // it, part 0 is the first to run short.
  cases.push_back({"header only", {good.begin(), good.begin() + 12}, "mech model: truncated in part 0"});
  cases.push_back({"half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, "mech model: truncated in part"});
  cases.push_back({"one byte short", {good.begin(), good.end() - 1}, "mech model: truncated in part 7"});
  {
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte over", longer, "mech model: 1 bytes after the last part"});
  }
  {
    std::vector<std::uint8_t> magic = good;
    magic[7] = '2';
    cases.push_back({"magic", magic, "mech model: not a KORMECH1 blob"});
  }
  {
    std::vector<std::uint8_t> count = good;
    count[8] = 7;
    cases.push_back({"part count", count, "mech model: 7 parts, not 8"});
  }
  {
    // Part 0's first index pointed past its vertices.
    std::vector<std::uint8_t> index = good;
    // Reads the low 16 bits of part 0's vertex count, low byte first. Its indices start after the
    // 12-byte header, the part's own 32 bytes and 14 bytes a vertex: with 100 vertices, at 12 + 32
    // + 1400 = 1444. Two 0xff bytes there make the 16-bit index 65535. A change to the blob's
    // layout must change these offsets too.
    const std::uint32_t v = index[12] | (index[13] << 8);
    const std::size_t at = 12 + 32 + 14 * std::size_t{v};
    index[at] = 0xff;
    index[at + 1] = 0xff;
    cases.push_back({"index", index, "mech model: part 0 indexes vertex 65535"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = skin::parse(c.bytes);
    ASSERT_FALSE(parsed);
    // rfind with position 0 can match only at the start, so 0 means that the message begins with
    // the expected text.
    EXPECT_EQ(parsed.error().message.rfind(c.message, 0), 0u) << parsed.error().message;
  }
}

TEST(SkinAtlasMaps, PaintCodeAndMipChains) {
  struct Code {
    std::uint8_t g, b, alpha;
  };
  // The expected values fit one rule: g from 128 up is the result itself, and below that it is b
  // halved and rounded down. So 100, 90 gives 45, and the pairs at 128 and 127 sit on either side
  // of the switch.
  for (const Code c : {Code{200, 0, 200}, Code{100, 90, 45}, Code{128, 255, 128}, Code{127, 255, 127}, Code{0, 1, 0}})
    EXPECT_EQ(skin::code_alpha(c.g, c.b), c.alpha) << int(c.g) << " " << int(c.b);
  const std::vector<std::uint8_t> code = {9, 200, 0, 9, 100, 90};
  // Three bytes in, three out: the first pixel's 200, 0 becomes 200 and the second's 100, 90
  // becomes 45, each followed by two zeros. The red 9 has no effect.
  EXPECT_EQ(skin::paint_code(code), (std::vector<std::uint8_t>{200, 0, 0, 45, 0, 0}));

  struct Chain {
    std::uint32_t w, h;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
  };
  // Each side halves, rounding down, but stays at least 1, until both are 1. An empty list checks
  // the length alone: 2048 is 2 to the 11th, so 12 levels.
  const Chain chains[] = {
      {1, 1, {{1, 1}}},
      {1, 4, {{1, 4}, {1, 2}, {1, 1}}},
      {3, 1, {{3, 1}, {1, 1}}},
      {2048, 1024, {}},
  };
  for (const Chain& c : chains) {
    const std::vector<std::uint8_t> rgb(std::size_t{c.w} * c.h * 3, 7), second(std::size_t{c.w} * c.h * 3, 9);
    const auto chain = skin::pack_maps(c.w, c.h, rgb, second);
    if (c.levels.empty()) {
      EXPECT_EQ(chain.size(), 12u);
    } else {
      ASSERT_EQ(chain.size(), c.levels.size());
      for (std::size_t k = 0; k < chain.size(); ++k) {
        EXPECT_EQ(chain[k].width, c.levels[k].first);
        EXPECT_EQ(chain[k].height, c.levels[k].second);
      }
    }
    // Averaging a flat map must not drift: (4 * 7 + 2) >> 2 is still 7 at the last level. Colour
    // comes from the first map and alpha from the second.
    EXPECT_EQ(chain.back().rgba, (std::vector<std::uint8_t>{7, 7, 7, 9}));
  }
  // Rounded means of the 2 x 2 block; an odd width clamps the second column to the last.
  const std::vector<std::uint8_t> rgb = {0, 0, 0, 1, 1, 1, 10, 10, 10}, zero(9, 0);
  const auto chain = skin::pack_maps(3, 1, rgb, zero);
  EXPECT_EQ(chain[0].rgba, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 0, 10, 10, 10, 0}));
  // The single row counts twice, and the third pixel lies outside the one block, so its 10 never
  // enters. Without the added 2 the mean would drop to 0.
  EXPECT_EQ(chain[1].rgba, (std::vector<std::uint8_t>{1, 1, 1, 0}));  // (0 + 1 + 0 + 1 + 2) >> 2
}

// Encodes a flat grey image in memory, giving the decoding tests valid input of a chosen size.
// libjpeg allocates the output buffer, and this function has to free it.
std::vector<std::uint8_t> small_jpeg(int w, int h) {
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager goes in before the compressor is created, since creating it can already
  // report an error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Must follow the input colour space, from which libjpeg derives its defaults.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3, 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // mem and size are final only once compression has finished, so the copy comes after that and
  // before the free.
  std::vector<std::uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

TEST(SkinAtlasMaps, DecodesTheBuiltInMapsAndFailsOnBadOnes) {
  for (const auto map : {content::skin_colour_map(), content::skin_normal_map(), content::skin_code_map()}) {
    auto img = skin::decode_jpeg(map);
    ASSERT_TRUE(img) << img.error().message;
    EXPECT_EQ(img->width, 2048u);
    EXPECT_EQ(img->height, 1024u);
    EXPECT_EQ(img->rgb.size(), 2048u * 1024u * 3u);
  }
  const std::vector<std::uint8_t> junk(64, 0x5a);
  auto bad = skin::decode_jpeg(junk);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind("skin atlas: ", 0), 0u);
  std::vector<std::uint8_t> cut = small_jpeg(16, 16);
  // The first third of a valid stream must fail too, not come back as a partly filled image.
  cut.resize(cut.size() / 3);
  EXPECT_FALSE(skin::decode_jpeg(cut));

  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  const Layouts layouts = make_layouts(gpu, Caps{});
  const std::vector<std::uint8_t> a = small_jpeg(16, 8), b = small_jpeg(8, 8);
  // The maps share a height of 8 and differ only in width, 16 against 8, so comparing one side
  // alone would not be enough.
  auto differ = skin::SkinAtlas::load(gpu, layouts.skin.get(), a, b, a);
  ASSERT_FALSE(differ);
  EXPECT_EQ(differ.error().message, "skin atlas: its maps differ in size");
  auto fine = skin::SkinAtlas::load(gpu, layouts.skin.get(), a, a, a);
  EXPECT_TRUE(fine) << (fine ? "" : fine.error().message);
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}



TEST(SkinFrame, TexturedPiecesDrawThroughTheSkinPipelineOnlyWhileSwitchedOn) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  const Camera cam = test::looking_at({0, 2.5f, 7}, {0, 1.5f, 0}, 160.0f / 90.0f);
  Look look;
  look.debug_skip = 128 | 4;  // no ground: only the pieces cover the frame
  std::vector<DrawInstance> pieces;
  for (std::uint8_t k = 0; k < 8; ++k) {
    MeshKey key = MeshKey::of(MeshTag::MechModel);
    key.a = k;
    pieces.push_back(scenery::instance(Quat{1, 0, 0, 0}, {0, 1.5f, 0}, {1, 1, 1}, {0.5f, 0.1f, 0.05f}, key, 0));
  }
  FrameScene scene;
  scene.instances = pieces;

  // The plain frame comes first, on a renderer that has drawn nothing yet, so the missing atlas
  // and pipeline show that neither is made until a textured frame needs it.
  mech::set_textured_model(false);
  const gpu::Image plain = test::draw(r, out, look, "skin_off", cam, scene);
  EXPECT_FALSE(r.skin_atlas().has_value());
  EXPECT_FALSE(r.set().skin_pipeline.has_value());
  EXPECT_GT(test::covered(plain), 0.05);

  mech::set_textured_model(true);
  const gpu::Image skinned = test::draw(r, out, look, "skin_on", cam, scene);
  // Switched back before the first ASSERT: a fatal failure returns at once and would leave the
  // model textured for later tests in the process.
  mech::set_textured_model(false);
  ASSERT_TRUE(r.skin_atlas().has_value());
  EXPECT_TRUE(r.set().skin_pipeline.has_value());
  EXPECT_FALSE(r.build_error().has_value());
  EXPECT_GT(test::covered(skinned), 0.05);
  EXPECT_NE(plain.rgba, skinned.rgba);
  // The eight keys differ only in a, and each part keeps a draw range of its own.
  EXPECT_EQ(r.dynamic_list().ranges().size(), 8u);
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
