// What the co-pilot says in the training run: lesson lines, coaching hints, praise and the HUD
// tour, each by lesson or hint and by the player's input device.
#include <array>

#include "app/lang/lang.h"
#include "app/lang/prompts.h"
#include "app/net/text.h"
#include "app/settings/aim.h"
#include "app/tutorial/tutorial.h"

namespace kor::tutorial {
namespace {

using lang::t;
using S = ControlScheme;

// The text for each scheme, in the order touch, keys, pad, remote.
std::string by_scheme(S s, std::string_view touch, std::string_view keys, std::string_view pad, std::string_view remote) {
  // Only the chosen text is looked up. A caller that answers for one scheme beforehand can leave
  // that slot blank, as Walk does for keys.
  switch (s) {
    case S::Touch: return std::string(t(touch));
    case S::Keys: return std::string(t(keys));
    case S::Pad: return std::string(t(pad));
    case S::Remote: return std::string(t(remote));
  }
  // Reached when the value is none of the four schemes; the keyboard text then stands in.
  return std::string(t(keys));
}

// The template is translated with {keys} still in it, and the letters go in afterwards, so a
// translation can put them where its grammar wants them.
std::string with_keys(std::string_view tmpl) { return lang::fill(t(tmpl), {{"keys", move_keys()}}); }

// Kept as the untranslated source text and passed through t() where it is used, because the same
// code also runs under in_english and must then give English.
constexpr std::string_view kLockedOn = "Your guns lock on by themselves. See the brackets? She's on the left one.";

// One string per radio line, built afresh on each call from the current language, aim modes and
// device. lesson_radio pairs the result with an English run by index, so both runs have to take
// the same branches and give the lines in the same order.
std::vector<std::string> lines_of(Lesson l, std::uint8_t v, S s) {
  const AimModes aim = aim_modes();
  switch (l) {
    case Lesson::Intro:
      return {std::string(t("Hi, pilot. I'm Juno, your mech's onboard AI. Let's take her for a walk. Nothing out here shoots back."))};
    case Lesson::Walk:
      // Keys leaves early because its text has a placeholder, which by_scheme would not fill.
      if (s == S::Keys) return {with_keys("First, walking. Use {keys}. Walk to the ring ahead.")};
      return {by_scheme(s, "First, walking. Put your left thumb anywhere on the left side and push. Walk to the ring ahead.", "",
                        "First, walking. Push the left stick. Walk to the ring ahead.",
                        "First, walking. Slide your thumb on the Remote's surface. Walk to the ring ahead.")};
    case Lesson::Run:
      return {by_scheme(s, "Now run. Push your thumb all the way out. Run to the next ring.",
                        "Now run. On keys she runs by herself. Hold C if you ever want to walk. Run to the next ring.",
                        "Now run. Push the stick all the way. Run to the next ring.",
                        "Now run. Slide all the way to the edge. Run to the next ring.")};
    case Lesson::Aim:
      // Variant 0 introduces the dummies and the left one, in two lines; any other variant is the
      // move to the right one. The second line depends on whether the guns lock on or the player
      // aims freely.
      if (v == 0) {
        std::string second;
        switch (s) {
          // Despite its name, desktop_free decides the touch text here: with free aim the lock-on
          // line would be wrong, so the aim settings supply another.
          case S::Touch: second = aim.desktop_free ? std::string(aim::tutorial_touch_fire_hint()) : std::string(t(kLockedOn)); break;
          case S::Keys: second = t("Your guns follow the mouse. The diamond shows where they point. Put the cursor on the left dummy."); break;
          case S::Pad: second = aim.pad_manual ? std::string(aim::tutorial_pad_fire_hint()) : std::string(t(kLockedOn)); break;
          case S::Remote: second = t(kLockedOn); break;
        }
        return {std::string(t("Those are training dummies.")), second};
      }
      switch (s) {
        case S::Touch:
          return {aim.desktop_free ? std::string(t("Now the one on the right."))
                                   : std::string(t("To switch target, slide your thumb left or right on Fire. Slide right now, to the right dummy."))};
        case S::Keys: return {std::string(t("Now the one on the right."))};
        // With manual aim there is no target to switch, so the pad gets the plain line that keys
        // also get; otherwise the prompt says how to switch.
        case S::Pad: return {aim.pad_manual ? std::string(t("Now the one on the right.")) : lang::switch_target_prompt()};
        case S::Remote: return {std::string(t("To switch target, flick left or right on the surface. Flick right now, to the right dummy."))};
      }
      return {};
    case Lesson::Fire:
      // The pad's line comes ready from lang, as it also does for Salvo, Dodge and Jump, so the
      // pad slot in the call below is never picked.
      if (s == S::Pad) return {lang::fire_prompt()};
      return {by_scheme(s, "Guns live. Hold your right thumb down, anywhere on the right. That's your cannon. Bring down the dummy in front.",
                        "Guns live. Hold the left mouse button. Bring down the dummy in front.", "",
                        "Guns live. Click and hold the centre of the clickpad. Bring down the dummy in front.")};
    case Lesson::Salvo:
      if (s == S::Pad) return {lang::rockets_prompt()};
      return {by_scheme(s, "For a crowd, rockets. Slide your thumb onto Salvo. Four rockets at once. Then they reload.",
                        "For a crowd, rockets. Right-click, or press E. Four rockets at once. Then they reload.", "",
                        "For a crowd, rockets. Double-click the centre. Four rockets at once. Then they reload.")};
    case Lesson::Dodge:
      // The second shell gets just this short line; on_step adds the dodge tour line behind it.
      if (v != 0) return {std::string(t("One more."))};
      // The first line explains the circle and is the same for all devices; the second names the
      // control and varies.
      return {std::string(t("Last of the basics: getting out of the way. A red circle on the ground is where a shell will land.")),
              s == S::Pad ? lang::kick_prompt()
                          : by_scheme(s, "When it shows, tap Dodge and push your left thumb the way out. Here comes one.",
                                      "When it shows, press Space with a direction key. Here comes one.", "",
                                      "When it shows, click the ring of the clickpad the way out. Here comes one.")};
    case Lesson::Jump:
      if (s == S::Pad) return {lang::jump_prompt()};
      return {by_scheme(s, "One more trick. She jumps. Tap Fly.", "One more trick. She jumps. Tap Shift.", "",
                        "One more trick. She jumps. Press Play/Pause.")};
    case Lesson::Jet:
      // The second half of the lesson, after the ring, needs no word about controls, so it is
      // settled before the device is looked at.
      if (v != 0) return {std::string(t("Through. Now down on the pad."))};
      if (s == S::Keys) return {with_keys("Hold it to fire the jet pack: up you go. Steer with {keys}. Fly through the ring, then land on the pad.")};
      return {by_scheme(s, "Hold it to fire the jet pack: up you go. Steer with your left thumb. Fly through the ring, then land on the pad.", "",
                        "Hold it to fire the jet pack: up you go. Steer with the left stick. Fly through the ring, then land on the pad.",
                        "Hold it to fire the jet pack: up you go. Steer with the surface. Fly through the ring, then land on the pad.")};
    case Lesson::Done:
      return {std::string(t("That's all you need. Walk, run, aim, fire, salvo, dodge, fly. Out there they shoot back, but I'll be in your ear. Ready?"))};
  }
  return {};
}

}  // namespace

// The two values go in by position, so their order here has to match the members of AimModes.
AimModes aim_modes() { return {aim::is_free(), aim::pad_manual()}; }

// Untranslated names for telemetry, looked up by the lesson's number. The array must keep the
// order of the Lesson enum, and a new lesson needs an entry at its own place. A number past the
// end reads as "done".
std::string_view lesson_key(Lesson l) {
  static constexpr std::array<std::string_view, 10> kKeys = {"intro", "walk",  "run",  "aim",  "fire",
                                                             "salvo", "dodge", "jump", "jet", "done"};
  const auto i = static_cast<std::size_t>(l);
  return i < kKeys.size() ? kKeys[i] : "done";
}

// The device name sent with the tutorial_start event; it stays the same whatever the game's
// language.
std::string_view scheme_key(ControlScheme s) {
  switch (s) {
    case S::Touch: return "touch";
    case S::Keys: return "keys";
    case S::Pad: return "pad";
    case S::Remote: return "remote";
  }
  return "keys";
}

// Gives the movement letters with spaces between them, "WASD" becoming "W A S D". input_hint
// relies on the spaces when it cuts out the first letter.
std::string move_keys() {
  std::string_view keys = lang::tc("keyboard", "WASD");
  // The translation can name another layout's letters but must have exactly four characters.
  // Characters are counted, not bytes, so four Cyrillic letters in eight bytes pass.
  if (net::char_count(keys) != 4) keys = "WASD";
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character. For the bytes D0 A6, D0 starts a
    // letter and may get a space before it, while A6 masks to 80 and stays joined to it.
    const bool starts = (static_cast<unsigned char>(keys[i]) & 0xC0) != 0x80;
    if (starts && i > 0) out += ' ';
    out += keys[i];
  }
  return out;
}

