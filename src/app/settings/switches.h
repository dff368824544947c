#pragma once
// Developer and automation switches read from the environment once, on first use, and kept
// for the life of the process; later changes of the environment have no effect.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/lang/preferred.h"  // preferred_languages, the cell the language choice reads

namespace kor::env {

// The switch's value when it is set and valid UTF-8; nothing otherwise. Read afresh.
std::optional<std::string> text(const char* name);
bool is_set(const char* name);
// Set to anything but "0" (the empty value counts as on).
bool is_on(const char* name);

// KOR_LOSE: comma-separated seconds, sorted; parsing stops at the first piece that is not a
// number.
std::vector<double> parse_lose_list(std::string_view text);

// Pieces of the text cut at ",", trimmed and read as decimal numbers; pieces that do not read
// are dropped.
std::vector<float> collect_numbers(std::string_view text);
// A decimal number as the switches read it: an optional "+", "inf", "nan" or the usual syntax,
// the whole text.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);
// The KOR_CAPTURE_AT list: times and ranges "a..b@rate"; an empty list is the single time 3.
std::vector<double> capture_times(std::string_view text);

// The options page that KOR_OPTIONS names: language 1, graphics 2, developer 3, sound 4,
// camera 5, aim 6; or that KOR_PAUSE_OPTIONS names: languages 1, graphics 2, sound 4, camera 5,
// aim 6. The main page 0, with a warning, for any other word.
std::uint8_t options_page(const char* name, std::string_view value);

// TV mode: the UI zoomed for the sofa (the value when it reads above 1, else 2).
struct Tv {
  bool on = false;
  float zoom = 1.0f;
};
// KOR_TV, read only in a headless run; "0" and the empty text leave it off.
const Tv& tv();
// 2 in TV mode, else 1.
std::uint8_t tv_step();
// KOR_HEADLESS on, or KOR_CAPTURE or KOR_EXPORT set unless KOR_WINDOW is on; read afresh.
bool headless_wanted();
const std::optional<std::array<float, 4>>& safe_insets();  // KOR_SAFE
const std::optional<std::string>& pad();                   // KOR_PAD
std::optional<double> dt_pre();                            // KOR_DT_PRE
std::optional<double> dt();                                // KOR_DT, above 0 only
const std::vector<double>& capture_at();                   // KOR_CAPTURE_AT
const std::string& update_channel();                       // KOR_UPDATE_CHANNEL, "windows"
bool touch_aim();                                          // KOR_AIM with KOR_TOUCH_UI
bool touch_tutorial();                                     // KOR_TUTORIAL with KOR_TOUCH_UI
bool clean();                                              // KOR_CLEAN
bool reel_debug();                                         // KOR_REEL_DEBUG
std::size_t bloom_floor();                                 // KOR_BLOOM_FLOOR, 3 by default

std::chrono::steady_clock::time_point reference_instant();
// Whole days since 1970-01-01 UTC at first use.
std::int64_t day_number();

// Forgets every value read so far, so tests can read the environment again. Not for the game:
// a reader holding a reference must not be running.
void reset_for_tests();

}  // namespace kor::env

namespace kor::app {

// The window size in points from KOR_SIZE ("1280x720", each side finite and above 0); 1440 x 810
// when unset, or with a warning when it does not read.
std::pair<double, double> env_size();

}  // namespace kor::app
