// When things fail: the mail link, the link opener's checks and its program, the crash hook's
// way out of a worker thread, and the unsupported-GPU screen's buttons.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "app/net/web_host.h"
#include "app/lang/lang.h"
#include "app/shell/failure.h"
#include "app/shell/link.h"
#include "app/shell/unsupported_screen.h"
#include "app/telemetry/update.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/ui.h"
#include "base/error.h"
#include "platform/dialogs.h"
#include "support.h"

namespace kor::app {
namespace {

using unsupported::Report;

std::string body_of(const std::string& link) { return link.substr(link.find("&body=") + 6); }

TEST(MailLink, EncodesTheBodyAndCutsALongError) {
  const Report plain{"caf\u00e9 ~ok", std::string("llvmpipe (Gl)"), false, 3};
  const std::string link = unsupported::mail_link(plain, "ignored");
  EXPECT_TRUE(link.starts_with("mailto:hello@velmora.example?subject=Velmora&body=")) << link;
  const std::string body = body_of(link);
  struct Case {
    const char* part;
    bool present;
  };
  const Case cases[] = {
      {"%0D%0A%0D%0A%0D%0A---%0D%0AError%3A%20caf%C3%A9%20~ok%0D%0A", true},
      {"Platform%3A%20linux%20x86_64%0D%0AGPU%3A%20llvmpipe%20%28Gl%29%0D%0A", true},
      {"Version%3A%20Velmora%20681%0D%0A", true},
      {"ignored", false},
      {" ", false},
      {"\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(body.find(c.part) != std::string::npos, c.present) << c.part << "\n" << body;
  EXPECT_TRUE(body.ends_with("681%0D%0A"));

  // No GPU in the report: the adapter label, and without one "none found".
  EXPECT_NE(unsupported::mail_link({"x", std::nullopt, false, 255}, "Some GPU (Vulkan)").find("GPU%3A%20Some%20GPU"),
            std::string::npos);
  EXPECT_NE(unsupported::mail_link({"x", std::nullopt, false, 255}, "").find("GPU%3A%20none%20found"),
            std::string::npos);

  // 600 characters go whole; 700 (two-byte ones) are cut to 600 and an ellipsis.
  const auto error_part = [](const std::string& link) {
    const std::string b = body_of(link);
    const std::size_t from = b.find("Error%3A%20") + 11;
    return b.substr(from, b.find("%0D%0APlatform") - from);
  };
  EXPECT_EQ(error_part(unsupported::mail_link({std::string(600, 'a'), std::nullopt, false, 255}, "")),
            std::string(600, 'a'));
  std::string long_error;
  for (int i = 0; i < 700; ++i) long_error += "\u00e9";
  std::string cut;
  for (int i = 0; i < 600; ++i) cut += "%C3%A9";
  EXPECT_EQ(error_part(unsupported::mail_link({long_error, std::nullopt, false, 255}, "")), cut + "%E2%80%A6");
  EXPECT_TRUE(link::allowed(unsupported::mail_link({long_error, std::nullopt, false, 255}, "")));
}

TEST(LinkOpener, OpensOnlyTheGamesOwnLinks) {
  const std::pair<const char*, bool> cases[] = {
      {"https://velmora.example/", true},
      {"https://velmora.example/legal", true},
      {"http://velmora.example", true},
      {"mailto:hello@velmora.example?subject=Velmora&body=a%20b", true},
      {"https://velmora.example.evil.test/", false},
      {"https://evil.test/?velmora.example", false},
      {"https://user@velmora.example/", false},
      {"HTTPS://velmora.example/", false},
      {"mailto:someone@else.test", false},
      {"file:///etc/passwd", false},
      {"https://velmora.example/ --help", false},
      {"https://velmora.example/$(reboot)\"", false},
      {"-https://velmora.example/", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(link::allowed(url), ok) << url;
  EXPECT_FALSE(link::open_detached("javascript:alert(1)"));
  // The update's downloads are on the same web host, so the opener lets them through.
  for (const char* channel : {"windows", "macos", "linux", "android-apk"}) {
    const std::optional<update::Target> target = update::target_url(channel);
    ASSERT_TRUE(target) << channel;
    EXPECT_TRUE(target->url.starts_with(net::site_url("/dl/latest/"))) << target->url;
    EXPECT_TRUE(link::allowed(target->url)) << target->url;
  }
}

TEST(LinkOpener, StartsTheHandlerWithTheLinkAsItsOneArgument) {
  const auto dir = test::fresh_data_base();
  const auto out = dir / "args.txt";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << "'\n";
  }
  ::chmod((dir / "xdg-open").c_str(), 0755);
  const std::string url = "https://velmora.example/a?b=c&d=e";
  {
    test::ScopedEnv path("PATH", dir.string());
    ASSERT_TRUE(link::open_detached(url));
    link::join_openers();
  }
  std::ifstream in(out);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), "1|" + url);

  // No handler at all: an error text, and open() only logs it.
  test::ScopedEnv path("PATH", (dir / "none").string());
  const auto missing = link::open_detached(url);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("xdg-open"), std::string::npos);
  test::clear_log();
  link::open(url);
  EXPECT_TRUE(test::logged("open https://velmora.example/a?b=c&d=e: link: xdg-open"));
}

TEST(CrashHookDeathTest, APanicInAWorkerWritesTheReportAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ::setenv("KOR_HEADLESS", "1", 1);
        unsupported::install_panic_hook();
        std::thread worker([] { kor::panic("the worker broke"); });
        worker.join();
      },
      "VELMORA CRASHED\n\nVelmora crashed\\. Write to me: the email already holds the details\\.\n\n"
      "panicked: the worker broke\n\nCONTACT ME: hello@velmora\\.example");
}

