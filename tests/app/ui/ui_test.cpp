// The UI toolkit's input queue: a click shorter than a frame still clicks, a tap is a click where it
// lands, a button outside the window is nobody's, keys reach widgets.
#include <gtest/gtest.h>

#include <cstddef>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/lang/lang.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/ui.h"

namespace kor::ui {
namespace {

// One frame with a button at a known place; says whether it was clicked.
bool frame_with_button(Ui& ui) {
  ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowSize(ImVec2(200, 100));
  ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::SetCursorPos(ImVec2(20, 20));
  const bool clicked = ImGui::Button("RESUME", ImVec2(100, 30));
  ImGui::End();
  ui.end_frame();
  return clicked;
}

// One frame with a text field that takes the keyboard focus when it first shows.
void frame_with_field(Ui& ui, char* text, std::size_t size) {
  ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration);
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::InputText("##t", text, size);
  ImGui::End();
  ui.end_frame();
}

TEST(UiQueue, APressAndReleaseWithinOneFrameStillClick) {
  Ui ui;
  frame_with_button(ui);
  int clicks = 0;
  for (int round = 0; round < 3; ++round) {
    // Both edges arrive between two frames.
    ui.on_cursor(60, 45);
    ui.on_button(0, true);
    ui.on_button(0, false);
    for (int f = 0; f < 3; ++f) clicks += frame_with_button(ui) ? 1 : 0;
    EXPECT_EQ(ui.queued(), 0u);
  }
  EXPECT_EQ(clicks, 3);
}

TEST(UiQueue, EdgesAreSpreadOneAFrameAndOrderIsKept) {
  Ui ui;
  frame_with_button(ui);
  ui.on_cursor(60, 45);
  ui.on_button(0, true);
  ui.on_button(0, false);
  ui.on_button(0, true);
  ui.on_button(0, false);
  ui.on_cursor(300, 170);  // after the second click: waits behind it
  std::vector<bool> down;
  for (int f = 0; f < 5; ++f) {
    frame_with_button(ui);
    ImGui::SetCurrentContext(ui.imgui());
    down.push_back(ImGui::GetIO().MouseDown[0]);
  }
  EXPECT_EQ(down, (std::vector<bool>{true, false, true, false, false}));
  EXPECT_FLOAT_EQ(ImGui::GetIO().MousePos.x, 300.0f);
}

TEST(UiQueue, TheToolkitTakesPointerEventsOverItsWindows) {
  Ui ui;
  ui.on_cursor(60, 45);
  frame_with_button(ui);
  frame_with_button(ui);  // the toolkit judges hovering by the windows of the frame before
  EXPECT_TRUE(ui.on_button(0, true));
  frame_with_button(ui);
  ui.on_cursor(300, 170);
  ui.on_button(0, false);
  frame_with_button(ui);
  frame_with_button(ui);
  EXPECT_FALSE(ui.on_button(0, true)) << "away from every window";
}

// One frame with a region of the game's own screens where the button of `frame_with_button` is.
bool frame_with_region(Ui& ui) {
  ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
  const Response r = ui.context().region({Order::Middle, "screen"}, "hit", Rect{30, 30, 130, 60}, sense::kClick);
  ui.end_frame();
  return r.clicked;
}

// A tap is a click where it lands, on the toolkit's windows and on the screens' regions alike;
// the pointer is gone afterwards, and the toolkit keeps a touch it took until the touch ends.
TEST(UiQueue, ATouchClicksWhatItTapsAndLeavesNoPointer) {
  for (const auto frame : {&frame_with_button, &frame_with_region}) {
    Ui ui;
    frame(ui);
    EXPECT_TRUE(ui.on_touch(3, Ui::TouchPhase::Started, 60, 45));
    EXPECT_TRUE(ui.on_touch(3, Ui::TouchPhase::Moved, 300, 170)) << "the touch it took";
    EXPECT_TRUE(ui.on_touch(3, Ui::TouchPhase::Ended, 61, 46)) << "the touch it took";
    int clicks = 0;
    for (int f = 0; f < 5; ++f) clicks += frame(ui) ? 1 : 0;
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui.queued(), 0u);
    ImGui::SetCurrentContext(ui.imgui());
    EXPECT_FALSE(ImGui::IsMousePosValid()) << "a finger lifted leaves no pointer";
    // Put down away from everything, it is the game's, also where it ends.
    EXPECT_FALSE(ui.on_touch(4, Ui::TouchPhase::Started, 300, 170));
    EXPECT_FALSE(ui.on_touch(4, Ui::TouchPhase::Ended, 60, 45));
    for (int f = 0; f < 5; ++f) clicks += frame(ui) ? 1 : 0;
    EXPECT_EQ(clicks, 1) << "a touch that started elsewhere is no click";
    // A second finger while the first holds a control leaves the toolkit's press alone.
    EXPECT_TRUE(ui.on_touch(5, Ui::TouchPhase::Started, 60, 45));
    EXPECT_FALSE(ui.on_touch(6, Ui::TouchPhase::Started, 300, 170));
    EXPECT_FALSE(ui.on_touch(6, Ui::TouchPhase::Ended, 300, 170));
    EXPECT_TRUE(ui.on_touch(5, Ui::TouchPhase::Ended, 60, 45));
    for (int f = 0; f < 5; ++f) clicks += frame(ui) ? 1 : 0;
    EXPECT_EQ(clicks, 2);
  }
}

