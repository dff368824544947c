/*
 * Holds the volume as a whole percent in memory and mirrors it to a small text file: `load` fills
 * it, `save` changes it and writes it back. `save` also keeps the time of the last preview it
 * granted, to space out repeated ones.
 */
#include "app/settings/volume.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/store.h"
#include "base/log.h"

namespace kor::volume {
namespace {

constexpr std::string_view kVolumeTarget = "kor_app::volume";
constexpr std::string_view kFile = "volume.ron";

std::uint8_t g_volume = 100;
std::mutex g_preview_lock;
std::optional<std::chrono::steady_clock::time_point> g_last_preview;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Digits with one optional "+", at most 4294967295.
std::optional<std::uint32_t> parse_number(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Blank text or a lone "+" is no number.
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked at each digit, so `v` stays below 2^32 and the next multiplication cannot overflow
    // 64 bits.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

void load() {
  g_volume = 100;
  // A damaged file is kept aside, so that the next change does not silently replace it.
  const std::optional<std::uint32_t> n = store::load(kFile, store::kWordFile, parse_number, "a number");
  if (!n) return;
  // Limited before the narrowing: 300 cast directly would become 44.
  g_volume = static_cast<std::uint8_t>(std::min<std::uint32_t>(*n, 100));
  if (*n < 100) log::info(kVolumeTarget, "sound effects at {}%", g_volume);
}

float level() { return static_cast<float>(g_volume) / 100.0f; }
std::uint8_t percent() { return g_volume; }

std::uint8_t step(bool up) {
  // The division drops the units, so 47 and 40 both go to 50.
  if (up) return static_cast<std::uint8_t>(std::min(100, (g_volume / 10 + 1) * 10));
  if (g_volume == 0) return 0;
  // Taking one off first makes a full ten move down: 50 gives 40, as does 47.
  return static_cast<std::uint8_t>((g_volume - 1) / 10 * 10);
}

bool save(std::uint32_t value, bool replay) {
  const bool changed = value != g_volume;
  if (changed) {
    g_volume = static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 100));
    (void)store::write(kFile, std::to_string(g_volume));
  }
  const std::lock_guard lock(g_preview_lock);
  const auto now = std::chrono::steady_clock::now();
  bool play = changed;
  if (!changed && replay) {
    play = !g_last_preview ||
           std::chrono::duration<float>(now - *g_last_preview).count() >= 0.3f;
  }
  // A refused repeat leaves the time alone; otherwise repeats 0.1 s apart would keep postponing
  // the next cue.
  if (play) g_last_preview = now;
  return play;
}

}  // namespace kor::volume
