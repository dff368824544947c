// The front end's screens drawn by App::frame on the software adapter at 1280 x 720 and 640 x 480
// points in English, German and Japanese, checked by statistics of their pictures: the panel's
// ink where the panel stands, the accent of the primary buttons, and that the three languages
// draw different texts on the same layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/screens/options.h"
#include "app/screens/tv.h"
#include "app/shell/app.h"
#include "app/ui/fonts.h"
#include "app/ui/ui.h"
#include "platform/png.h"
#include "../shell/support.h"

namespace kor::app {
namespace {

// Points per screen; drawn at a density that keeps the pictures at most 640 x 360 pixels (the
// pixels of a full-size picture with KOR_SHOT_FULL set).
struct Size {
  float w, h;
};

struct Shots {
  App app{std::nullopt};
  std::uint32_t pw, ph;
  Shots(Size points) {
    measure(points);
    app.restore_state();
    if (auto gpu = test::headless_device(pw, ph)) app.device_recovered(std::move(gpu));
    test::light_look(app);  // the screens are what the pictures show, not the world behind them
  }
  // The screens at another size from the next frame on, as after a window's resize.
  void resize(Size points) {
    measure(points);
    test::resize_headless(app, pw, ph);
  }
  void measure(Size points) {
    const bool full = std::getenv("KOR_SHOT_FULL") != nullptr;
    const double scale = full ? 1.0 : std::min(640.0 / points.w, 360.0 / points.h);
    pw = static_cast<std::uint32_t>(std::lround(points.w * scale));
    ph = static_cast<std::uint32_t>(std::lround(points.h * scale));
    app.headless_scale = scale;
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) {
      app.pacer.deadline.reset();
      app.frame();
    }
  }
  gpu::Image picture(const std::string& name) {
    auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), pw, ph);
    EXPECT_TRUE(image) << image.error().message;
    if (!image) return {};
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) std::swap(image->rgba[i], image->rgba[i + 2]);  // BGRA
    if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
      (void)platform::write_png(std::string(dir) + "/" + name + ".png", pw, ph, image->rgba);
    return *image;
  }
};

struct Stats {
  double accent = 0;  // share of accent-coloured pixels
  double bright = 0;  // share of near-white pixels (texts)
  std::uint32_t rows_with_ink = 0;
};
Stats stats(const gpu::Image& img, std::uint32_t w, std::uint32_t h) {
  Stats s;
  std::size_t accent = 0, bright = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    bool ink = false;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
      const int r = img.rgba[i], g = img.rgba[i + 1], b = img.rgba[i + 2];
      if (g > 150 && b > 140 && r < 120) ++accent;
      if (r > 200 && g > 200 && b > 200) ++bright, ink = true;
    }
    if (ink) ++s.rows_with_ink;
  }
  s.accent = static_cast<double>(accent) / (w * h);
  s.bright = static_cast<double>(bright) / (w * h);
  return s;
}

// Mean absolute difference of two pictures of one size.
double difference(const gpu::Image& a, const gpu::Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / static_cast<double>(a.rgba.size());
}

void end_run(game::Game& g, bool won) {
  game::start(g);
  game::RunSummary s;
  s.result.grade = won ? 'A' : 'C';
  s.result.waves = won ? 5 : 2;
  s.result.kills = 17;
  s.result.dodges = 4;
  s.result.hull = 0.73f;
  s.result.time = 247.5f;
  s.result.score = 12840;
  s.result.won = won ? 1 : 0;
  g.summary = s;
  g.end_delay = 0.0f;
}

