// The tutorial's texts by device: hint texts, lesson lines, the panel's header and instruction,
// and the HUD tour lines.
#include <gtest/gtest.h>

#include <string>

#include "app/lang/lang.h"
#include "app/settings/aim.h"
#include "app/shell/support.h"
#include "app/tutorial/panel.h"
#include "app/tutorial/tutorial.h"

namespace kor::tutorial {
namespace {

using S = ControlScheme;

// Builds the glyph's character by hand as three UTF-8 bytes, so the tables below can splice it
// into the expected text: pad(4) is U+E104, the bytes EE 84 84. The three-byte form covers U+0800
// to U+FFFF, so glyph must stay at or below 0x1EFF.
std::string pad(std::uint32_t glyph) {
  std::string out;
  const char32_t c = U'\uE100' + glyph;
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// Google Test runs SetUp before each TEST_F, so a test may save other aim settings without putting
// them back; the next one starts from a fresh data directory and these values again.
class TutorialTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    app::test::fresh_data_base();
    aim::save(false);  // lock-on on touch and mouse
    // The hand-aiming checks below flip the first argument to true; the second stays true
    // throughout.
    aim::save_pad(false, true);
  }
};

TEST_F(TutorialTexts, HintTextsFollowTheDevice) {
  // One expected text per control scheme. The member pad hides the function pad only inside Row,
  // so the table can still call pad(4).
  struct Row {
    Hint hint;
    std::string touch, keys, pad, remote;
  };
  // AimLeft and AimRight share their touch and keys texts but part on the other two devices: glyph
  // 4 against 5, a flick left against right. FireHold and LandGently read the same on all four, so
  // they catch a device variant added by mistake.
  const std::vector<Row> rows = {
      {Hint::AimLeft, "Rest your thumb on Fire, then slide it to the right.", "Move the mouse onto the marked one.",
       "Press " + pad(4) + ".", "Flick left."},
      {Hint::AimRight, "Rest your thumb on Fire, then slide it to the right.", "Move the mouse onto the marked one.",
       "Press " + pad(5) + ".", "Flick right."},
      {Hint::WalkTry, "Try it: left thumb down, then slide it towards the ring.", "Try it: hold W.", "Try it: left stick up.",
       "Try it: rest your thumb on the surface and slide it up."},
      {Hint::RunFurther, "Further. Push all the way out.", "Let go of C: she runs by herself.", "Further. Push all the way out.",
       "Further. Push all the way out."},
      {Hint::SalvoHow, "The pulsing ring: Salvo. Slide your thumb onto it.", "E, or the right mouse button.", "The left trigger.",
       "Two quick clicks."},
      {Hint::SalvoNotCannon, "The cannon barely scratches them. Slide your thumb onto Salvo.",
       "The cannon barely scratches them. Rockets: E, or the right mouse button.",
       "The cannon barely scratches them. Rockets: the left trigger.", "The cannon barely scratches them. Rockets: two quick clicks."},
      {Hint::FireHold, "Hold it down: the cannon fires as long as you hold.", "Hold it down: the cannon fires as long as you hold.",
       "Hold it down: the cannon fires as long as you hold.", "Hold it down: the cannon fires as long as you hold."},
      {Hint::LandGently, "Ouch. Come down gently: let go a little before you land.",
       "Ouch. Come down gently: let go a little before you land.", "Ouch. Come down gently: let go a little before you land.",
       "Ouch. Come down gently: let go a little before you land."},
  };
  for (const Row& r : rows) {
    // The same four checks serve every row; the trace prints the hint's number so that a failure
    // names its row.
    SCOPED_TRACE(static_cast<int>(r.hint));
    EXPECT_EQ(input_hint(r.hint, S::Touch), r.touch);
    EXPECT_EQ(input_hint(r.hint, S::Keys), r.keys);
    EXPECT_EQ(input_hint(r.hint, S::Pad), r.pad);
    EXPECT_EQ(input_hint(r.hint, S::Remote), r.remote);
  }
  // Aiming by hand names the crosshair instead.
  aim::save(true);
  // Touch and pad are both switched to hand aiming before the checks. The pad's text then loses
  // its button glyph: "Press" with glyph 5 becomes turning the camera with the right stick.
  aim::save_pad(true, true);
  EXPECT_EQ(input_hint(Hint::AimLeft, S::Touch), "Drag your right thumb on the right side to bring the crosshair onto the marked one.");
  EXPECT_EQ(input_hint(Hint::AimRight, S::Pad), "Turn the camera with the right stick to bring the crosshair onto the marked one.");
}

TEST_F(TutorialTexts, LessonLinesFillTheirKeysAndButtonsAndComeInTableOrder) {
  // The same spaced letters must turn up inside the walking line checked next.
  EXPECT_EQ(move_keys(), "W A S D");
  EXPECT_EQ(lesson_lines(Lesson::Walk, 0, S::Keys), std::vector<std::string>{"First, walking. Use W A S D. Walk to the ring ahead."});
  EXPECT_EQ(lesson_lines(Lesson::Fire, 0, S::Pad),
            std::vector<std::string>{"Guns live. Hold " + pad(7) + ". Bring down the dummy in front."});
  const auto dodge = lesson_lines(Lesson::Dodge, 0, S::Keys);
  // An ASSERT, because going on with fewer than two lines would index past the end of the vector.
  ASSERT_EQ(dodge.size(), 2u);
  EXPECT_EQ(dodge[0], "Last of the basics: getting out of the way. A red circle on the ground is where a shell will land.");
  EXPECT_EQ(dodge[1], "When it shows, press Space with a direction key. Here comes one.");
  // Variant 1 is the lesson's second half. Its line uses glyph 5 twice, the button that the
  // AimRight hint also names.
  EXPECT_EQ(lesson_lines(Lesson::Aim, 1, S::Pad),
            std::vector<std::string>{"To switch target, press " + pad(4) + " or " + pad(5) + ". Press " + pad(5) +
                                     " now, to the right dummy."});
  EXPECT_EQ(lesson_lines(Lesson::Jet, 1, S::Remote), std::vector<std::string>{"Through. Now down on the pad."});
  // The English copy of a line carries the same glyphs.
  const auto radio = lesson_radio(Lesson::Jump, 0, S::Pad);
  ASSERT_EQ(radio.size(), 1u);
  EXPECT_EQ(radio[0].english, "One more trick. She jumps. Tap " + pad(1) + ".");
  // An empty string means no praise is given; the other lessons' praise comes back as a line of
  // its own.
  EXPECT_EQ(praise_line(Lesson::Salvo), "");
  EXPECT_EQ(praise_line(Lesson::Jet), "Smooth landing. Well... a landing.");
  // The flag chooses between two wordings of topic 5: a ring that refills, or a countdown to
  // ready.
  EXPECT_EQ(tour_line(5, false), "Its ring refills between dodges.");
  EXPECT_EQ(tour_line(5, true), "Dodge counts down to ready between dodges.");
}

// The co-pilot's tutorial lines in German: the text shown is the German, the copy that keys the
// voice is the English of the same hint, lesson or topic.
TEST_F(TutorialTexts, RadioLinesCarryTheirEnglishCopy) {
  lang::set_current(lang::Lang::De);
  const comms::RadioLine hint = comms::tutorial_hint_line(Hint::FireHold, S::Keys);
  const comms::RadioLine praise = comms::line_tutorial_reaction(Lesson::Jet);
  const comms::RadioLine hud = comms::line_tutorial_hud(5, true);
  const comms::RadioLine touch_hud = comms::line_tutorial_hud(5, false);
  // Called while German is current, so the English result checked below shows that this lookup
  // does not follow the language setting.
  const std::vector<std::string> lesson = lang::tutorial_line_in_english(Lesson::Dodge, 0, S::Keys);
  const std::vector<comms::RadioLine> radio = lesson_radio(Lesson::Dodge, 0, S::Keys);
  const std::vector<std::string> shown = lesson_lines(Lesson::Dodge, 0, S::Keys);
  // Everything language-dependent above is already captured. English returns before the first
  // check because a failing ASSERT leaves the test at once and would skip a later reset.
  lang::set_current(lang::Lang::En);
  EXPECT_EQ(hint.english, "Hold it down: the cannon fires as long as you hold.");
  // Only a difference from the English is asked for, so the German can be reworded without
  // touching this test.
  EXPECT_NE(hint.text, hint.english);
  EXPECT_EQ(praise.english, "Smooth landing. Well... a landing.");
  EXPECT_NE(praise.text, praise.english);
  EXPECT_EQ(hud.english, "Dodge counts down to ready between dodges.");
  EXPECT_EQ(touch_hud.english, "Its ring refills between dodges.");
  EXPECT_NE(hud.text, hud.english);
  EXPECT_EQ(comms::line_tutorial_reaction(Lesson::Salvo).text, "") << "no praise after the salvo";
  ASSERT_EQ(lesson.size(), 2u);
  EXPECT_EQ(lesson[1], "When it shows, press Space with a direction key. Here comes one.");
  ASSERT_EQ(radio.size(), 2u);
  // lesson[1] was just compared with its literal text, so this pins the radio's English copy to
  // the same sentence.
  EXPECT_EQ(radio[1].english, lesson[1]);
  EXPECT_EQ(radio[1].text, shown[1]);
  EXPECT_NE(radio[1].text, radio[1].english);
}

TEST_F(TutorialTexts, ThePanelNamesTheStepAndWhatToDo) {
  struct Row {
    Lesson lesson;
    std::uint8_t variant;
    std::string header, instruction;
  };
  // Eight lessons share six step numbers: Walk and Run are both 1/6, Jump and Jet both 6/6. Intro
  // and Done give empty texts. In Dodge the variant is the count of dodges made, so variant 1
  // reads 1/2. Run adds the RunFurther hint for the device as a second line.
  const std::vector<Row> rows = {
      {Lesson::Intro, 0, "", ""},
      {Lesson::Walk, 0, "1/6  \u00b7  WALK", "Walk to the ring"},
      {Lesson::Run, 0, "1/6  \u00b7  RUN", "Run to the next ring\nLet go of C: she runs by herself."},
      {Lesson::Aim, 0, "2/6  \u00b7  AIM", "Aim at the left dummy"},
      {Lesson::Aim, 1, "2/6  \u00b7  AIM", "Aim at the right dummy"},
      {Lesson::Fire, 0, "3/6  \u00b7  FIRE", "Bring down the dummy in front"},
      {Lesson::Salvo, 0, "4/6  \u00b7  SALVO", "Hit the group with a salvo"},
      {Lesson::Dodge, 1, "5/6  \u00b7  DODGE", "Dodge out of the red circle \u00b7 1/2"},
      {Lesson::Jump, 0, "6/6  \u00b7  FLY", "Jump"},
      {Lesson::Jet, 1, "6/6  \u00b7  FLY", "Land on the pad"},
      {Lesson::Done, 0, "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(panel_header(r.lesson), r.header);
    EXPECT_EQ(panel_instruction(r.lesson, r.variant, S::Keys, {}), r.instruction);
  }
  EXPECT_EQ(panel_instruction(Lesson::Run, 0, S::Pad, {}), "Run to the next ring\nFurther. Push all the way out.");
  // For the second dummy, remote and pad say "Switch to", while touch, like the keys row above,
  // says "Aim at".
  EXPECT_EQ(panel_instruction(Lesson::Aim, 1, S::Remote, {true, true}), "Switch to the right dummy");
  EXPECT_EQ(panel_instruction(Lesson::Aim, 1, S::Pad, {false, false}), "Switch to the right dummy");
  EXPECT_EQ(panel_instruction(Lesson::Aim, 1, S::Touch, {true, false}), "Aim at the right dummy");
  // Zero width means the panel draws no glyph for this scheme and leaves no room for one.
  EXPECT_EQ(glyph_width(S::Touch, Lesson::Fire, {}, 0), 0.0f);
  EXPECT_EQ(glyph_width(S::Keys, Lesson::Walk, {}, 0), 88.0f);
  // The width is two equal parts plus 6.5. The last argument changes the size of the parts only: 4
  // gives 6.5 + 65 = 71.5, and 2 gives 6.5 + 80.6 = 87.1.
  EXPECT_FLOAT_EQ(glyph_width(S::Pad, Lesson::Aim, {false, false}, 4), 6.5f + 2 * 32.5f);
  EXPECT_FLOAT_EQ(glyph_width(S::Pad, Lesson::Aim, {false, false}, 2), 6.5f + 2 * 40.3f);
}

}  // namespace
}  // namespace kor::tutorial
