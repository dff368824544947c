// The UI renderer on the software adapter: a window with text drawn over a cleared frame, and the
// clip rectangles honoured as scissors.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <set>

#include "app/lang/lang.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/glyphs.h"
#include "app/ui/hud_paint.h"
#include "app/ui/kit.h"
#include "app/ui/choice_card.h"
#include "app/ui/text_layout.h"
#include "app/ui/painter.h"
#include "app/ui/ui.h"
#include "gpu/gpu_env.h"
#include "platform/png.h"

namespace kor::ui {
namespace {

namespace abi = gpu::abi;
constexpr std::uint32_t kW = 320, kH = 180;

struct Frame {
  gpu::Image image;
  std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
  }
};

// Clears a target to dark blue, runs `build` as one toolkit frame and paints it over the target.
template <class F>
Frame draw(Ui& ui, const std::string& name, F&& build) {
  gpu::Gpu& g = gpu::test::shared_gpu();
  gpu::TextureDesc td;
  td.label = "ui target";
  td.size = {kW, kH, 1};
  td.format = abi::TextureFormat::RGBA8Unorm;
  td.usage = abi::texture_usage::kRenderAttachment | abi::texture_usage::kCopySrc;
  gpu::Texture target = g.texture(td);
  gpu::TextureView view = g.view(target.get());

  ui.begin_frame(kW, kH, 1.0f, 1.0 / 60);
  build();
  ui.end_frame();

  g.push_error_scopes();
  gpu::CommandEncoder encoder = g.encoder("ui test");
  {
    abi::RenderPassColorAttachment color{};
    color.view = view.get();
    color.load_op = abi::LoadOp::Clear;
    color.clear_value = {0.0, 0.0, 0.25, 1.0};
    abi::RenderPassDescriptor desc{};
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    gpu::RenderPass pass = gpu::begin_render_pass(encoder.get(), desc);
    gpu::api().render_pass_end(pass.get());
  }
  auto painted = ui.paint(g, encoder.get(), view.get(), td.format, kW, kH);
  EXPECT_TRUE(painted) << painted.error().message;
  g.submit(std::move(encoder));
  auto caught = g.pop_error_scopes();
  EXPECT_TRUE(caught) << caught.error().message;
  auto image = g.read_texture(target.get(), kW, kH);
  EXPECT_TRUE(image) << image.error().message;
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/" + name + ".png", kW, kH, image->rgba);
  return Frame{std::move(*image)};
}

constexpr std::array<std::uint8_t, 4> kClear{0, 0, 64, 255};

TEST(UiRenderer, DrawsAWindowWithText) {
  Ui ui;
  const Frame f = draw(ui, "ui_window", [] {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("PAUSED");
    ImGui::Text("Velmora");
    ImGui::Text("RESUME  OPTIONS  QUIT");
    ImGui::End();
  });
  // Outside the window the frame is untouched.
  EXPECT_EQ(f.at(5, 5), kClear);
  EXPECT_EQ(f.at(300, 170), kClear);
  EXPECT_EQ(f.at(230, 60), kClear);
  // The window's body is the dark theme's near-opaque grey over blue; its title bar is lighter.
  const auto body = f.at(200, 110);
  EXPECT_NE(body, kClear);
  EXPECT_LT(std::abs(int(body[0]) - int(body[1])), 6);
  const auto title = f.at(150, 28);
  EXPECT_GT(title[2], title[0] + 40) << "the title bar is the theme's blue";
  // Text: bright pixels on both text lines of the body, none below them.
  auto bright_rows = [&](std::uint32_t y0, std::uint32_t y1) {
    int n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = 25; x < 215; ++x) {
        const auto p = f.at(x, y);
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
      }
    return n;
  };
  EXPECT_GT(bright_rows(45, 60), 40);
  EXPECT_GT(bright_rows(62, 78), 80);
  EXPECT_EQ(bright_rows(85, 115), 0);
}