std::vector<std::string> lesson_lines(Lesson l, std::uint8_t variant, ControlScheme s) { return lines_of(l, variant, s); }

// The text of a coaching hint for the device in use. It checks neither timing nor repeats; give
// and push_hint in the lesson code do that before the line is queued.
std::string input_hint(Hint h, ControlScheme s) {
  const AimModes aim = aim_modes();
  switch (h) {
    case Hint::AimLeft:
    case Hint::AimRight:
      switch (s) {
        case S::Touch:
          return aim.desktop_free ? std::string(aim::tutorial_touch_hint())
                                  : std::string(t("Rest your thumb on Fire, then slide it to the right."));
        case S::Keys: return std::string(t("Move the mouse onto the marked one."));
        case S::Pad:
          // Manual aim takes its text from the aim settings; with lock-on the hint names the
          // button for the side wanted.
          return aim.pad_manual ? std::string(aim::tutorial_pad_hint()) : lang::press_button(h == Hint::AimLeft ? 4 : 5);
        case S::Remote: return std::string(t(h == Hint::AimLeft ? "Flick left." : "Flick right."));
      }
      break;
    case Hint::WalkTry: {
      if (s == S::Keys) {
        const std::string keys = move_keys();
        // Cuts at the first space, so "Z Q S D" gives "Z", the key for walking forward on that
        // layout.
        const std::string key = keys.empty() ? std::string("W") : keys.substr(0, keys.find(' '));
        return lang::fill(t("Try it: hold {key}."), {{"key", key}});
      }
      return by_scheme(s, "Try it: left thumb down, then slide it towards the ring.", "", "Try it: left stick up.",
                       "Try it: rest your thumb on the surface and slide it up.");
    }
    case Hint::RingThatWay: return std::string(t("The ring is that way. Follow the arrow."));
    case Hint::RunFurther:
      // On keys the mech runs unless C is held, so a slow player is told to let go of it; the
      // other devices run by a full push.
      return s == S::Keys ? std::string(t("Let go of C: she runs by herself.")) : std::string(t("Further. Push all the way out."));
    case Hint::FireHold: return std::string(t("Hold it down: the cannon fires as long as you hold."));
    case Hint::FireKeepOn: return std::string(t("Keep the cursor on the marked dummy while you fire."));
    case Hint::SalvoHow:
      return by_scheme(s, "The pulsing ring: Salvo. Slide your thumb onto it.", "E, or the right mouse button.", "The left trigger.",
                       "Two quick clicks.");
    case Hint::SalvoNearly: return std::string(t("Nearly. Aim at the group and try again once they reload."));
    case Hint::SalvoNotCannon:
      return by_scheme(s, "The cannon barely scratches them. Slide your thumb onto Salvo.",
                       "The cannon barely scratches them. Rockets: E, or the right mouse button.",
                       "The cannon barely scratches them. Rockets: the left trigger.",
                       "The cannon barely scratches them. Rockets: two quick clicks.");
    case Hint::DodgeNoHarm: return std::string(t("No harm done. Next one: dodge as soon as the circle shows."));
    case Hint::DodgeClose: return std::string(t("Close! Dodge away from the circle, all the way out."));
    case Hint::DodgeWalkedOut: return std::string(t("You're out of it. Next time use Dodge: it's quicker."));
    case Hint::FuelRefill: return std::string(t("Your tank refills on the ground. Land, wait a second, go again."));
    case Hint::LandGently: return std::string(t("Ouch. Come down gently: let go a little before you land."));
  }
  return {};
}

