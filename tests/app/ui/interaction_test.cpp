// The interaction core driven through the toolkit's input queue, frame by frame: hover from the
// topmost layer, clicks as press and release, drags, the global keyboard focus and per-id memory.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "app/ui/areas.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"

namespace kor::ui {
namespace {

constexpr Id kA = "a", kB = "b", kC = "c";
const Rect kRectA{10, 10, 110, 40}, kRectB{10, 60, 110, 90}, kRectC{150, 10, 250, 40};

struct Frames {
  Ui ui;
  std::map<std::uint64_t, Response> last;
  // Three click-and-focus regions: a and b in a column, c to the right of a.
  void frame(std::function<void(Context&)> extra = {}) {
    ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
    Context& c = ui.context();
    last.clear();
    const LayerId layer{Order::Middle, "panel"};
    last[kA.value()] = c.region(layer, kA, kRectA, sense::kClickAndFocus);
    last[kB.value()] = c.region(layer, kB, kRectB, sense::kClickAndFocus);
    last[kC.value()] = c.region(layer, kC, kRectC, sense::kClickAndFocus);
    if (extra) extra(c);
    ui.end_frame();
  }
  const Response& of(Id id) { return last[id.value()]; }
  void key(std::uint8_t k, std::uint16_t mods = 0) {
    ui.on_key(k, true, mods);
    ui.on_key(k, false, mods);
  }
};

TEST(UiRegions, AClickIsAPressAndItsReleaseOverTheSameRegion) {
  Frames f;
  f.frame();
  f.ui.on_cursor(50, 20);
  f.frame();
  EXPECT_TRUE(f.of(kA).hovered);
  EXPECT_FALSE(f.of(kB).hovered);
  EXPECT_TRUE(f.ui.context().wants_pointer());

  // Down and up between two frames: the press in one frame, the click in the next.
  f.ui.on_button(0, true);
  f.ui.on_button(0, false);
  f.frame();
  EXPECT_TRUE(f.of(kA).pressed);
  EXPECT_FALSE(f.of(kA).clicked);
  f.frame();
  EXPECT_TRUE(f.of(kA).clicked);
  f.frame();
  EXPECT_FALSE(f.of(kA).clicked);

  // Pressed on a, released over b: no click anywhere.
  f.ui.on_button(0, true);
  f.frame();
  f.ui.on_cursor(50, 70);
  f.ui.on_button(0, false);
  f.frame();
  f.frame();
  EXPECT_FALSE(f.of(kA).clicked);
  EXPECT_FALSE(f.of(kB).clicked);
}

TEST(UiRegions, HoverGoesToTheTopmostLayerAndDragsReportTheirMovement) {
  Frames f;
  const Id top = "top";
  std::optional<Response> dragged;
  auto extra = [&](Context& c) {
    dragged = c.region({Order::Foreground, "over"}, top, {0, 0, 120, 50}, sense::kDrag);
  };
  f.frame(extra);
  f.ui.on_cursor(50, 20);
  f.frame(extra);
  EXPECT_FALSE(f.of(kA).hovered) << "the foreground region covers it";
  EXPECT_TRUE(dragged->hovered);
  f.ui.on_button(0, true);
  f.frame(extra);
  EXPECT_TRUE(dragged->drag_started);
  f.ui.on_cursor(60, 25);
  f.frame(extra);
  EXPECT_TRUE(dragged->dragging);
  EXPECT_EQ(dragged->drag_delta, (Vec2{10, 5}));
  f.ui.on_button(0, false);
  f.frame(extra);
  EXPECT_TRUE(dragged->drag_stopped);
  EXPECT_FALSE(dragged->clicked) << "a drag region does not click";
}

TEST(UiFocus, TabArrowsAndEnterMoveAndActivateTheOneFocus) {
  Frames f;
  f.frame();
  EXPECT_TRUE(f.ui.context().no_focus());
  struct Step {
    std::uint8_t key;
    std::uint16_t mods;
    Id focused;
  };
  const Step steps[] = {
      {key::kTab, 0, kA},        // the first focusable
      {key::kTab, 0, kB},        // in the order they were made
      {key::kTab, 0, kC},
      {key::kTab, 0, kA},        // and round
      {key::kTab, 1, kC},        // Shift+Tab steps back
      {key::kLeft, 0, kA},       // c is right of a
      {key::kDown, 0, kB},
      {key::kRight, 0, kC},      // the nearest to the right, though higher
      {key::kUp, 0, kC},         // nothing above c: stays
  };
  for (const Step& s : steps) {
    f.key(s.key, s.mods);
    f.frame();
    f.frame();  // the release
    ASSERT_TRUE(f.ui.context().focused_id());
    EXPECT_EQ(*f.ui.context().focused_id(), s.focused) << "after key " << int(s.key);
  }
  f.key(key::kEnter);
  f.frame();
  EXPECT_TRUE(f.of(kC).clicked);
  EXPECT_FALSE(f.of(kA).clicked);
  f.frame();
  f.key(key::kSpace);
  f.frame();
  EXPECT_TRUE(f.of(kC).clicked);

  // A request moves it; a region no longer made loses it.
  f.frame([](Context& c) { c.request_focus(kA); });
  EXPECT_EQ(f.ui.context().focused_id(), kA);
  f.ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
  f.ui.end_frame();
  EXPECT_TRUE(f.ui.context().no_focus());
}

// Behind a modal window of the toolkit's own the screens take nothing: no hover, no click, no
// focus walk, and their focus waits for them through frames that do not draw its region. Once
// the window is down, the next Tab goes on from there, and a pointer that stayed put has not moved.
TEST(UiFocus, BehindAModalWindowTheScreensTakeNothingAndKeepTheirFocus) {
  Frames f;
  f.frame();
  f.key(key::kTab);
  f.frame();
  f.key(key::kTab);
  f.frame();
  f.frame();
  ASSERT_EQ(f.ui.context().focused_id(), kB);
  f.ui.on_cursor(50, 20);  // over a
  f.frame();
  ASSERT_TRUE(f.of(kA).hovered);

  f.ui.set_modal_window(true);
  f.frame();
  EXPECT_FALSE(f.of(kA).hovered);
  f.ui.on_button(0, true);
  f.ui.on_button(0, false);
  f.frame();
  f.frame();
  EXPECT_FALSE(f.of(kA).pressed || f.of(kA).clicked) << "a click went through the window";
  f.key(key::kTab);
  f.frame();
  f.frame();
  EXPECT_EQ(f.ui.context().focused_id(), kB) << "a Tab walked the screen behind";
  for (int i = 0; i < 3; ++i) {  // the screen is not drawn behind the window
    f.ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
    f.ui.end_frame();
  }
  EXPECT_EQ(f.ui.context().focused_id(), kB) << "the focus went with the screen's frames";

  f.ui.set_modal_window(false);
  f.frame([](Context& c) { EXPECT_FALSE(c.pointer_moved()); });
  f.frame();
  EXPECT_TRUE(f.of(kA).hovered);
  EXPECT_EQ(f.ui.context().focused_id(), kB);
  f.key(key::kTab);
  f.frame();
  EXPECT_EQ(f.ui.context().focused_id(), kC);
}

// A card that holds the focus keeps the walk on its own regions and takes a focus held behind it;
// a screen's arrow step goes before the nearest region, which takes the arrows it leaves.
TEST(UiFocus, AHeldFocusStaysOnItsRegionsAndAScreensArrowStepGoesFirst) {
  Frames f;
  const std::array<Id, 2> card = {kC, kB};
  const auto held = [&](Context& c) { c.hold_focus(card); };
  f.frame([](Context& c) { c.request_focus(kA); });
  f.frame(held);
  EXPECT_EQ(f.ui.context().focused_id(), kC) << "the focus behind the card moves to its first region";
  EXPECT_TRUE(f.ui.context().focus_held());
  // Up from b would be a, which the card does not hold: b keeps the focus.
  for (const auto& [k, want] : {std::pair{key::kTab, kB}, {key::kTab, kC}, {key::kLeft, kB}, {key::kUp, kB}}) {
    f.key(k);
    f.frame(held);
    f.frame(held);
    EXPECT_EQ(f.ui.context().focused_id(), want) << "after key " << int(k);
  }
  f.frame();
  EXPECT_FALSE(f.ui.context().focus_held());

  // Held with no resting place: the focus behind the card goes and Enter activates nothing until
  // a key walks onto the card, from the region of it made first.
  const auto held_loose = [&](Context& c) { c.hold_focus(card, false); };
  f.frame([](Context& c) { c.request_focus(kA); });
  f.frame(held_loose);
  EXPECT_TRUE(f.ui.context().no_focus()) << "the focus behind the card stays on it";
  EXPECT_TRUE(f.ui.context().focus_held());
  f.key(key::kEnter);
  f.frame(held_loose);
  EXPECT_FALSE(f.of(kA).clicked || f.of(kB).clicked || f.of(kC).clicked);
  for (const auto& [k, want] : {std::pair{key::kDown, kB}, {key::kTab, kC}, {key::kLeft, kB}}) {
    f.key(k);
    f.frame(held_loose);
    f.frame(held_loose);
    EXPECT_EQ(f.ui.context().focused_id(), want) << "after key " << int(k);
  }
  f.key(key::kSpace);
  f.frame(held_loose);
  EXPECT_TRUE(f.of(kB).clicked);
  EXPECT_FALSE(f.of(kA).clicked);

  // The step sends Down from a to c and knows nothing else.
  const auto stepped = [&](Context& c) {
    c.set_arrow_step([](std::optional<Id> from, std::uint8_t direction) -> std::optional<Id> {
      if (!from) return kB;
      if (*from == kA && direction == 0) return kC;
      return std::nullopt;
    });
  };
  f.ui.context().clear_focus();
  for (const auto& [k, want] : {std::pair{key::kUp, kB}, {key::kUp, kA}, {key::kDown, kC}, {key::kLeft, kA}}) {
    f.key(k);
    f.frame(stepped);
    f.frame(stepped);
    EXPECT_EQ(f.ui.context().focused_id(), want) << "after key " << int(k);
  }
}

TEST(UiAreas, ADisabledHitAreaOnlyHoversAndOnboardingWaitsUntilReady) {
  Ui ui;
  bool enabled = false, ready = false;
  Response hit;
  std::optional<std::uint8_t> lit, chosen;
  const onboard::Card cards[2] = {{{200, 100, 260, 140}, 0}, {{270, 100, 310, 140}, 1}};
  auto frame = [&](FocusLights lights = {}) {
    ui.begin_frame(320, 180, 1.0f, 1.0 / 60);
    Area button(ui.context(), "contract-next", Order::Middle, {10, 10});
    hit = hit_area(button, enabled, {100, 30});
    Area cards_area(ui.context(), "onboard-area", Order::Foreground, {0, 0});
    onboard::backdrop(cards_area, {150, 0, 320, 180}, {cards[0], cards[1]}, ready, lights, lit, chosen);
    ui.end_frame();
  };
  auto click = [&](float x, float y) {
    ui.on_cursor(x, y);
    ui.on_button(0, true);
    ui.on_button(0, false);
    frame();
    frame();
  };
  frame();
  ui.on_cursor(50, 20);
  frame();
  EXPECT_TRUE(hit.hovered);
  EXPECT_EQ(ui.context().cursor(), Cursor::Default);
  click(50, 20);
  EXPECT_FALSE(hit.clicked);
  enabled = true;
  ui.on_cursor(50, 20);
  frame();
  EXPECT_EQ(ui.context().cursor(), Cursor::PointingHand);
  ui.on_button(0, true);
  ui.on_button(0, false);
  frame();
  frame();
  EXPECT_TRUE(hit.clicked);

  click(230, 120);  // a card before the ready flag: nothing
  EXPECT_FALSE(lit);
  EXPECT_FALSE(chosen);
  ready = true;
  click(290, 120);
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(chosen, 1);

  // TV mode: the focus stays on the second card; from anywhere else it goes to the first.
  const Id second = Id("onboard").with(1), first = Id("onboard").with(0);
  ui.context().request_focus(second);
  frame({true, false});
  EXPECT_EQ(ui.context().focused_id(), second);
  ui.context().request_focus("elsewhere");
  frame({true, false});
  EXPECT_EQ(ui.context().focused_id(), first);
}

TEST(UiMemory, ValuesAreKeptByIdAndType) {
  Memory m;
  EXPECT_FALSE(m.load<std::uint64_t>("garage-slot"));
  m.store<std::uint64_t>("garage-slot", 3);
  EXPECT_EQ(m.load<std::uint64_t>("garage-slot"), 3u);
  EXPECT_FALSE(m.load<float>("garage-slot")) << "another type under the same id";
  EXPECT_FALSE(m.load<std::uint64_t>("medals-pick"));
  m.store<float>("garage-slot", 1.5f);
  EXPECT_EQ(m.load<std::uint64_t>("garage-slot"), 3u);
  m.remove<std::uint64_t>("garage-slot");
  EXPECT_FALSE(m.load<std::uint64_t>("garage-slot"));
  EXPECT_EQ(m.load<float>("garage-slot"), 1.5f);
  EXPECT_NE(Id("onboard").with(0), Id("onboard").with(1));
  EXPECT_EQ(Id("onboard").with(1), Id("onboard").with(1));
  EXPECT_NE(Id("garage").with("slot"), Id("garage-slot"));
}

}  // namespace
}  // namespace kor::ui