class UnsupportedScreen : public ::testing::Test {
 protected:
  // One frame of the screen at `width` x `height` points; the buttons' rectangles.
  std::vector<unsupported::Target> frame(float width, const Report& report, float height = 720) {
    ui.begin_frame(width, height, 1, 1.0 / 60);
    unsupported::screen(state, report, ui.context(), {0, 0, 0, 0}, {});
    ui.end_frame();
    return state.targets;
  }
  ui::Ui ui;
  unsupported::ScreenState state;
  Report report{"unsupported GPU, missing: compute shaders", std::nullopt, false, 255};
};

TEST_F(UnsupportedScreen, ButtonsSitUnderTheDetailsCutAtNinetyPoints) {
  const auto narrow = frame(500, report);
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_EQ(narrow[0].action, unsupported::kContact);
  EXPECT_EQ(narrow[1].action, unsupported::kQuit);
  EXPECT_FLOAT_EQ(narrow[0].rect.width(), 280);
  EXPECT_FLOAT_EQ(narrow[0].rect.height(), 50);
  EXPECT_FLOAT_EQ(narrow[1].rect.height(), 38);
  EXPECT_FLOAT_EQ(narrow[1].rect.min_y, narrow[0].rect.max_y + 38);
  EXPECT_FLOAT_EQ(narrow[0].rect.center().x, 250);

  // Forty and eighty lines of details both stop at 90 points: the buttons keep their place.
  std::string forty, eighty;
  for (int i = 0; i < 80; ++i) (i < 40 ? forty : eighty) += "line\n";
  eighty = forty + eighty;
  const auto a = frame(800, {forty, std::nullopt, false, 255});
  const auto b = frame(800, {eighty, std::nullopt, false, 255});
  const auto c = frame(800, report);
  EXPECT_EQ(a[0].rect, b[0].rect);
  EXPECT_GT(a[0].rect.min_y, c[0].rect.min_y);
}

// On short screens the buttons stand side by side at the panel's foot: both whole on the screen
// and apart, whatever the details say.
TEST_F(UnsupportedScreen, OnShortScreensBothButtonsStayWholeAndApart) {
  const Report lost{"device lost: the driver reset\nafter 3 frames\nand again", std::string("llvmpipe (OpenGL ES)"), true, 1};
  for (const auto& [w, h] : {std::pair{640.0f, 360.0f}, {480.0f, 270.0f}, {800.0f, 450.0f}, {1280.0f, 720.0f}})
    for (const Report& r : {report, lost}) {
      const auto t = frame(w, r, h);
      ASSERT_EQ(t.size(), 2u);
      for (const auto& target : t) {
        EXPECT_GE(target.rect.min_y, 0) << w << "x" << h;
        EXPECT_LE(target.rect.max_y, h - 10) << w << "x" << h << ": " << int(target.action) << " cut off";
        EXPECT_GE(target.rect.min_x, 0) << w << "x" << h;
        EXPECT_LE(target.rect.max_x, w) << w << "x" << h;
      }
      const ui::Rect a = t[0].rect, b = t[1].rect;
      const bool apart = a.max_x + 8 <= b.min_x || b.max_x + 8 <= a.min_x || a.max_y + 8 <= b.min_y || b.max_y + 8 <= a.min_y;
      EXPECT_TRUE(apart) << w << "x" << h;
    }
}