// Intro, Salvo and Done have no praise and give an empty string. on_step tests for that and queues
// nothing, so a new case here is enough to make a lesson speak.
std::string praise_line(Lesson l) {
  switch (l) {
    case Lesson::Walk: return std::string(t("Good. She's heavy, but she listens."));
    case Lesson::Run: return std::string(t("That's a run. Forty tonnes of it."));
    case Lesson::Aim: return std::string(t("Locked. You'll do that a lot."));
    case Lesson::Fire: return std::string(t("Down. Nice shooting."));
    case Lesson::Dodge: return std::string(t("Like a dancer. A very large dancer."));
    case Lesson::Jump: return std::string(t("Hop. Now the jet pack."));
    case Lesson::Jet: return std::string(t("Smooth landing. Well... a landing."));
    default: return {};
  }
}

// The index is the same number as in tour_cue and as the readout tags that the HUD rings, so the
// three have to change together.
std::string tour_line(std::uint8_t index, bool non_touch) {
  const bool touch = !non_touch;
  switch (index) {
    case 1: return std::string(t("And that's your speed. Watch it climb."));
    case 2: return std::string(t("That's your map, you in the middle. And the arrows on the edge of the screen point to what's off it."));
    case 3:
      // Touch shows heat round the fire button and the other devices under the mech.
      // tour_highlight and tour_highlight_rows ring those same places, so text and ring have to
      // agree.
      return std::string(t(touch ? "That ring round your fire button is heat. Fire in bursts and she won't shut down."
                                 : "That bar under your mech is heat. Fire in bursts and she won't shut down."));
    case 4: return std::string(t("Boom. Count to six and they're back."));
    case 5: return std::string(t(touch ? "Its ring refills between dodges." : "Dodge counts down to ready between dodges."));
    case 6:
      return std::string(t(touch ? "The Fly ring is your fuel. It refills on the ground."
                                 : "The bar under your mech is your fuel. It refills on the ground."));
    // Covers index 0 and any number past 6, just as tour_cue falls back to the hull cue.
    default: return std::string(t("This is your hull. If it empties, you're done."));
  }
}

