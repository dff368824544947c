// The form's text fields on a TV: a click gives no keyboard, only a warning, and asks the remote
// for the text, which the router hands over from the window's text events.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "app/screens/tv.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "../shell/support.h"

namespace kor {
namespace {

// One frame of a form with its two fields, the first at the window's top left.
void form(ui::Ui& ui, std::string& text, std::string& email, bool tv) {
  ui.begin_frame(480, 270, 1.0f, 1.0 / 60);
  ImGui::SetNextWindowPos(ImVec2(20, 20));
  ImGui::SetNextWindowSize(ImVec2(300, 200));
  ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration);
  const tv::Hints hints{"What happened?", "Your email"};
  tv::text_entry(text, true, 12, hints, tv);
  tv::text_entry_alt(email, false, 0, hints, tv);
  ImGui::End();
  ui.end_frame();
}

void click(ui::Ui& ui, float x, float y, std::string& text, std::string& email, bool tv) {
  ui.on_cursor(x, y);
  form(ui, text, email, tv);
  ui.on_button(0, true);
  ui.on_button(0, false);
  for (int i = 0; i < 3; ++i) form(ui, text, email, tv);
}

TEST(TvTextEntry, AClickWarnsAndTheRemotesTextFillsTheField) {
  tv::thread_state() = {};
  ui::Ui ui;
  std::string text = "It ", email;
  form(ui, text, email, true);
  EXPECT_FALSE(tv::remote_type("lost")) << "no field asked yet";
  app::test::clear_log();
  click(ui, 60, 40, text, email, true);
  EXPECT_TRUE(app::test::logged("WARN kor_app::tv: tv: no keyboard for the text field"));
  ui.on_text("typed");  // no field takes typing on a TV
  form(ui, text, email, true);
  EXPECT_EQ(text, "It ");

  ASSERT_TRUE(tv::remote_type("froze on"));
  ASSERT_TRUE(tv::remote_type(" the ice"));
  ASSERT_TRUE(tv::thread_state().text.has_value());
  form(ui, text, email, true);
  EXPECT_EQ(text, "It froze on ") << "the remote's text, cut to the field's limit of 12";
  EXPECT_FALSE(tv::thread_state().text.has_value()) << "taken by its field";
  EXPECT_EQ(email, "");
  tv::thread_state() = {};
}

TEST(TvTextEntry, OffATvTheFieldsAreOrdinaryFields) {
  tv::thread_state() = {};
  ui::Ui ui;
  std::string text, email;
  form(ui, text, email, false);
  app::test::clear_log();
  click(ui, 60, 40, text, email, false);
  ui.on_text("Juno");
  for (int i = 0; i < 2; ++i) form(ui, text, email, false);
  EXPECT_EQ(text, "Juno");
  EXPECT_FALSE(app::test::logged("no keyboard"));
  EXPECT_FALSE(tv::remote_type("x"));
}

// The router: on a TV, what the window types goes to the field waiting for the remote.
TEST(TvTextEntry, TheRoutersTextEventsGoToTheWaitingField) {
  app::test::fresh_data_base();
  app::test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  app::test::ScopedEnv tv_on("KOR_TV", "1");
  app::test::ScopedEnv headless("KOR_HEADLESS", "1");
  env::reset_for_tests();
  ASSERT_TRUE(env::tv().on);
  auto loop = platform::EventLoop::create();
  ASSERT_TRUE(loop) << loop.error().message;
  app::App a(std::nullopt);
  platform::WindowEvent typed{platform::WindowEventKind::Text};
  typed.text = "ice";
  tv::thread_state() = {};
  const std::size_t queued = a.ui->queued();
  a.window_event(*loop, typed);
  EXPECT_FALSE(tv::thread_state().text.has_value()) << "no field waits";
  EXPECT_EQ(a.ui->queued(), queued + 1);
  tv::thread_state().field = 7;
  a.window_event(*loop, typed);
  EXPECT_EQ(tv::thread_state().text, "ice");
  EXPECT_EQ(a.ui->queued(), queued + 1) << "the toolkit does not see it";
  tv::thread_state() = {};
  env::reset_for_tests();
}

}  // namespace
}  // namespace kor