// A click's choice is applied after its frame: a key pressed after the click's release waits for
// the next frame, and a press or release after a key press waits likewise, so neither acts on
// the screen the other one left.
TEST(UiQueue, AKeyPressAndAButtonsEdgeNeverShareAFrame) {
  constexpr std::uint8_t kTab = 63, kEnter = 57;
  Ui ui;
  ui.on_cursor(60, 45);
  frame_with_region(ui);
  frame_with_region(ui);
  // What each frame took that chooses: a click, a press, the keys pressed; frames joined by "|".
  const auto taken = [&] {
    std::string out;
    for (int f = 0; f < 8; ++f) {
      std::string now;
      if (frame_with_region(ui)) now += " click";
      else if (ui.context().pointer().primary_pressed) now += " press";
      for (const std::uint8_t k : {kTab, kEnter})
        if (ui.context().key_pressed(k)) now += k == kTab ? " Tab" : " Enter";
      if (!now.empty()) out += (out.empty() ? "" : "|") + now.substr(1);
    }
    return out;
  };
  ui.on_button(0, true);
  ui.on_button(0, false);
  for (const std::uint8_t k : {kTab, kTab, kEnter}) {
    ui.on_key(k, true, 0);
    ui.on_key(k, false, 0);
  }
  EXPECT_EQ(taken(), "press|click|Tab|Tab|Enter");
  ui.on_key(kEnter, true, 0);
  ui.on_button(0, true);
  ui.on_key(kEnter, false, 0);
  ui.on_button(0, false);
  EXPECT_EQ(taken(), "Enter|press|click");
  EXPECT_EQ(ui.queued(), 0u);
}

TEST(UiQueue, AButtonWhileTheCursorIsOutsideTheWindowIsDropped) {
  Ui ui;
  frame_with_button(ui);
  EXPECT_FALSE(ui.on_button(0, true)) << "the cursor never came in";
  EXPECT_EQ(ui.queued(), 0u);
  ui.on_cursor(60, 45);
  ui.on_cursor_left();
  EXPECT_FALSE(ui.on_button(0, true));
  EXPECT_FALSE(ui.on_button(0, false));
  EXPECT_EQ(ui.queued(), 2u) << "only the cursor's coming and going";
  ui.on_cursor(60, 45);
  ui.on_button(0, true);
  EXPECT_EQ(ui.queued(), 4u);
}

TEST(UiQueue, TypedTextAndKeysReachAField) {
  Ui ui;
  char text[32] = "";
  auto frame = [&] { frame_with_field(ui, text, sizeof text); };
  frame();
  frame();
  ui.on_text("Juno");
  frame();
  ui.on_key(52, true, 0);  // Backspace
  ui.on_key(52, false, 0);
  frame();
  frame();
  EXPECT_STREQ(text, "Jun");
}

// Keys are the toolkit's only while a text field is edited: a button held down under the mouse
// must not swallow Escape or the movement keys.
TEST(UiQueue, KeysAreTakenOnlyWhileATextFieldIsEdited) {
  constexpr std::uint8_t kEscape = 114, kW = 41;
  Ui ui;
  ui.on_cursor(60, 45);
  frame_with_button(ui);
  ui.on_button(0, true);
  frame_with_button(ui);
  frame_with_button(ui);
  ImGui::SetCurrentContext(ui.imgui());
  ASSERT_NE(ImGui::GetActiveID(), 0u) << "the button is held";
  EXPECT_FALSE(ui.on_key(kEscape, true, 0));
  EXPECT_FALSE(ui.on_key(kW, true, 0));
  ui.on_button(0, false);
  frame_with_button(ui);

  char text[8] = "";
  auto form = [&] { frame_with_field(ui, text, sizeof text); };
  for (int f = 0; f < 3; ++f) form();
  EXPECT_TRUE(ui.on_key(kW, true, 0));
  EXPECT_TRUE(ui.on_text("w"));
}

// A modal window's field keeps the keys while it is edited; the moment the window is down they
// are the screens' again, before the toolkit has run another frame.
TEST(UiQueue, AModalWindowsFieldLetsTheKeysGoTheMomentItIsDown) {
  constexpr std::uint8_t kW = 41;
  Ui ui;
  char text[8] = "";
  ui.set_modal_window(true);
  for (int f = 0; f < 3; ++f) {
    ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
    ImGui::OpenPopup("modal");
    if (ImGui::BeginPopupModal("modal", nullptr, ImGuiWindowFlags_NoDecoration)) {
      if (f == 0) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##t", text, sizeof text);
      ImGui::EndPopup();
    }
    ui.end_frame();
  }
  ASSERT_TRUE(ui.on_key(kW, true, 0)) << "the field is not being edited";
  ui.on_key(kW, false, 0);
  ui.set_modal_window(false);
  EXPECT_FALSE(ui.on_key(kW, true, 0));
  ui.on_key(kW, false, 0);
  frame_with_button(ui);
  EXPECT_FALSE(ui.on_key(kW, true, 0));
}

}  // namespace
}  // namespace kor::ui

namespace kor::ui {
namespace {

// The toolkit's own widgets (the settings window, the shader error window) keep its default
// face, with the current language's characters merged in from the game's fonts.
TEST(UiAtlas, TheToolkitsWidgetsGetTheLanguagesGlyphs) {
  Ui ui;
  auto glyph = [&](ImWchar c) {
    ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
    const bool found = ImGui::GetFont()->FindGlyphNoFallback(c) != nullptr;
    ui.end_frame();
    return found;
  };
  EXPECT_TRUE(glyph(u'A'));
  EXPECT_TRUE(glyph(u'\u2026')) << "from the symbols face";
  EXPECT_FALSE(glyph(u'\u505C'));
  lang::set_current(lang::Lang::Ja);
  fonts::ensure_for_language(ui.context());
  EXPECT_TRUE(glyph(u'\u505C')) << "停 of 一時停止";
  EXPECT_TRUE(glyph(u'A'));
  lang::set_current(lang::Lang::En);
  lang::set_fonts_language(lang::kNoFonts);
}

}  // namespace
}  // namespace kor::ui