// Every text whole, inside the panel and apart from the others, both buttons whole with their
// labels inside them, and the panel clear of the status line: at each size the README offers, on
// a desktop and (zoomed twice, in the TV's safe margins) on a TV, in three languages.
TEST_F(UnsupportedScreen, EveryTextAndButtonShowsWholeAtEverySize) {
  struct Size {
    float w, h;
    std::array<float, 4> margins;
  };
  constexpr std::array<float, 4> kDesk{0, 0, 0, 0}, kTv{40, 30, 40, 30};
  const Size sizes[] = {{1440, 810, kDesk}, {1280, 720, kDesk}, {640, 360, kDesk},
                        {720, 405, kTv},    {640, 360, kTv},    {320, 180, kTv}};
  const Report lost{"device lost: the driver reset\nafter 3 frames\nand again", std::string("llvmpipe (OpenGL ES)"), true, 1};
  const auto inside = [](const ui::Rect& in, const ui::Rect& r) {
    constexpr float e = 0.5f;
    return r.min_x >= in.min_x - e && r.max_x <= in.max_x + e && r.min_y >= in.min_y - e && r.max_y <= in.max_y + e;
  };
  const auto apart = [](const ui::Rect& a, const ui::Rect& b) {
    return a.max_x <= b.min_x || b.max_x <= a.min_x || a.max_y <= b.min_y || b.max_y <= a.min_y;
  };
  for (const lang::Lang language : {lang::Lang::En, lang::Lang::De, lang::Lang::Ja}) {
    lang::set_current(language);
    for (const Size& z : sizes)
      for (const Report& r : {report, lost}) {
        ui.begin_frame(z.w, z.h, 1, 1.0 / 60);
        fonts::ensure_for_language(ui.context());
        const unsupported::Layout L = unsupported::layout(r, ui.context().text(), ui.context().screen_rect(), z.margins);
        ui.end_frame();
        const std::string at = std::string(lang::table(language).code) + " " + std::to_string(int(z.w)) + "x" +
                               std::to_string(int(z.h)) + (z.margins[0] > 0 ? " tv" : "") + (r.lost ? " lost" : "") + " at " + std::to_string(L.k);
        EXPECT_TRUE(inside(L.area, L.panel)) << at;
        EXPECT_GE(L.panel.min_y, L.status.max_y) << at << ": the panel covers the status line";
        const ui::Rect texts[] = {L.title, L.body, L.detail, L.contact_label, L.address, L.quit_label};
        for (const ui::Rect& t : texts) EXPECT_TRUE(inside(L.panel, t)) << at << ": a text leaves the panel";
        EXPECT_LE(L.title.max_y, L.body.min_y) << at;
        EXPECT_LE(L.body.max_y, L.detail.min_y) << at << ": the body is cut";
        // Four lines of details give up their last lines on the smallest screen, and only there.
        if (L.k > 0.25f || r.reason == report.reason) {
          EXPECT_NEAR(L.detail.height(), std::min(L.detail_whole, 90.0f * L.k), 0.01f) << at << ": the details are cut";
        } else {
          EXPECT_GE(L.detail.height(), 0.5f * L.detail_whole) << at << ": the GPU and the error's first line";
        }
        EXPECT_LE(L.detail.max_y, std::min(L.contact.min_y, L.quit.min_y)) << at;
        EXPECT_TRUE(inside(L.contact, L.contact_label)) << at << ": CONTACT ME leaves its button";
        EXPECT_TRUE(inside(L.quit, L.quit_label)) << at << ": QUIT leaves its button";
        EXPECT_TRUE(inside(L.panel, L.contact) && inside(L.panel, L.quit)) << at;
        EXPECT_TRUE(apart(L.contact.grown(4), L.quit.grown(4))) << at;
        EXPECT_TRUE(apart(L.address, L.quit) && apart(L.address, L.contact)) << at;
        // Side by side, the texts keep clear of a TV's focus ring round either button.
        if (L.tight) {
          EXPECT_TRUE(apart(L.contact.grown(7), L.address) && apart(L.quit.grown(7), L.address)) << at;
          EXPECT_LE(L.detail.max_y, std::min(L.contact.min_y, L.quit.min_y) - 7) << at;
        }
        // The full-size measures wherever they fit; a short screen shrinks them, never past 0.25.
        if (z.w >= 1280 && z.margins[0] == 0) {
          EXPECT_EQ(L.k, 1.0f) << at;
        }
        EXPECT_GE(L.k, 0.25f) << at;
      }
  }
  lang::set_current(lang::Lang::En);
}

TEST_F(UnsupportedScreen, TapsHitAButtonGrownByEightPoints) {
  frame(800, report);
  const ui::Rect quit = state.targets[1].rect, contact = state.targets[0].rect;
  const std::pair<ui::Vec2, std::uint8_t> cases[] = {
      {{quit.max_x + 8, quit.center().y}, unsupported::kQuit},
      {{quit.center().x, quit.max_y + 8}, unsupported::kQuit},
      {{quit.max_x + 8.5f, quit.center().y}, unsupported::kNone},
      {contact.center(), unsupported::kContact},
      {{1, 1}, unsupported::kNone},
  };
  for (const auto& [at, action] : cases) EXPECT_EQ(unsupported::hit(state, at), action) << at.x << "," << at.y;
}

}  // namespace
}  // namespace kor::app