TEST(UiRenderer, ClipRectanglesCutTheDrawing) {
  Ui ui;
  const Frame f = draw(ui, "ui_clip", [] {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->PushClipRect(ImVec2(100, 50), ImVec2(200, 120));
    list->AddRectFilled(ImVec2(0, 0), ImVec2(320, 180), IM_COL32(255, 0, 0, 255));
    list->PopClipRect();
    // Partly off the frame: the scissor is clamped to the target.
    list->AddRectFilled(ImVec2(300, 160), ImVec2(400, 260), IM_COL32(0, 255, 0, 255));
  });
  EXPECT_EQ(f.at(150, 80), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(f.at(99, 80), kClear);
  EXPECT_EQ(f.at(200, 80), kClear);
  EXPECT_EQ(f.at(150, 49), kClear);
  EXPECT_EQ(f.at(150, 120), kClear);
  EXPECT_EQ(f.at(310, 170), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(f.at(299, 170), kClear);
}

// The one blending rule of the UI: premultiplied colours, source + destination x (1 - alpha).
// Translucent black darkens, a colour with alpha 0 adds light, and an anti-aliased edge mixes
// the shape with what is behind it instead of adding its colour on top.
TEST(UiRenderer, ColoursArePremultipliedAndEdgesFadeToNothing) {
  Ui ui;
  const Frame f = draw(ui, "ui_blend", [&] {
    Painter& p = ui.context().painter({Order::Middle, "blend"});
    p.fill_rect({10, 10, 60, 60}, 0, {0, 0, 0, 128});            // half black
    p.fill_rect({80, 10, 130, 60}, 0, {100, 0, 0, 0});           // adds red
    p.fill_rect({150.5f, 10, 200, 60}, 0, {255, 0, 0, 255});     // opaque red, a half-covered column
    p.set_opacity(0.5f);
    p.fill_rect({220, 10, 270, 60}, 0, {255, 255, 255, 255});    // white at half opacity
  });
  auto near = [](std::array<std::uint8_t, 4> got, std::array<int, 3> want) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(got[c]) - want[c]) > 3) return false;
    return true;
  };
  EXPECT_TRUE(near(f.at(35, 35), {0, 0, 32}));
  EXPECT_TRUE(near(f.at(105, 35), {100, 0, 64}));
  EXPECT_TRUE(near(f.at(175, 35), {255, 0, 0}));
  EXPECT_TRUE(near(f.at(245, 35), {128, 128, 160}));
  // The edge column: red and blue share the pixel; a fringe that kept its colour would add
  // red over the full blue.
  const auto edge = f.at(150, 35);
  EXPECT_GT(edge[0], 60);
  EXPECT_LT(edge[0], 200);
  EXPECT_NEAR(edge[0] / 255.0 + edge[2] / 64.0, 1.0, 0.08);
  EXPECT_EQ(f.at(148, 35), kClear);
}

// Bright pixels (any channel above 150) and distinct colours inside a rectangle of the frame.
struct Stats {
  int bright = 0;
  std::size_t colours = 0;
};
Stats stats(const Frame& f, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  Stats s;
  std::set<std::uint32_t> seen;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const auto p = f.at(x, y);
      if (p[0] > 150 || p[1] > 150 || p[2] > 150) ++s.bright;
      seen.insert(p[0] | p[1] << 8 | p[2] << 16);
    }
  s.colours = seen.size();
  return s;
}

