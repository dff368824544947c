// Pads: families, the test pad, the change test, menu codes, game actions and rumble.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/input/gamepad.h"

namespace kor::gamepad {
namespace {

// The vendor id is asked first and settles the family when it is one of the known ones, so 0x045E
// named "Generic" is still Xbox. An id that is not recognised, as 0x1234, falls through to the
// name. "Wireless Controller" appears twice because the name alone is too vague: with 0x054C it is
// PlayStation, without an id it stays Unknown.
TEST(PadFamilies, FromVendorIdsThenNames) {
  struct Case {
    std::optional<std::uint16_t> vendor;
    const char* name;
    PadFamily family;
  };
  const Case cases[] = {
      {0x045E, "Generic", PadFamily::Xbox},
      {0x054C, "Wireless Controller", PadFamily::PlayStation},
      {std::nullopt, "Wireless Controller", PadFamily::Unknown},
      {0x057E, "", PadFamily::Nintendo},
      {0x1234, "Xbox Series X Controller", PadFamily::Xbox},
      {std::nullopt, "Microsoft X-Box 360 pad", PadFamily::Xbox},
      {std::nullopt, "XInput Controller", PadFamily::Xbox},
      {std::nullopt, "PS5 Controller", PadFamily::PlayStation},
      {std::nullopt, "DualSense Wireless", PadFamily::PlayStation},
      {std::nullopt, "Sony Interactive", PadFamily::PlayStation},
      {std::nullopt, "Nintendo Switch Pro Controller", PadFamily::Nintendo},
      {std::nullopt, "Joy-Con (L)", PadFamily::Nintendo},
      {std::nullopt, "Pro Controller", PadFamily::Nintendo},
      {std::nullopt, "8BitDo", PadFamily::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(family_of(c.vendor, c.name), c.family);
  }
}

// Out-of-range input is cut to -1..1 and the d-pad is folded in. left_x arrives as 1.5, but the
// held d-pad button replaces it with -1. The d-pad's axis of -3 becomes dpad_y -1 and leaves
// left_y alone, since only buttons stand in for the stick.
TEST(PadFamilies, RawPadsBecomeClampedStates) {
  RawPad raw;
  raw.vendor = 0x054C;
  raw.left_x = 1.5f;
  raw.dpad_axis_y = -3.0f;
  raw.dpad_left = true;
  // A trigger counts as pressed only above 0.3: 0.31 gives 1, while exactly 0.3 gives 0 even with
  // the digital flag set.
  raw.left_trigger_value = 0.31f;
  raw.right_trigger_value = 0.3f;
  raw.right_trigger = true;  // the analog value decides when there is one
  const PadState p = pad_state(raw);
  EXPECT_EQ(p.family, PadFamily::PlayStation);
  EXPECT_EQ(p.left_x, -1.0f) << "the d-pad's button wins over the stick";
  EXPECT_EQ(p.left_y, 0.0f) << "the d-pad's axis is no button";
  EXPECT_EQ(p.dpad_x, -1.0f);
  EXPECT_EQ(p.dpad_y, -1.0f);
  EXPECT_EQ(p.left_trigger, 1);
  EXPECT_EQ(p.right_trigger, 0);
  EXPECT_EQ(p.connected, 1);
}

// A d-pad button held is the left stick on its axis (the d-pad wins); in a run the stick, past
// its dead zone, walks, and the d-pad only while the stick rests.
TEST(PadFamilies, AHeldDpadIsTheStickOnItsAxis) {
  // left_stick is what pad_state returns, with up positive; walk is what map_pads makes of it in a
  // run, where forward is negative. The second number therefore changes sign between the two
  // columns.
  struct Case {
    bool up, down, left, right;
    float stick_x, stick_y;
    std::array<float, 2> left_stick, walk;
  };
  // The fourth row holds left and right together over a stick at 0.15: the x axis becomes 0, not
  // 0.15, so cancelled buttons still override the stick. In the last row the state keeps the raw
  // 0.1, and the dead zone is applied later, by map_pads.
  const Case cases[] = {
      {false, false, false, false, 0.0f, -2.0f, {0.0f, -1.0f}, {0.0f, 1.0f}},  // no d-pad: the stick, clamped
      {false, false, false, true, -0.6f, 0.0f, {1.0f, 0.0f}, {1.0f, 0.0f}},    // right with the stick held left
      {true, false, false, false, 0.0f, -0.1f, {0.0f, 1.0f}, {0.0f, -1.0f}},   // up over a resting stick
      {false, true, true, true, 0.15f, 0.0f, {0.0f, -1.0f}, {0.0f, 1.0f}},     // left and right cancel to 0
      {false, false, false, false, 0.1f, 0.1f, {0.1f, 0.1f}, {0.0f, 0.0f}},    // the stick at rest, no d-pad
  };
  for (const Case& c : cases) {
    RawPad raw;
    raw.dpad_up = c.up;
    raw.dpad_down = c.down;
    raw.dpad_left = c.left;
    raw.dpad_right = c.right;
    raw.left_x = c.stick_x;
    raw.left_y = c.stick_y;
    const PadState p = pad_state(raw);
    EXPECT_EQ(p.left_x, c.left_stick[0]) << c.up << c.down << c.left << c.right;
    EXPECT_EQ(p.left_y, c.left_stick[1]) << c.up << c.down << c.left << c.right;
    // A new mapper for each row, so that no latch or remembered press from the row before can
    // colour the result.
    PadMapper m;
    const Mapped out = map_pads(m, {p}, 1.0f / 60, true);
    ASSERT_TRUE(out.actions);
    EXPECT_NEAR(out.actions->stick[0], c.walk[0], 1e-5) << c.up << c.down << c.left << c.right;
    EXPECT_NEAR(out.actions->stick[1], c.walk[1], 1e-5) << c.up << c.down << c.left << c.right;
  }
}

// The first switch gives the right stick, either as the word "used" or as two numbers with a
// comma; text that does not parse leaves the stick at 0 without failing. The second names the
// family, with Xbox when it is absent.
TEST(PadFamilies, TheTestPadFromItsSwitches) {
  const PadState used = virtual_pad("used", std::nullopt);
  EXPECT_FLOAT_EQ(used.right_x, 0.21f);
  EXPECT_EQ(used.family, PadFamily::Xbox);
  const PadState sw = virtual_pad("0.5, -0.25", "switch");
  EXPECT_FLOAT_EQ(sw.right_x, 0.5f);
  EXPECT_FLOAT_EQ(sw.right_y, -0.25f);
  EXPECT_EQ(sw.family, PadFamily::Nintendo);
  const PadState bad = virtual_pad("x", "ps");
  EXPECT_EQ(bad.right_x, 0.0f);
  EXPECT_EQ(bad.right_y, 0.0f);
  EXPECT_EQ(bad.family, PadFamily::PlayStation);

  PadMapper m;
  const Mapped out = map_pads(m, {used}, 1.0f / 60, true);
  EXPECT_TRUE(m.pad_used);
  ASSERT_TRUE(out.actions);
  EXPECT_EQ(out.actions->stick, (std::array<float, 2>{0.0f, 0.0f}));
  // pad_right carries the stick as it was read. Scaled past the dead zone, 0.21 would have come
  // out near 0.01.
  EXPECT_FLOAT_EQ(out.actions->pad_right[0], 0.21f);
}

// The stick tolerance lies between 0.019 and 0.021, which keeps a trembling stick from counting as
// input, while a button counts at once.
TEST(PadMapping, SmallStickChangesAreNoChange) {
  PadMapper m;
  PadState p;
  p.connected = 1;
  p.left_x = 0.5f;
  EXPECT_TRUE(pads_changed(m, {p}));
  // Mapping a frame records its pads, and the checks below compare with that record. Each q starts
  // from p again, so the differences are not added up.
  map_pads(m, {p}, 0.016f, false);
  PadState q = p;
  q.left_x = 0.519f;
  EXPECT_FALSE(pads_changed(m, {q}));
  q.left_x = 0.521f;
  EXPECT_TRUE(pads_changed(m, {q}));
  q = p;
  q.east = 1;
  EXPECT_TRUE(pads_changed(m, {q}));
  q = p;
  // NaN needs care: an ordinary "difference greater than tolerance" is false for it, and the
  // change would go unnoticed.
  q.right_y = NAN;
  EXPECT_TRUE(pads_changed(m, {q}));
}

// One push of the stick gives one code, however many frames it lasts. It fires at 0.6, stays
// latched at 0.3 and is free again at 0.2; the gap between the levels stops a stick resting near
// the limit from repeating.
TEST(PadMapping, MenuDirectionsAreLatchedUntilTheStickComesBack) {
  PadMapper m;
  PadState p;
  p.connected = 1;
  std::vector<MenuCode> codes;
  // The lambda reuses the one pad and sets only its left stick, so a d-pad value or button set
  // between calls stays held until it is cleared.
  auto frame = [&](float lx, float ly) {
    p.left_x = lx;
    p.left_y = ly;
    const Mapped out = map_pads(m, {p}, 0.016f, false);
    codes.insert(codes.end(), out.codes.begin(), out.codes.end());
  };
  frame(0.6f, 0.0f);
  frame(0.6f, 0.0f);
  frame(0.3f, 0.0f);  // still latched
  frame(0.6f, 0.0f);
  EXPECT_EQ(codes, std::vector<MenuCode>{MenuCode::Right});
  frame(0.2f, 0.0f);
  // Stick y is positive upwards, so -0.7 is Down. The centred frame after it releases the latch
  // before the d-pad is tried.
  frame(0.0f, -0.7f);
  frame(0.0f, 0.0f);
  p.dpad_y = 1.0f;  // the d-pad comes before the stick
  frame(-0.9f, 0.0f);
  p.dpad_y = 0.0f;
  frame(0.0f, 0.0f);
  p.south = 1;
  frame(0.0f, 0.0f);
  frame(0.0f, 0.0f);  // held: one confirm
  // South is still down here, yet only Start is added: each button has its own press edge.
  p.start = 1;
  frame(0.0f, 0.0f);
  EXPECT_EQ(codes, (std::vector<MenuCode>{MenuCode::Right, MenuCode::Down, MenuCode::Up, MenuCode::Confirm,
                                          MenuCode::Start}));
}

TEST(PadMapping, InARunSticksHaveADeadZoneAndButtonsMapToActions) {
  struct Case {
    float lx, ly, dpad_x;
    std::array<float, 2> stick;
  };
  // The dead zone is 0.2 and the rest is stretched to the full range: 0.6 gives (0.6 - 0.2) / 0.8
  // = 0.5, so walking starts from 0 instead of jumping. In the last row the stick is past the zone
  // and the opposite d-pad is ignored.
  const Case cases[] = {
      {0.19f, 0.0f, 0.0f, {0.0f, 0.0f}},
      {0.6f, 0.0f, 0.0f, {0.5f, 0.0f}},
      {0.0f, 0.6f, 0.0f, {0.0f, -0.5f}},  // up on the stick is forward, -z
      {0.1f, 0.0f, 1.0f, {1.0f, 0.0f}},   // the d-pad only inside the dead zone
      {0.6f, 0.0f, -1.0f, {0.5f, 0.0f}},
  };
  for (const auto& c : cases) {
    PadMapper m;
    PadState p;
    p.connected = 1;
    p.left_x = c.lx;
    p.left_y = c.ly;
    p.dpad_x = c.dpad_x;
    const Mapped out = map_pads(m, {p}, 0.016f, true);
    ASSERT_TRUE(out.actions);
    EXPECT_NEAR(out.actions->stick[0], c.stick[0], 1e-5);
    EXPECT_NEAR(out.actions->stick[1], c.stick[1], 1e-5);
    EXPECT_TRUE(out.codes.empty()) << "no menu directions in a run";
  }

  PadMapper m;
  PadState p;
  p.connected = 1;
  // Five buttons held at once yield four bits plus the fly and kick fields. The check is on the
  // whole set, not on which button gives which action.
  p.right_trigger = p.left_trigger = p.south = p.east = p.north = 1;
  Mapped out = map_pads(m, {p}, 0.016f, true);
  EXPECT_EQ(out.actions->bits, input::kBitAim | input::kBitSalvo | input::kBitDodge | input::kBitFly);
  EXPECT_EQ(out.actions->fly, 1);
  EXPECT_EQ(out.actions->kick, 1);
  // The same mapper must be used again, as it remembers that the button was already down; a new
  // one would report a second press.
  out = map_pads(m, {p}, 0.016f, true);
  EXPECT_EQ(out.actions->bits & input::kBitFly, 0u) << "fly is pressed once";
  out = map_pads(m, {p}, 0.016f, false);
  EXPECT_EQ(out.actions->bits, 0u) << "outside a run the pad plays nothing";
  // No pad at all gives no actions record, which differs from the empty record of a connected pad
  // outside a run.
  EXPECT_TRUE(map_pads(m, {}, 0.016f, true).actions == std::nullopt);
}

// With manual_aim the right stick turns the view and makes no swipe; without it, a flick steps to
// another target.
TEST(PadMapping, TheRightStickAimsOrSwitchesTargets) {
  PadMapper manual;
  manual.manual_aim = true;
  PadState p;
  p.connected = 1;
  p.right_x = 0.6f;
  p.left_shoulder = 1;
  Mapped out = map_pads(manual, {p, p}, 0.016f, true);
  // Past the dead zone 0.6 becomes 0.5, and its square is the 0.25 each pad adds, so small
  // movements aim finely.
  EXPECT_NEAR(out.actions->look2[0], 0.5f, 1e-5) << "two pads at 0.25 each";
  EXPECT_EQ(out.actions->pad_flag, 1);
  EXPECT_EQ(out.actions->swipe, 0);

  PadMapper flick;
  PadState q;
  q.connected = 1;
  std::vector<int> swipes;
  // The flick is latched like a menu direction: 0.8 fires, 0.9 is the same push, 0.2 releases it,
  // and -0.75 fires the other way.
  for (float x : {0.8f, 0.9f, 0.2f, -0.75f}) {
    q.right_x = x;
    swipes.push_back(map_pads(flick, {q}, 0.016f, true).actions->swipe);
  }
  EXPECT_EQ(swipes, (std::vector<int>{1, 0, 0, -1}));
  q.right_x = 0.0f;
  // The right shoulder steps to the next target with the stick at rest.
  q.right_shoulder = 1;
  EXPECT_EQ(map_pads(flick, {q}, 0.016f, true).actions->swipe, 1);
}

// A record no frame read hands its one-shot presses on to the next: the jets' press, the turn and
// a target step (the next record's own step first); what is held is the next record's alone.
TEST(PadMapping, TheNextRecordKeepsThePressesOfOneNoFrameRead) {
  input::Actions unread;
  // Of these three bits only fly is a one-shot press. Dodge and aim are held states, and carrying
  // them over would keep them on after release.
  unread.bits = input::kBitFly | input::kBitDodge | input::kBitAim;
  unread.pad_flag = 1;
  unread.swipe = -1;
  unread.fly = 1;
  unread.stick = {0.5f, 0.0f};
  input::Actions next;
  next.bits = input::kBitSalvo;
  const input::Actions kept = keep_presses(unread, next);
  EXPECT_EQ(kept.bits, input::kBitSalvo | input::kBitFly);
  EXPECT_EQ(kept.pad_flag, 1);
  EXPECT_EQ(kept.swipe, -1);
  EXPECT_EQ(kept.fly, 0) << "the jets held are the next record's";
  EXPECT_EQ(kept.stick, (std::array<float, 2>{0.0f, 0.0f}));
  next.swipe = 1;
  EXPECT_EQ(keep_presses(unread, next).swipe, 1);
  // With nothing unread the next record comes back unchanged.
  EXPECT_EQ(keep_presses(input::Actions{}, next), next);
}

// No strength or no duration means no rumble at all. Strength is capped at 1, and the duration is
// divided by 50 and rounded up: 120 gives 3 ticks, 50 gives 1, 51 gives 2.
TEST(PadRumble, MagnitudeAndTicks) {
  EXPECT_EQ(rumble_of(0.0f, 100), std::nullopt);
  EXPECT_EQ(rumble_of(0.5f, 0), std::nullopt);
  const auto r = rumble_of(1.5f, 120);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->magnitude, 65535);
  EXPECT_EQ(r->ticks, 3u);
  EXPECT_EQ(rumble_of(0.5f, 1)->ticks, 1u);
  EXPECT_EQ(rumble_of(0.5f, 50)->ticks, 1u);
  EXPECT_EQ(rumble_of(0.5f, 51)->ticks, 2u);
  // Half of 65535 is 32767.5, and the fraction is dropped.
  EXPECT_EQ(rumble_of(0.5f, 10)->magnitude, 32767);
}

}  // namespace
}  // namespace kor::gamepad
