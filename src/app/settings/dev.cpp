/*
 * Settles the developer switches at start, the environment first and the stored word second, and
 * keeps them current as they are changed. start() has to run before the getters tell anything,
 * since until then developer mode is off and no model is forced. The textured-model flag is held
 * by the mech code, so its getter and setter pass through to there. Version presses build up a
 * streak under their own lock and end in set_developer, which also stores the result.
 */
#include "app/settings/dev.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "app/settings/store.h"
#include "base/log.h"
#include "sim/mech/loadout.h"
#include "sim/mech/mech.h"

namespace kor::dev {
namespace {

constexpr std::string_view kTarget = "kor_app::dev";

bool g_developer = false;
std::optional<std::uint8_t> g_mech_model;

struct Taps {
  std::mutex lock;
  int count = 0;
  std::optional<std::chrono::steady_clock::time_point> previous;
};
Taps& taps() {
  static Taps t;
  return t;
}

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// The words as the setters write them, with the blanks and line end an editor may leave.
std::optional<bool> on_off(std::string_view text) {
  // The span from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return,
  // so "on\r\n" still reads as on.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text == "on") return true;
  if (text == "off") return false;
  return std::nullopt;
}

// A missing file and one holding some other word both count as off, but the second is moved aside
// as ".bad" by the load.
bool file_on(std::string_view name) { return store::load(name, store::kWordFile, on_off, "on or off").value_or(false); }

}  // namespace

void start() {
  const auto dev = env_text("KOR_DEV");
  if (dev && *dev != "1") log::bad_switch(kTarget, "KOR_DEV", *dev, "is not 1; developer mode as developer.ron says");
  // An unset switch compares unequal to "1" and falls through to the file. With KOR_DEV=1 the file
  // is not read at all.
  g_developer = dev == "1" ? true : file_on("developer.ron");
  if (g_developer) log::info(kTarget, "developer mode on");
  // Cleared first, so that a second start without KOR_BOOM does not keep the model of the one
  // before.
  g_mech_model.reset();
  if (const auto boom = env_text("KOR_BOOM")) {
    if (const std::optional<HandlingModel> m = mech::parse_model(*boom)) g_mech_model = static_cast<std::uint8_t>(*m);
    else log::bad_switch(kTarget, "KOR_BOOM", *boom, "is no handling model (classic, fuel, space, hollywood); each mech its own");
  }
  const auto model = env_text("KOR_MECH_MODEL");
  if (model && !model->empty() && *model != "1")
    log::bad_switch(kTarget, "KOR_MECH_MODEL", *model, "is not 1; the mech model as mech-model.ron says");
  // Set but empty turns the model on here, whereas an empty KOR_DEV is warned about and leaves the
  // choice to its file.
  const bool textured = model && (model->empty() || *model == "1") ? true : file_on("mech-model.ron");
  mech::set_textured_model(textured);
  if (textured) log::info(kTarget, "textured mech on");
}

bool developer() { return g_developer; }
bool textured_mech() { return mech::textured_model(); }
std::optional<std::uint8_t> mech_model() { return g_mech_model; }

void set_developer(bool on) {
  // Takes effect even if the write fails; store::write logs that failure itself, so its result is
  // dropped.
  g_developer = on;
  (void)store::write("developer.ron", on ? "on" : "off");
  log::info(kTarget, "developer mode {}", on ? "on" : "off");
}

void set_mech_model(bool on) {
  mech::set_textured_model(on);
  (void)store::write("mech-model.ron", on ? "on" : "off");
  log::info(kTarget, "textured mech {}", on ? "on" : "off");
}

bool version_tap() { return version_tap(std::chrono::steady_clock::now()); }

bool version_tap(std::chrono::steady_clock::time_point now) {
  Taps& t = taps();
  std::lock_guard guard(t.lock);
  // The first press has no predecessor and starts a streak at 1. Seven presses 0.5 s apart count 1
  // to 7 and the last unlocks; one pause of 0.6 s or more begins again at 1.
  const bool counts = t.previous && std::chrono::duration<float>(now - *t.previous).count() < kTapInterval;
  t.count = counts ? t.count + 1 : 1;
  t.previous = now;
  if (g_developer || t.count < kUnlockTaps) return false;
  // With no previous press the next one counts as 1, so a finished streak cannot carry on into
  // another unlock.
  t.previous.reset();
  set_developer(true);
  return true;
}

}  // namespace kor::dev