// Every primitive of the painter and the kit, and a block of text in each language through its
// own fonts: a picture to look at (KOR_TEST_PNG_DIR) and statistics that a broken tessellation,
// a missing glyph page or a wrong font would move.
TEST(UiRenderer, GalleryOfPrimitivesAndTextInEveryLanguage) {
  Ui ui;
  const Frame shapes = draw(ui, "ui_gallery_shapes", [&] {
    Context& c = ui.context();
    Painter& p = c.painter({Order::Middle, "gallery"});
    p.rect({10, 10, 70, 50}, Radii(2, 12, 12, 2), kButtonFill, {2, kAccent}, StrokePlace::Inside);
    p.rect({80, 10, 140, 50}, Radii(8), {}, {3, kGold}, StrokePlace::Outside);
    p.circle({175, 30}, 18, kMinusRed, {2, kText});
    const Vec2 star[] = {{220, 12}, {226, 26}, {242, 28}, {230, 38}, {234, 52}, {220, 44}, {206, 52}, {210, 38}, {198, 28}, {214, 26}};
    p.polygon(star, kAmber);
    const Vec2 zig[] = {{255, 15}, {270, 45}, {285, 15}, {300, 45}};
    p.dashed(zig, {2, kAccentHover}, 5, 3);
    p.line({10, 62}, {310, 62}, {0.5f, kText});
    hud::paint_marker(p, 30, 90, true);
    for (std::uint8_t k = 1; k <= 5; ++k) hud::kind_glyph(p, 55 + k * 22.0f, 90, k, 6, kText);
    thumb_glyph(p, 200, 90, 10, true, kText);
    thumb_glyph(p, 225, 90, 10, false, kText);
    for (std::uint8_t k = 0; k <= 5; ++k) paint_icon_badge(p, 20 + k * 30.0f, 130, 12, k, kAccent);
    for (std::uint8_t k = 0; k <= 8; ++k) paint_list_row(p, Rect::from_size({10.0f + k * 34, 146}, {30, 16}), "", k, k == 4, 1);
    Rect button{190, 115, 250, 145};
    paint_button(p, button, "RESUME", true, 13);
    paint_gauge_scale(p, 20, 300, 174, 3.0);
    garage::choice_card(p, {260, 80, 315, 105}, "ON", "", true, true, 0.7f, 1.0f);
  });
  EXPECT_GT(stats(shapes, 0, 0, kW, kH).colours, 200u) << "anti-aliased edges make many shades";
  EXPECT_GT(stats(shapes, 160, 15, 190, 45).bright, 300) << "the filled circle";
  EXPECT_EQ(shapes.at(5, 175), kClear);

  for (std::size_t li = 0; li < lang::kLangCount; ++li) {
    const auto l = static_cast<lang::Lang>(li);
    lang::set_current(l);
    fonts::install(ui.context());
    const lang::LangTable& table = lang::table(l);
    std::string block;
    int lines = 0;
    for (const lang::LangEntry& e : table.entries) {
      if (e.forms.empty() || e.forms[0].size() < 12 || e.forms[0].find('{') != std::string_view::npos) continue;
      block += std::string(e.forms[0]) + "\n";
      if (++lines == 5) break;
    }
    if (l == lang::Lang::En) block = "PAUSED  RESUME  OPTIONS\nThe quick mech jumps over the lazy drone.\n▶ ⚙ 12 m/s² · 3 × 4 · 20 °C";
    const Frame f = draw(ui, "ui_gallery_text_" + std::string(table.code), [&] {
      Painter& p = ui.context().painter({Order::Middle, "text"});
      TextJob job = TextJob::single(block, proportional(15), kText);
      job.wrap_width = 300;
      job.max_rows = 9;
      const GalleyRef g = p.layout().layout(job);
      EXPECT_EQ(g->missing, 0u) << table.code;
      p.text({10, 8}, g, kText);
      paint_text(p, 160, 160, kCenter, table.name, display(18), 2.0f, kAccent);
    });
    const Stats s = stats(f, 0, 0, kW, 140);
    EXPECT_GT(s.bright, 800) << table.code << ": the text is drawn";
    EXPECT_GT(s.colours, 20u) << table.code << ": glyph edges are smooth";
    EXPECT_GT(stats(f, 100, 145, 220, 175).bright, 40) << table.code << ": the native name";
  }
  lang::set_current(lang::Lang::En);
  lang::set_fonts_language(lang::kNoFonts);
}

TEST(UiRenderer, AnEmptyFrameDrawsNothing) {
  Ui ui;
  const Frame f = draw(ui, "ui_empty", [] {});
  EXPECT_EQ(f.at(160, 90), kClear);
}

}  // namespace
}  // namespace kor::ui
