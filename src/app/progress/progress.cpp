/*
 * Keeps the player's record, stores it as text and answers questions about it. One cached copy,
 * guarded by a mutex, is filled from the file at the first load(); commit and commit_kept take a
 * copy, change it, save it and put it back. serialize and read_text are the two halves of the file
 * format and have to change together. A file that cannot be read in full is kept aside, or saving
 * is blocked for the run. A separate switch decides whether the fitted items or the factory ones
 * are in use.
 */
#include "app/progress/progress.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "app/lang/prompts.h"
#include "app/settings/store.h"
#include "base/log.h"
#include "platform/env.h"
#include "sim/core/contract.h"

namespace kor {

std::optional<Medal> medal::from_key(std::string_view text) {
  for (std::size_t i = 0; i < kMedalCount; ++i)
    if (kMedalKeys[i] == text) return static_cast<Medal>(i);
  return std::nullopt;
}

// Splits at each comma, so "a,,b" is looked up as three pieces, the middle one empty. The views
// returned point into list and live no longer than its text.
std::vector<std::string_view> medal::unknown_keys(std::string_view list) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    // At the last piece comma is npos; the count is then larger than what remains, and substr cuts
    // it to the end of the text.
    const std::string_view piece = list.substr(start, comma - start);
    if (!from_key(piece)) out.push_back(piece);
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

namespace progress {
namespace {

constexpr std::string_view kTutorialFile = "tutorial.ron";
constexpr std::string_view kSwitchFile = "progress-dev.ron";

// The code point at the front of `s` and its length in bytes; a byte that starts no valid
// sequence stands for itself.
std::pair<char32_t, std::size_t> front_code_point(std::string_view s) {
  // s must not be empty. words keeps to this by calling only while i is inside the line.
  const auto b0 = static_cast<unsigned char>(s[0]);
  // The leading bits give the length: 0xC2 >> 5 is 6, so two bytes. A continuation byte matches
  // none of the patterns and gets 0.
  const std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text counts as a single byte too. The length returned is
  // at least 1, which is what lets the loop in words come to an end.
  if (n <= 1 || n > s.size()) return {b0, 1};
  // The mask keeps the payload bits of the first byte, 0x1F for two bytes and 0x07 for four. 0xC2
  // 0xA0 gives 0x02, then 0x02 << 6 | 0x20 = 0xA0, the no-break space.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {b0, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, n};
}

// Unicode's White_Space property.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < line.size();) {
    const auto [c, n] = front_code_point(line.substr(i));
    if (white_space(c)) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

// Spans from the start of the first word to the end of the last, so white space between words
// stays. The pointer arithmetic holds because both are views into s.
std::string_view trimmed(std::string_view s) {
  const std::vector<std::string_view> w = words(s);
  if (w.empty()) return {};
  return std::string_view(w.front().data(), static_cast<std::size_t>(w.back().data() + w.back().size() - w.front().data()));
}

std::optional<std::uint8_t> read_byte(std::string_view s) {
  const std::optional<std::uint64_t> n = platform::parse_count(s);
  // 256 and above are refused instead of being cut down to a byte; read_u32 does the same at its
  // own limit.
  if (!n || *n > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*n);
}

std::optional<std::uint32_t> read_u32(std::string_view s) {
  const std::optional<std::uint64_t> n = platform::parse_count(s);
  if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// The parsed key into the field, or the factory item for an unknown key; whether it read.
template <class T>
bool fit(T& field, std::optional<T> v) {
  field = v.value_or(T{});
  return v.has_value();
}

template <class T>
bool append(std::vector<T>& list, std::optional<T> v) {
  // An unknown key leaves the list as it was, and the false result lets read_text count the line
  // as damaged.
  if (v) add_once(list, *v);
  return v.has_value();
}

struct Cache {
  std::mutex lock;
  bool filled = false;
  Progress record;        // what the game shows and the next save writes, grants included
  bool writable = true;   // false once a file that does not read could not be kept aside
};

Cache& cache() {
  static Cache c;
  return c;
}

std::atomic<bool> g_on{false};
std::atomic<bool> g_unsaved{false};  // the last save failed

// Whether the record reached the file; a failure is logged.
bool save(const Cache& c, const Progress& p) {
  // Takes no lock, because first_read calls it while load holds the mutex and a std::mutex cannot
  // be locked twice by one thread.
  if (!c.writable) {
    log::warn(kLogTarget, "progress not saved: {} does not read and could not be kept aside", kFile);
    g_unsaved = true;
    return false;
  }
  const bool saved = store::write(kFile, serialize(p)).has_value();
  g_unsaved = !saved;
  return saved;
}

// The changed record becomes the cache, under the lock.
void keep(Cache& c, Progress p) {
  // Locks by itself, so a caller must not hold the lock; commit and commit_kept call it after load
  // has let go.
  std::lock_guard hold(c.lock);
  c.record = std::move(p);
}

// The tutorial's state as the onboarding writes it.
std::optional<std::string> tutorial_word(std::string_view text) {
  const std::string_view word = trimmed(text);
  for (const std::string_view known : {"skipped", "started", "left", "done"})
    if (word == known) return std::string(word);
  return std::nullopt;
}

// A file that exists and reads as nothing is moved aside; while it cannot be moved, nothing is
// saved over it.
void keep_aside(Cache& c, std::string_view why) {
  store::keep_bad(kFile, why);
  if (store::exists(kFile)) c.writable = false;
}

// The first read, under the lock.
Progress first_read(Cache& c) {
  Progress p;
  // With no file the record stays at its defaults, and saving remains allowed.
  if (store::exists(kFile)) {
    const std::optional<std::string> text = store::load_text(kFile, kMaxFileBytes);
    if (!text) {
      // Kept aside already, unless it could not be moved.
      if (store::exists(kFile)) c.writable = false;
    } else {
      Reading r = read_text(*text);
      // A blank file passes as an empty record. One with text but no entry is set aside, since the
      // next save would overwrite it.
      if (r.entries == 0 && !trimmed(*text).empty()) {
        keep_aside(c, "no entry reads");
      } else {
        p = std::move(r.progress);
        if (r.damaged > 0) {
          // The lines that read as 0 would be lost at the next save: keep the file as it was.
          std::string bad(kFile);
          bad += ".bad";
          if (store::write(bad, *text)) {
            log::warn(kLogTarget, "{}: {} line(s) do not read; the file as it was is kept as {}", kFile, r.damaged, bad);
          } else {
            // With no copy made, the file is the only place that still has the damaged lines, so
            // saving stops. The record that was read is used all the same.
            c.writable = false;
          }
        }
      }
    }
  }
  // Pays the tutorial reward when the tutorial file says done but the record does not. The flag is
  // saved together with the salvage, so a later start does not pay again; if the save fails, the
  // file has neither and the next start grants both afresh.
  if (!p.tutorial) {
    if (tutorial_state() == "done") {
      p.tutorial = true;
      p.salvage = add_salvage(p.salvage, kTutorialReward);
      (void)save(c, p);
    }
  }
  return p;
}

}  // namespace

std::optional<std::string> tutorial_state() {
  return store::load(kTutorialFile, store::kWordFile, tutorial_word, "a tutorial state");
}

// Writes one entry per line, key first. A fitted factory item gets no line, and read_text arrives
// at the same result because a missing line leaves the default.
std::string serialize(const Progress& p) {
  std::string out = fmt::format("salvage {}\ntutorial {}\n", p.salvage, p.tutorial ? 1 : 0);
  for (const auto& [id, bits] : p.stars) out += fmt::format("stars {} {}\n", id, bits);
  const auto legs_key = [](Legs l) { return l == Legs::Walker ? std::string_view{} : legs::key(l); };
  const auto gun_key = [](Gun g) { return g == Gun::Autocannon ? std::string_view{} : gun::key(g); };
  for (const Legs l : p.owns) out += fmt::format("owns {}\n", legs_key(l));
  if (p.legs != Legs::Walker) out += fmt::format("legs {}\n", legs_key(p.legs));
  for (const Gun g : p.owns_gun) out += fmt::format("owns-gun {}\n", gun_key(g));
  if (p.gun != Gun::Autocannon) out += fmt::format("gun {}\n", gun_key(p.gun));
  for (const Medal m : p.medals) out += fmt::format("medal {}\n", medal::key(m));
  // The remainder keeps the index between 0 and 8 whatever the enum holds.
  if (p.paint != Paint::Walker) out += fmt::format("paint {}\n", kPaintKeys[static_cast<std::size_t>(p.paint) % 9]);
  return out;
}

// Reads line by line and carries on past bad ones. entries counts the lines recognised, damaged
// those whose content did not read; first_read uses the two to choose between setting the file
// aside and copying it. When a single-value key such as salvage is repeated, the last line wins.
Reading read_text(std::string_view text) {
  Reading r;
  Progress& p = r.progress;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> w = words(line);
    if (w.size() >= 3) {
      // Only stars takes two values. Another known key with extra words is damaged and is not
      // applied.
      if (w[0] != "stars") {
        if (w[0] == "salvage" || w[0] == "tutorial" || w[0] == "legs" || w[0] == "gun" || w[0] == "paint" ||
            w[0] == "owns" || w[0] == "owns-gun" || w[0] == "medal")
          ++r.damaged;
        continue;
      }
      ++r.entries;
      const std::optional<std::uint8_t> bits = read_byte(w[2]);
      if (!bits) ++r.damaged;
      // Bits that do not read, such as 300, are stored as 0 under that id, and the line counts
      // both as an entry and as damaged.
      set_stars(p, w[1], bits.value_or(0));
      continue;
    }
    if (w.size() != 2) continue;
    const std::string_view key = w[0], value = w[1];
    bool read = true;
    if (key == "salvage") {
      const std::optional<std::uint32_t> n = read_u32(value);
      read = n.has_value();
      p.salvage = n.value_or(0);
    } else if (key == "tutorial") {
      p.tutorial = value == "1";
      read = value == "1" || value == "0";
    } else if (key == "legs") {
      read = fit(p.legs, legs::from_key(value));
    } else if (key == "gun") {
      read = fit(p.gun, gun::from_key(value));
    } else if (key == "paint") {
      read = fit(p.paint, paint::from_key(value));
    } else if (key == "owns") {
      read = append(p.owns, legs::from_key(value));
    } else if (key == "owns-gun") {
      read = append(p.owns_gun, gun::from_key(value));
    } else if (key == "medal") {
      read = append(p.medals, medal::from_key(value));
    } else {
      // An unknown key counts neither as an entry nor as damage, so a file made up of such lines
      // has 0 entries and is set aside.
      continue;
    }
    ++r.entries;
    if (!read) ++r.damaged;
  }
  return r;
}

// Returns a copy, so changing it has no effect on the cache; changes go through commit or
// commit_kept. The lock is held during the first read, so two threads cannot both perform it.
Progress load() {
  Cache& c = cache();
  std::lock_guard hold(c.lock);
  if (!c.filled) {
    c.record = first_read(c);
    c.filled = true;
  }
  return c.record;
}

// The change reaches the cache even when the save fails, and the game goes on with it while
// unsaved() reports the failure. The lock is free while change runs, so change may call load
// itself.
bool commit(bool save_it, FnRef<void(Progress&)> change) {
  Cache& c = cache();
  Progress p = load();
  change(p);
  const bool saved = !save_it || save(c, p);
  keep(c, std::move(p));
  return saved;
}

// Saves before touching the cache, so after a failed save the game still shows the record without
// the change.
bool commit_kept(FnRef<void(Progress&)> change) {
  Cache& c = cache();
  Progress p = load();
  change(p);
  if (!save(c, p)) return false;
  keep(c, std::move(p));
  return true;
}

std::uint32_t add_salvage(std::uint32_t balance, std::uint32_t pay) {
  // Compares with the room left because the sum itself could wrap. At a balance of 4294967290
  // there is room for 5, so a pay of 10 stops at 4294967295.
  return pay > std::numeric_limits<std::uint32_t>::max() - balance ? std::numeric_limits<std::uint32_t>::max()
                                                                   : balance + pay;
}

bool unsaved() { return g_unsaved.load(); }

// Clears the cached record and its flags so that the next load reads the file again; the file and
// the on/off switch are left alone.
void reset_for_tests() {
  g_unsaved = false;
  Cache& c = cache();
  std::lock_guard hold(c.lock);
  c.filled = false;
  c.record = Progress{};
  c.writable = true;
}

// Replaces the bits and does not merge them, so a caller that adds a star has to pass the old bits
// as well. An id not seen before is appended unchecked and is written back by serialize.
void set_stars(Progress& p, std::string_view id, std::uint8_t bits) {
  for (auto& [have, b] : p.stars) {
    if (have == id) {
      b = bits;
      return;
    }
  }
  p.stars.emplace_back(std::string(id), bits);
}

std::uint8_t stars_of(const Progress& p, std::uint8_t contract) {
  if (contract >= contract::kCount) return 0;
  for (const auto& [id, bits] : p.stars)
    if (id == contract::kIds[contract]) return bits;
  return 0;
}

std::array<bool, 3> star_flags(const Progress& p, std::uint8_t contract) {
  const std::uint8_t b = stars_of(p, contract);
  return {(b & kStarWon) != 0, (b & kStarGoal1) != 0, (b & kStarGoal2) != 0};
}

// Counts set bits, so a contract with bits 5 adds two stars, and the finished tutorial adds one.
// Ids in the record that are not in contract::kIds add nothing.
std::uint32_t total_stars(const Progress& p) {
  std::uint32_t n = p.tutorial ? 1 : 0;
  for (std::uint8_t i = 0; i < contract::kCount; ++i) n += static_cast<std::uint32_t>(std::popcount(stars_of(p, i)));
  return n;
}

MapLock map_lock(const Progress& p, std::uint8_t map) {
  // Reaching the number is enough: with 4 needed, 3 stars leave the map locked and 4 open it.
  for (const auto& [m, needed] : kMapUnlocks)
    if (m == map) return {total_stars(p) < needed, needed};
  return {};
}

// Walker counts as owned with no entry in the list, and the Autocannon likewise in owns_gun.
bool owns_legs(const Progress& p, Legs legs) {
  return legs == Legs::Walker || std::find(p.owns.begin(), p.owns.end(), legs) != p.owns.end();
}

bool owns_gun(const Progress& p, Gun gun) {
  return gun == Gun::Autocannon || std::find(p.owns_gun.begin(), p.owns_gun.end(), gun) != p.owns_gun.end();
}

bool has_medal(const Progress& p, Medal m) { return std::find(p.medals.begin(), p.medals.end(), m) != p.medals.end(); }

// The record can name an item it does not own, for instance after its owns line failed to read;
// the factory item is used then.
Legs fitted_legs(const Progress& p) { return owns_legs(p, p.legs) ? p.legs : Legs::Walker; }
Gun fitted_gun(const Progress& p) { return owns_gun(p, p.gun) ? p.gun : Gun::Autocannon; }

// The range test comes first so that n - 1 is a medal number from 0 to 7 before has_medal sees it.
Paint fitted_paint(const Progress& p) {
  const auto n = static_cast<std::uint8_t>(p.paint);
  return n >= 1 && n <= 8 && has_medal(p, static_cast<Medal>(n - 1)) ? p.paint : Paint::Walker;
}

// With the switch off these three return the factory item without loading the record.
Legs current_legs() { return enabled() ? fitted_legs(load()) : Legs::Walker; }
Gun current_gun() { return enabled() ? fitted_gun(load()) : Gun::Autocannon; }
Paint current_paint() { return enabled() ? fitted_paint(load()) : Paint::Walker; }

std::string clock_text(float seconds) { return lang::clock_time(seconds); }

// The environment variable goes first: set to 1 or left empty, it turns progress on without a look
// at the file. A value that is neither 1 nor 0 is reported, and the file decides.
void init_switch() {
  const std::optional<std::string> asked = platform::env_text("KOR_PROGRESS");
  if (asked && (asked->empty() || *asked == "1")) {
    g_on = true;
    log::info(kLogTarget, "progress on (asked for)");
    return;
  }
  if (asked && *asked != "0")
    log::bad_switch(kLogTarget, "KOR_PROGRESS", *asked, "is not 1 or 0; progress as progress-dev.ron says");
  const auto on_off = [](std::string_view text) -> std::optional<bool> {
    if (trimmed(text) == "on") return true;
    if (trimmed(text) == "off") return false;
    return std::nullopt;
  };
  g_on = store::load(kSwitchFile, store::kWordFile, on_off, "on or off").value_or(false);
  if (g_on) log::info(kLogTarget, "progress on");
}

// Takes effect at once. The result of the write is ignored, so if it fails the change lasts for
// this run only; the words written are those init_switch reads back.
void dev_switch(bool on) {
  g_on = on;
  (void)store::write(kSwitchFile, on ? "on" : "off");
  log::info(kLogTarget, "progress {}", on ? "on" : "off");
}

bool enabled() { return g_on; }

}  // namespace progress
}  // namespace kor
