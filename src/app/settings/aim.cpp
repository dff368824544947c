/*
 * Holds the aim mode and the pad's manual and assist switches in memory, and keeps them in two
 * small word files. `load` fills them, with an environment variable going before the file and the
 * file before the default. The save functions change memory first, then write the file and log,
 * and the getters and `turn_factor` read memory only. The remaining functions pick translated
 * wording for menus and tutorial.
 */
#include "app/settings/aim.h"

#include <string>

#include "app/lang/lang.h"
#include "app/settings/store.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::aim {
namespace {

constexpr std::string_view kAimTarget = "kor_app::aim";
constexpr std::string_view kAimFile = "aim.ron";
constexpr std::string_view kPadFile = "pad_aim.ron";

AimMode g_mode = AimMode::Lock;
bool g_pad_manual = false;
bool g_pad_assist = true;

// The range from tab to carriage return also takes in newline, vertical tab and form feed, so a
// file's final line break is ignored.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The next blank-separated word of `s`, consumed.
std::string_view next_word(std::string_view& s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  std::size_t n = 0;
  while (n < s.size() && !is_blank(s[n])) ++n;
  // The result is a view into the caller's text and is empty once no word is left. "manual
  // no-assist" yields "manual" and leaves " no-assist".
  const std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

void log_pad() {
  log::info(kAimTarget, "aim: controller {}, assist {}", g_pad_manual ? "manual" : "lock",
            g_pad_assist ? "on" : "off");
}

}  // namespace

// Serves both the KOR_AIM variable and the file's parser. Words are case-sensitive, and none means
// the next source decides.
std::optional<AimMode> parse_mode(std::string_view text) {
  text = trim(text);
  if (text == "lock" || text == "lock-on") return AimMode::Lock;
  if (text == "free" || text == "free-aim") return AimMode::Free;
  return std::nullopt;
}

void load() {
  std::optional<AimMode> mode;
  if (std::optional<std::string> env = platform::env_text("KOR_AIM")) {
    mode = parse_mode(*env);
    if (!mode) log::bad_switch(kAimTarget, "KOR_AIM", *env, "is not lock or free; the aim of aim.ron");
  }
  // The file is read only when the variable gave no valid mode. The variable's choice is not
  // written back.
  if (!mode) {
    mode = store::load(kAimFile, store::kWordFile, parse_mode, "lock or free").value_or(AimMode::Lock);
  }
  g_mode = *mode;
  if (g_mode == AimMode::Free) log::info(kAimTarget, "aim: {}", "free");

  // "manual" or "lock", then "assist" or "no-assist".
  const auto pad_words = [](std::string_view rest) -> std::optional<std::pair<bool, bool>> {
    // The two calls run left to right, as separate declarators do, so the first word is the aim
    // and the second the assist.
    const std::string_view aim = next_word(rest), help = next_word(rest);
    if (aim != "manual" && aim != "lock" && aim != "lock-on") return std::nullopt;
    // A missing second word counts as assist: "manual" gives {true, true}, "lock no-assist" gives
    // {false, false}, and a third word rejects the whole text.
    if (!help.empty() && help != "assist" && help != "no-assist") return std::nullopt;
    if (!trim(rest).empty()) return std::nullopt;
    return std::pair{aim == "manual", help != "no-assist"};
  };
  auto [manual, assist] = store::load(kPadFile, store::kWordFile, pad_words, "a pad aim (manual or lock, assist or no-assist)")
                              .value_or(std::pair{false, true});
  // Overrides the aim alone; assist still comes from the file or its default. An unknown word is
  // logged and leaves the file's aim in place.
  if (std::optional<std::string> env = platform::env_text("KOR_PAD_AIM")) {
    const std::string_view v = trim(*env);
    if (v == "manual") manual = true;
    if (v == "lock" || v == "lock-on") manual = false;
    else if (v != "manual") log::bad_switch(kAimTarget, "KOR_PAD_AIM", *env, "is not manual or lock; the pad aim of pad_aim.ron");
  }
  g_pad_manual = manual;
  g_pad_assist = assist;
  if (manual || !assist) log_pad();
}

void save(bool free) {
  // Set before the write, whose result is dropped, so the choice holds for this run even if the
  // file cannot be written.
  g_mode = free ? AimMode::Free : AimMode::Lock;
  const std::string_view word = free ? "free" : "lock";
  (void)store::write(kAimFile, word);
  log::info(kAimTarget, "aim: {}", word);
}

// The file stores both words together, which is why the two setters below pass the other switch's
// current value along.
void save_pad(bool manual, bool assist) {
  g_pad_manual = manual;
  g_pad_assist = assist;
  const std::string text =
      std::string(manual ? "manual" : "lock") + " " + (assist ? "assist" : "no-assist");
  (void)store::write(kPadFile, text);
  log_pad();
}

void set_pad_manual(bool manual) { save_pad(manual, g_pad_assist); }
void toggle_assist() { save_pad(g_pad_manual, !g_pad_assist); }

bool is_free() { return g_mode == AimMode::Free; }
bool pad_manual() { return g_pad_manual; }
bool pad_assist() { return g_pad_assist; }

float turn_factor(bool near_enemy, float offset) {
  // Slows to 0.6 only when all three conditions hold. An offset of 0.04 slows the turn, while
  // exactly 0.05 keeps full speed.
  return g_pad_assist && near_enemy && offset < 0.05f ? 0.6f : 1.0f;
}

std::string_view mode_label(bool free) { return lang::tc("aim", free ? "Free aim" : "Lock-on"); }
std::string_view mode_description(bool free) {
  return lang::t(free ? "Your guns fire where the crosshair points" : "Your guns pick their target by themselves");
}
std::string_view pad_label(bool manual) { return lang::tc("aim", manual ? "Manual" : "Lock-on"); }
std::string_view pad_description(bool manual) {
  return lang::t(manual ? "You aim with the right stick" : "Your guns pick their target by themselves");
}
std::string_view assist_label(bool assist) { return lang::t(assist ? "ASSIST: ON" : "ASSIST: OFF"); }
std::string_view assist_hint() { return lang::t("Slower turns near an enemy"); }
std::string_view tutorial_touch_hint() {
  return lang::t(
      "Drag your right thumb on the right side to bring the crosshair onto the marked one.");
}
std::string_view tutorial_touch_fire_hint() {
  return lang::t(
      "Your guns fire where the crosshair points. Drag your right thumb to put it on the left "
      "dummy.");
}
std::string_view tutorial_pad_hint() {
  return lang::t("Turn the camera with the right stick to bring the crosshair onto the marked one.");
}
// Names the same left dummy as `tutorial_touch_fire_hint`; only the control differs.
std::string_view tutorial_pad_fire_hint() {
  return lang::t(
      "Your guns fire where the crosshair points. Turn the camera with the right stick to put it "
      "on the left dummy.");
}

}  // namespace kor::aim