// These names link sound and picture: give_tour queues a line under one, and hint_anchor finds the
// index again from the line playing. They need the "tut-" prefix, or drop_lesson_line would let
// them play on into the next lesson.
std::string_view tour_cue(std::uint8_t index) {
  static constexpr std::array<std::string_view, 7> kCues = {"tut-tour-hull",    "tut-tour-speed", "tut-tour-map", "tut-tour-heat",
                                                            "tut-tour-rockets", "tut-tour-dodge", "tut-tour-fuel"};
  return index < kCues.size() ? kCues[index] : kCues[0];
}

// Gets the lines twice, in the player's language and in English, and joins them by index. If the
// English list is shorter, the extra lines go out with an empty English text and are not dropped.
std::vector<comms::RadioLine> lesson_radio(Lesson l, std::uint8_t variant, ControlScheme s) {
  std::vector<std::string> text = lines_of(l, variant, s);
  std::vector<std::string> english = lang::tutorial_line_in_english(l, variant, s);
  std::vector<comms::RadioLine> out;
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back({std::move(text[i]), i < english.size() ? english[i] : std::string()});
  return out;
}

std::uint8_t hint_anchor(const comms::Comms& c) {
  if (!c.current) return 255;
  // The bound is the number of cues. Going further would compare against the hull cue again, since
  // tour_cue falls back to it.
  for (std::uint8_t i = 0; i < 7; ++i)
    if (c.current->cue == tour_cue(i)) return i;
  // 255 stands for no tour line, both when the radio is silent and when it plays something else;
  // tour_tag turns it into no highlight.
  return 255;
}

}  // namespace kor::tutorial

namespace kor::lang {

// Runs the whole choice of lines again under in_english, so the keys, device and aim branches
// apply to the English text too.
std::vector<std::string> tutorial_line_in_english(tutorial::Lesson l, std::uint8_t variant, tutorial::ControlScheme s) {
  return in_english([&] { return tutorial::lesson_lines(l, variant, s); });
}

}  // namespace kor::lang

namespace kor::comms {
namespace {

template <class F>
RadioLine both(F&& f) {
  // Calls f twice, first for the player's language and then under in_english. So f has to look its
  // text up on each call and change nothing; a string translated beforehand would give the same
  // words both times.
  RadioLine line;
  line.text = f();
  line.english = lang::in_english(f);
  return line;
}

}  // namespace

RadioLine tutorial_hint_line(tutorial::Hint h, tutorial::ControlScheme s) {
  return both([&] { return tutorial::input_hint(h, s); });
}

// For a lesson without praise both texts come out empty, and the caller has to check before
// queueing.
RadioLine line_tutorial_reaction(tutorial::Lesson l) {
  return both([&] { return tutorial::praise_line(l); });
}

RadioLine line_tutorial_hud(std::uint8_t topic, bool non_touch) {
  return both([&] { return tutorial::tour_line(topic, non_touch); });
}

}  // namespace kor::comms
