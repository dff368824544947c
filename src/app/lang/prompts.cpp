/*
 * Turns small codes and measurements into short texts in the language in effect. Fixed words are
 * looked up directly; templates are translated whole and only then have their named placeholders
 * filled, so a translation can place them where its grammar needs. Numbers first pass through
 * helpers that round or clamp them.
 */
#include "app/lang/prompts.h"

#include <cmath>
#include <fmt/format.h>

namespace kor::lang {

std::string_view clock_side_words(ClockSide side) {
  switch (side.hour) {
    case 1: return t("one o'clock");
    case 2: return t("two o'clock");
    // The context sets this "right" apart from other senses of the same English word, which may
    // need a different translation.
    case 3: return tc("direction, said", "right");
    case 4: return t("four o'clock");
    case 5: return t("five o'clock");
    case 6: return tc("direction, said", "your six");
    case 7: return t("seven o'clock");
    case 8: return t("eight o'clock");
    case 9: return tc("direction, said", "left");
    case 10: return t("ten o'clock");
    case 12: return tc("direction, said", "ahead");
    // Hour 11 has no case of its own: it shares this branch with values outside 1 to 12, so a
    // stray hour still gives words.
    default: return t("eleven o'clock");
  }
}

std::string_view camera_mode_name(std::uint8_t style) {
  switch (style) {
    case 0: return tc("camera", "Helicopter");
    case 1: return tc("camera", "Action");
    case 2: return tc("camera", "Cinema");
    // Styles above 2 fall here, and likewise in the blurbs below, so a name and its blurb stay
    // paired.
    default: return tc("camera", "First person");
  }
}

std::string_view camera_mode_blurb(std::uint8_t style) {
  switch (style) {
    case 0: return t("From above and behind your mech");
    case 1: return t("Low among the fight");
    case 2: return t("A film camera, always on the best shot");
    default: return t("From your mech’s cockpit");
  }
}

// Buttons 0 to 9 map to U+E100 to U+E109, so button 7 gives U+E107. Anything from 10 up shares
// U+E10A.
char32_t button_glyph(std::uint32_t button) { return button < 10 ? U'\uE100' + button : U'\uE10A'; }

std::string fire_prompt() {
  return fill(t("Guns live. Hold {button}. Bring down the dummy in front."), {{"button", button_glyph(7)}});
}
std::string jump_prompt() { return fill(t("One more trick. She jumps. Tap {button}."), {{"button", button_glyph(1)}}); }
std::string kick_prompt() {
  return fill(t("When it shows, press {button} with the stick. Here comes one."), {{"button", button_glyph(0)}});
}
std::string rockets_prompt() {
  return fill(t("For a crowd, rockets. Press {button}. Four rockets at once. Then they reload."),
              {{"button", button_glyph(6)}});
}
std::string switch_target_prompt() {
  return fill(t("To switch target, press {left} or {right}. Press {right} now, to the right dummy."),
              {{"left", button_glyph(4)}, {"right", button_glyph(5)}});
}
std::string press_button(std::uint32_t button) { return fill(t("Press {button}."), {{"button", button_glyph(button)}}); }

namespace {

// Halves round away from zero: 12.5 gives "13" and -12.5 gives "-13". The value must be finite,
// since lround has no specified result otherwise.
std::string rounded(float v) { return fmt::format("{}", static_cast<long long>(std::lround(v))); }

}  // namespace

std::string objective_line(std::uint8_t kind, float distance_m, ClockSide side, bool alternative) {
  // Holds the English template, which is also the key that t() looks up; changing its wording here
  // means changing it in the translations too.
  std::string_view tmpl;
  switch (kind) {
    case 0: tmpl = "The ridge: {d} m, {side}. Get on it to start the clock."; break;
    case 1: tmpl = "Objective: {d} m, {side}."; break;
    case 2: tmpl = "The battery: {d} m, {side}. Silence its guns."; break;
    case 3: tmpl = "A buried wreck: {d} m, {side}. Go to it, shoot the sand off, then walk over it."; break;
    case 4:
      tmpl = alternative ? "The spotter: {d} m, {side}. Down it before the guns find you."
                         : "The guns: {d} m, {side}. Hunt them down.";
      break;
    default: tmpl = "A heavy: {d} m, {side}. Go round for its back."; break;
  }
  const std::string d = rounded(distance_m);
  // The side goes in as a ClockSide, not as finished words, which leaves its wording to fill.
  return fill(t(tmpl), {{"d", d}, {"side", side}});
}

std::string objective_line_in_english(std::uint8_t kind, float distance_m, ClockSide side, bool alternative) {
  // The whole call runs inside in_english, so the template lookup and the filling both happen
  // there, not just one of them.
  return in_english([&] { return objective_line(kind, distance_m, side, alternative); });
}

std::string_view drone_label() { return t("Drone"); }

std::uint32_t whole_count(float v) {
  // NaN fails every comparison, so the negated test catches it where `v <= 0` would let it
  // through.
  if (!(v > 0.0f)) return 0;  // negatives and NaN
  // This bound is 2^32, the first value too large for u32. Converting an out-of-range float is
  // undefined, so both guards must come before the cast.
  if (v >= 4294967296.0f) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// 125.7 seconds are cut to 125 and give "2:05". Minutes don't roll over into hours: 3725 gives
// "62:05".
std::string clock_time(float seconds) {
  const std::uint32_t s = whole_count(seconds);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string objective_counter(std::uint8_t kind, std::uint8_t sub_kind, float value, float target) {
  if (kind == 0)
    return fill(t("Held {t}/{of}"), {{"t", clock_time(value)}, {"of", clock_time(target)}});
  // Stands for kinds other than 0 and 1; kind 1 replaces it in each case, as its switch has a
  // default.
  std::string_view tmpl = "Buried wrecks {n}/{of}";
  if (kind == 1) {
    switch (sub_kind) {
      case 1: tmpl = "Brawlers {n}/{of}"; break;
      case 2: tmpl = "Guns {n}/{of}"; break;
      case 3: tmpl = "Heavies {n}/{of}"; break;
      default: tmpl = "Targets {n}/{of}"; break;
    }
  }
  return fill(t(tmpl), {{"n", whole_count(value)}, {"of", whole_count(target)}});
}

std::string objective_counter(std::uint8_t kind, std::uint8_t sub_kind, std::uint32_t value, std::uint32_t target) {
  // Going through float is exact up to 16777216; larger counts may shift to a neighbouring value.
  // For kind 0 the integers are seconds, so 90 shows as "1:30".
  return objective_counter(kind, sub_kind, static_cast<float>(value), static_cast<float>(target));
}

std::string objective_counter_extra(std::uint8_t kind, std::uint8_t sub_kind, float value, float target) {
  if (kind == 0)
    return fill(t("Hull {p} %/{of} %"), {{"p", rounded(value * 100.0f)}, {"of", rounded(target * 100.0f)}});
  if (kind == 1)
    return fill(t("Time {t} (within {of})"), {{"t", clock_time(value)}, {"of", clock_time(target)}});
  std::string_view tmpl;
  switch (sub_kind) {
    case 0: tmpl = "Dodges {n}/{of}"; break;
    case 1: tmpl = "Overheats {n} (max {of})"; break;
    case 2: tmpl = "Kicked down {n}/{of}"; break;
    case 3: tmpl = "Kills in a storm {n}/{of}"; break;
    case 4: tmpl = "Wires snapped {n}/{of}"; break;
    case 5: tmpl = "Kills from behind {n}/{of}"; break;
    case 6: tmpl = "Crushed {n}/{of}"; break;
    case 7: tmpl = "Shells taken {n} (max {of})"; break;
    // A yes or no result rather than a count, so it returns early and ignores the target. The
    // value is cut to a whole number first, so 0.5 still counts as no.
    case 8:
      return std::string(whole_count(value) != 0 ? t("Drone down in time") : t("The guns found their range first"));
    default: tmpl = "Buildings down {n}/{of}"; break;
  }
  return fill(t(tmpl), {{"n", whole_count(value)}, {"of", whole_count(target)}});
}

}  // namespace kor::lang
