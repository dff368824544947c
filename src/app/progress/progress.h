#pragma once
// The player's lasting progress: salvage, the tutorial, stars per contract, owned mechs and guns,
// earned medals and the fitted loadout. One process-wide cache behind a lock holds it; the file
// "progress.ron" (a line per entry, not the settings notation) is read once, by the first load.
//
// Writers follow one cycle (`commit`): change a copy of the cache, save it whole when asked, then
// swap it into the cache. A change made without saving (the scripted grants, a developer's
// finish) lives in the cache until the next saving writer writes it with its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/common/fn_ref.h"
#include "sim/mech/loadout.h"

namespace kor {

// The eight medals; medal n opens paint n + 1.
enum class Medal : std::uint8_t { BackDoor = 0, LastSecond, Bootprint, DownGoes, EyesFirst, Timber, CoolHead, Untouchable };
inline constexpr std::size_t kMedalCount = 8;
inline constexpr std::array<std::string_view, kMedalCount> kMedalKeys = {
    "back-door", "last-second", "bootprint", "down-goes", "eyes-first", "timber", "cool-head", "untouchable"};
// The order in which screens list medals and a contract's end awards them.
inline constexpr std::array<Medal, kMedalCount> kMedalDisplayOrder = {
    Medal::Untouchable, Medal::CoolHead, Medal::LastSecond, Medal::DownGoes,
    Medal::Bootprint,   Medal::Timber,   Medal::BackDoor,   Medal::EyesFirst};

namespace medal {
// Exact, case-sensitive match of one of the eight keys.
std::optional<Medal> from_key(std::string_view text);
// The pieces of a ","-separated list of keys that name no medal, an empty piece included.
std::vector<std::string_view> unknown_keys(std::string_view list);
inline std::string_view key(Medal m) { return kMedalKeys[static_cast<std::size_t>(m) & 7]; }
}  // namespace medal

struct Progress {
  std::vector<std::pair<std::string, std::uint8_t>> stars;  // contract id, star bits; first-seen order
  std::vector<Legs> owns;      // bought, in order of purchase; Walker is owned without it
  std::vector<Gun> owns_gun;   // likewise; the Autocannon is owned without it
  std::vector<Medal> medals;   // in order of earning
  std::uint32_t salvage = 0;
  bool tutorial = false;
  Legs legs = Legs::Walker;     // fitted
  Gun gun = Gun::Autocannon;    // fitted
  Paint paint = Paint::Walker;  // fitted; 0 is the factory finish

  bool operator==(const Progress&) const = default;
};

namespace progress {

inline constexpr std::string_view kLogTarget = "kor_app::progress";
inline constexpr std::string_view kFile = "progress.ron";
// Its writer writes a line per contract with stars, mech, gun and medal owned: under 2 KiB.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Star bits of a contract: won once, goal 1 met once, goal 2 met once; 7 is complete.
inline constexpr std::uint8_t kStarWon = 1, kStarGoal1 = 2, kStarGoal2 = 4, kComplete = 7;

// Salvage paid once for finishing the tutorial.
inline constexpr std::uint32_t kTutorialReward = 150;

// Maps that open with stars: (map id, total stars needed). Every other map is always open.
inline constexpr std::array<std::pair<std::uint8_t, std::uint32_t>, 2> kMapUnlocks = {{{1, 3}, {2, 6}}};

// ---- The file.
std::string serialize(const Progress& p);
// What the reader made of a text: the record, how many lines it took as entries, and how many
// lines of a known key carried a value that does not read (each read as 0 or skipped).
struct Reading {
  Progress progress;
  std::uint32_t entries = 0;
  std::uint32_t damaged = 0;
};
Reading read_text(std::string_view text);
inline Progress parse(std::string_view text) { return read_text(text).progress; }

// ---- The cache.
// A copy of the cached record; the first call reads the file (and moves the tutorial's reward
// over from "tutorial.ron" once). Never fails: a missing file is the defaults, and a file that
// does not read is kept aside as "progress.ron.bad".
Progress load();
// The writers' cycle: `change` runs once on a copy of the cache, which is saved whole (only with
// `save`) and then replaces the cache, also when the save failed, so that play goes on with it
// and the next save that works keeps it. False when the save failed.
bool commit(bool save, FnRef<void(Progress&)> change);
// The same cycle, always saved, for what the player is told is done: a change whose save fails
// is dropped and the cache stays as it was. False then.
bool commit_kept(FnRef<void(Progress&)> change);
// The tutorial's word in "tutorial.ron": "skipped", "started", "left" or "done"; none when the
// file is missing or does not read (then it is kept aside as "tutorial.ron.bad").
std::optional<std::string> tutorial_state();
// The last save of progress failed: what the screens showed since is not in the file. A save
// that works clears it.
bool unsaved();
// Adds to the balance, stopping at the largest balance instead of wrapping.
std::uint32_t add_salvage(std::uint32_t balance, std::uint32_t pay);
// Forgets the cache, so that the next load reads the file again (a restart, in tests and
// benchmarks).
void reset_for_tests();

// ---- Queries.
// Appends unless the list holds it already.
template <class T>
void add_once(std::vector<T>& list, T v) {
  for (const T& have : list)
    if (have == v) return;
  list.push_back(v);
}
void set_stars(Progress& p, std::string_view id, std::uint8_t bits);
// The bits of contract 0-5 (0 when absent or out of range), and the same as three flags.
std::uint8_t stars_of(const Progress& p, std::uint8_t contract);
std::array<bool, 3> star_flags(const Progress& p, std::uint8_t contract);
// 1 for the tutorial, plus the set star bits of the six contracts (other ids count nothing).
std::uint32_t total_stars(const Progress& p);
struct MapLock {
  bool locked = false;
  std::uint32_t stars_needed = 0;
};
MapLock map_lock(const Progress& p, std::uint8_t map);

bool owns_legs(const Progress& p, Legs legs);
bool owns_gun(const Progress& p, Gun gun);
bool has_medal(const Progress& p, Medal m);
// The fitted mech and gun when owned, else the factory ones; the fitted paint when its medal is
// earned, else the factory finish.
Legs fitted_legs(const Progress& p);
Gun fitted_gun(const Progress& p);
Paint fitted_paint(const Progress& p);

// The loadout a run starts with: the fitted one while progress is on, else the factory one.
Legs current_legs();
Gun current_gun();
Paint current_paint();

// Whole seconds (cut, never negative) as minutes, a colon and two digits: 95 s is "1:35".
std::string clock_text(float seconds);

// ---- The switch: whether the game honours progress at all (prices, locks, the fitted loadout).
// Decided once at start from KOR_PROGRESS (empty or "1") or "progress-dev.ron" ("on").
void init_switch();
// The developer option: sets the switch and keeps it in "progress-dev.ron".
void dev_switch(bool on);
bool enabled();

}  // namespace progress
}  // namespace kor