TEST(HeadlessFrontEnd, EveryScreenAtTwoSizesInThreeLanguages) {
  test::fresh_data_base();
  const lang::Lang langs[3] = {lang::Lang::En, lang::Lang::De, lang::Lang::Ja};
  const Size sizes[2] = {{1280, 720}, {640, 480}};
  Shots s(sizes[0]);  // one App, turned to the second size after the first
  ASSERT_TRUE(s.app.gpu && s.app.game);
  for (const Size size : sizes) {
    s.resize(size);
    const std::string tag = std::to_string(static_cast<int>(size.w)) + "x" + std::to_string(static_cast<int>(size.h));
    gpu::Image title[3];
    for (int l = 0; l < 3; ++l) {
      lang::set_current(langs[l]);
      const std::string code(lang::table(langs[l]).code);
      s.app.options_at_start = false;
      s.frames();
      title[l] = s.picture("title_" + tag + "_" + code);
      const Stats t = stats(title[l], s.pw, s.ph);
      EXPECT_GT(t.accent, 0.004) << "START and the selected map, " << code << " " << tag;
      EXPECT_GT(t.rows_with_ink, s.ph / 8) << "the logo, legend and labels, " << code << " " << tag;

      s.app.options_at_start = true;
      s.app.options_page = 0;
      s.frames();
      const Stats o = stats(s.picture("options_" + tag + "_" + code), s.pw, s.ph);
      EXPECT_GT(o.bright, 0.001) << "the rows' values";
      if (l == 2) {  // the pages of cards and the slider, in the language with the most glyphs
        s.app.options_page = 1;
        s.frames();
        (void)s.picture("options_language_" + tag + "_" + code);
        s.app.options_page = 4;
        s.frames();
        (void)s.picture("options_sound_" + tag + "_" + code);
        s.app.options_page = 0;
      }
      s.app.options_at_start = false;

      game::start(*s.app.game);
      s.app.set_paused(true);
      s.frames();
      const Stats p = stats(s.picture("pause_" + tag + "_" + code), s.pw, s.ph);
      EXPECT_GT(p.accent, 0.002) << "RESUME's plate";
      s.app.pause_action(1, 0);
      s.frames();
      (void)s.picture("pause_options_" + tag + "_" + code);
      s.app.options_open = false;
      s.app.set_paused(false);

      end_run(*s.app.game, l != 1);
      s.frames();
      const Stats d = stats(s.picture("debrief_" + tag + "_" + code), s.pw, s.ph);
      EXPECT_GT(d.accent, 0.002) << "the grade and Menu";
      s.app.game->summary.reset();
      s.app.game->run_active = false;
      if (l == 0 && size.w == 1280) {
        s.app.dev_overlay = true;  // the settings window over the title
        s.frames();
        const Stats w = stats(s.picture("settings_" + tag), s.pw, s.ph);
        EXPECT_GT(w.bright, 0.001) << "the window's labels";
        s.app.dev_overlay = false;
      }
    }
    EXPECT_GT(difference(title[0], title[1]), 0.05) << "German texts differ from English ones";
    EXPECT_GT(difference(title[0], title[2]), 0.05) << "so do Japanese ones";
  }
  lang::set_current(lang::Lang::En);
}

// The pairing panel shows the options' mail link as a code a phone's reader decodes to that link.
TEST(HeadlessFrontEnd, ThePairingCodeDecodesToItsLink) {
  const auto zbar = test::find_program("zbarimg");
  if (!zbar) GTEST_SKIP() << "needs zbarimg (zbar-tools)";
  const auto dir = test::fresh_data_base();
  Shots s({640, 360});
  ASSERT_TRUE(s.app.gpu && s.app.game);
  const std::string link = options::mail_link();
  tv::publish_link(link);
  s.frames();
  const gpu::Image img = s.picture("tv_qr");
  tv::clear_link();
  const std::string file = (dir / "qr.png").string();
  ASSERT_TRUE(platform::write_png(file, s.pw, s.ph, img.rgba));
  FILE* pipe = popen((*zbar + " --quiet --raw " + file + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string decoded;
  char buf[512];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) decoded.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << decoded;
  while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
  EXPECT_EQ(decoded, link);
}

}  // namespace
}  // namespace kor::app
