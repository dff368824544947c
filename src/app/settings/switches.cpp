/*
 * Turns the text of environment switches into typed values for the rest of the program. The
 * parsers work on the text handed to them, while most getters read their variable at the first
 * call and keep the result in a cell, so a later change to the environment goes unseen until
 * reset_for_tests. is_set, is_on, headless_wanted and env_size look afresh each time. Some values
 * build on others: tv_step asks tv, which asks headless_wanted. Text that does not read is mostly
 * reported through log::bad_switch, with a default in its place.
 */
#include "app/settings/switches.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/log.h"
#include "base/once_cell.h"
#include "platform/env.h"

namespace kor::env {
namespace {

constexpr std::string_view kTarget = "kor_app::tune";

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

template <class F>
std::optional<F> parse_real(std::string_view s) {
  // std::from_chars accepts no leading plus, so "+2.5" would not read without this.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::string lower(s);
  // Setting this bit lowers ASCII letters and leaves '-' as it is. Other bytes may change, which
  // is harmless since the copy serves only the sign and word tests; the digits are read from `s`.
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  const bool neg = lower.front() == '-';
  const std::string_view word = std::string_view(lower).substr(neg ? 1 : 0);
  // Infinities and NaN are valid results here, so a caller that needs a finite number has to test
  // for it, as tv() does.
  if (word == "inf" || word == "infinity")
    return neg ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  if (word == "nan") return std::numeric_limits<F>::quiet_NaN();
  F v{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text and fit the type: "1.5s" and "1e999" both give none.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// One value computed on first use; `reset_for_tests` clears every cell.
template <class T>
using Cell = OnceCell<T>;

Cell<Tv> g_tv;
Cell<std::uint8_t> g_tv_step;
Cell<std::optional<std::array<float, 4>>> g_safe;
Cell<std::optional<std::string>> g_pad;
Cell<std::optional<double>> g_dt_pre;
Cell<std::optional<double>> g_dt;
Cell<std::vector<double>> g_capture_at;
Cell<std::string> g_channel;
Cell<bool> g_touch_aim;
Cell<bool> g_touch_tutorial;
Cell<bool> g_clean;
Cell<bool> g_reel_debug;
Cell<std::size_t> g_bloom_floor;
Cell<std::chrono::steady_clock::time_point> g_instant;
Cell<std::int64_t> g_day;

// The largest number of times one range may add; a larger range adds nothing.
constexpr double kMaxRangeTimes = 1'000'000.0;
// The whole list's bound (8 MB): a short text of ranges could otherwise ask for gigabytes.
constexpr std::size_t kMaxTimes = 1'000'000;

// Lets a time or a range bound carry the letter in front: "r3.5" reads as 3.5.
std::string_view drop_r(std::string_view s) {
  while (!s.empty() && s.front() == 'r') s.remove_prefix(1);
  return s;
}

// A decimal number as a whole text: no blanks, no sign, no trailing characters.
std::optional<double> plain_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

constexpr std::pair<double, double> kDefaultSize{1440.0, 810.0};

// "<width>x<height>", each a plain number, finite and above 0.
std::optional<std::pair<double, double>> read_size(std::string_view text) {
  // The split is at the first 'x', so in "1280x720x2" the height is "720x2", which is no plain
  // number, and the whole size is refused.
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = plain_number(text.substr(0, x));
  const auto height = plain_number(text.substr(x + 1));
  // std::from_chars also reads "inf" and "nan", so being finite is tested separately.
  const auto fits = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; };
  if (!fits(width) || !fits(height)) return std::nullopt;
  return std::pair{*width, *height};
}

// A number, or none with one warning saying what is used instead.
std::optional<double> env_real(const char* name, std::string_view instead) {
  const std::optional<std::string> v = platform::env_text(name);
  // An unset variable is the normal case and gives none without a warning.
  if (!v) return std::nullopt;
  const std::optional<double> n = parse_real<double>(*v);
  if (!n) log::bad_switch(kTarget, name, *v, fmt::format("is not a number; {}", instead));
  return n;
}

}  // namespace

std::optional<std::string> text(const char* name) { return platform::env_text(name); }

bool is_set(const char* name) { return text(name).has_value(); }

bool is_on(const char* name) {
  const std::optional<std::string> value = text(name);
  // Any text but exactly "0" switches on, "off" and "false" included.
  return value && *value != "0";
}

// Keeps the times up to the first piece that does not read and sorts those: "30,10,x,5" gives 10
// and 30. An empty piece does not read either, so "10," keeps 10 and warns.
std::vector<double> parse_lose_list(std::string_view text) {
  std::vector<double> times;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    const auto value = plain_number(piece);
    // A NaN has no place in an ordering and would break the precondition of the sort below.
    if (!value || std::isnan(*value)) {
      log::bad_switch(kTarget, "KOR_LOSE", piece,
                      "is not a number of seconds; it and the times after it are left out");
      break;
    }
    times.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::uint8_t options_page(const char* name, std::string_view value) {
  using Page = std::pair<std::string_view, std::uint8_t>;
  // The start's switch names the language page in the singular and may open the developer
  // page; the pause's names it in the plural and has no word for the developer page.
  static constexpr Page kAtStart[] = {{"language", 1}, {"graphics", 2}, {"developer", 3},
                                      {"sound", 4},    {"camera", 5},   {"aim", 6}};
  static constexpr Page kInPause[] = {{"languages", 1}, {"graphics", 2}, {"sound", 4}, {"camera", 5}, {"aim", 6}};
  // The name is compared as text, not as a pointer. With KOR_PAUSE_OPTIONS the word "developer" is
  // unknown, so it is warned about and opens the main page; both tables use the same number for
  // the same page.
  const std::span<const Page> pages =
      std::string_view(name) == "KOR_PAUSE_OPTIONS" ? std::span<const Page>(kInPause) : std::span<const Page>(kAtStart);
  std::vector<std::string_view> words;
  for (const auto& [word, page] : pages) {
    if (value == word) return page;
    words.push_back(word);
  }
  // Empty text asks for the main page without a warning.
  if (!value.empty())
    log::bad_switch(kTarget, name, value,
                    fmt::format("is no options page ({}); the main page", fmt::join(words, ", ")));
  return 0;
}

std::optional<double> parse_f64(std::string_view text) { return parse_real<double>(text); }
std::optional<float> parse_f32(std::string_view text) { return parse_real<float>(text); }

// Pieces that do not read are skipped in silence: "1,x,3" gives two numbers. A caller that expects
// a fixed count has to check it, as safe_insets does.
std::vector<float> collect_numbers(std::string_view text) {
  std::vector<float> out;
  if (text.empty()) return out;
  for (;;) {
    const std::size_t comma = text.find(',');
    if (std::optional<float> v = parse_real<float>(trim(text.substr(0, comma)))) out.push_back(*v);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Reads single times and ranges "a..b@n", meaning n times a second from a up to but not including
// b. "0.5, 1..2@4" gives 0.5, 1, 1.25, 1.5 and 1.75. The result is never empty, and the times stay
// in the order written, duplicates included.
std::vector<double> capture_times(std::string_view text) {
  const std::string_view whole = text;
  std::vector<double> out;
  std::vector<std::string_view> unread;
  std::size_t pieces = 0;
  bool full = false;
  const auto add = [&](double t) {
    if (out.size() < kMaxTimes) out.push_back(t);
    else full = true;
  };
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    const std::string_view piece = drop_r(item);
    // Counts the items that hold something, so that the warning below can tell "nothing read" from
    // "some did not"; a trailing comma adds none.
    pieces += !item.empty();
    bool read = false;
    const std::size_t at = piece.find('@');
    // The dots are looked for only ahead of the '@'. A range without a rate, such as "1..2", goes
    // to the single-number branch and ends up among the unread.
    const std::size_t dots = at == std::string_view::npos ? at : piece.substr(0, at).find("..");
    if (at != std::string_view::npos && dots != std::string_view::npos) {
      const auto a = parse_real<double>(drop_r(piece.substr(0, dots)));
      const auto b = parse_real<double>(drop_r(piece.substr(dots + 2, at - dots - 2)));
      const auto n = parse_real<double>(piece.substr(at + 1));
      if (a && b && n) {
        // Three readable numbers make the item read even when it adds no time, as "5..2@10" does
        // with its count of -30.
        read = true;
        const double count = std::round((*b - *a) * *n);  // halves away from zero
        // A NaN fails the first test and an infinity the second, so the cast to long below is in
        // range. A rate of 0 cannot pass either, which keeps the division by *n from meeting a
        // zero.
        if (count > 0 && count <= kMaxRangeTimes) {
          // Each time is worked out from the start of the range instead of by adding a step, so
          // rounding errors do not pile up. Once the list is full the loop ends.
          for (long i = 0; i < static_cast<long>(count) && !full; ++i) add(*a + static_cast<double>(i) / *n);
        }
      }
    } else if (std::optional<double> v = parse_real<double>(piece)) {
      add(*v);
      read = true;
    }
    if (!read && !item.empty()) unread.push_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (full) log::warn(kTarget, "KOR_CAPTURE_AT: more than {} times; the rest are dropped", kMaxTimes);
  // With no time at all the capture falls to 3 s. For unset or empty text this happens without a
  // warning, as nothing is unread.
  if (out.empty()) out.push_back(3.0);
  if (!unread.empty())
    log::bad_switch(kTarget, "KOR_CAPTURE_AT", whole,
                    out.size() == 1 && unread.size() == pieces
                        ? std::string("holds no time that reads; 3 s instead")
                        : fmt::format("has items that do not read ({}); they are left out", fmt::join(unread, ", ")));
  return out;
}

// KOR_HEADLESS decides first and outweighs KOR_WINDOW. KOR_CAPTURE and KOR_EXPORT imply headless
// by being set, whatever their text, and only then can KOR_WINDOW bring the window back.
bool headless_wanted() {
  const auto on = [](const char* name) {
    const std::optional<std::string> v = platform::env_text(name);
    return v && *v != "0";
  };
  if (on("KOR_HEADLESS")) return true;
  if (!platform::env_text("KOR_CAPTURE") && !platform::env_text("KOR_EXPORT")) return false;
  return !on("KOR_WINDOW");
}

const Tv& tv() {
  return g_tv.get([] {
    const std::optional<std::string> v = platform::env_text("KOR_TV");
    // In a run with a window KOR_TV has no effect, and its text is not checked either.
    if (!v || v->empty() || *v == "0" || !headless_wanted()) return Tv{};
    const std::optional<float> zoom = parse_real<float>(*v);
    if (!zoom || !std::isfinite(*zoom) || *zoom < 0.0f)
      log::bad_switch(kTarget, "KOR_TV", *v, "is no zoom; TV mode at zoom 2");
    // An endless zoom would leave nothing on the screen.
    return Tv{true, zoom && std::isfinite(*zoom) && *zoom > 1.0f ? *zoom : 2.0f};
  });
}

std::uint8_t tv_step() {
  // Takes its answer from the cell of tv(), so both have to be cleared for a new KOR_TV to count.
  return g_tv_step.get([] { return static_cast<std::uint8_t>(tv().on ? 2 : 1); });
}

const std::optional<std::array<float, 4>>& safe_insets() {
  return g_safe.get([]() -> std::optional<std::array<float, 4>> {
    const std::optional<std::string> v = platform::env_text("KOR_SAFE");
    if (!v) return std::nullopt;
    const std::vector<float> n = collect_numbers(*v);
    if (n.size() != 4) {
      log::bad_switch(kTarget, "KOR_SAFE", *v, "is not four numbers l,t,r,b; the screen's own insets");
      return std::nullopt;
    }
    // Unreadable pieces are already gone from `n`, so "10,x,20,30,40" reaches this point with four
    // numbers. Its four commas give it away; the numbers are used all the same.
    if (static_cast<std::size_t>(std::count(v->begin(), v->end(), ',')) != 3)
      log::bad_switch(kTarget, "KOR_SAFE", *v, "has pieces that are no number; the four numbers in it");
    return std::array<float, 4>{n[0], n[1], n[2], n[3]};
  });
}

const std::optional<std::string>& pad() {
  return g_pad.get([] { return platform::env_text("KOR_PAD"); });
}

std::optional<double> dt_pre() {
  // Refuses only text that is no number; zero and negative steps pass through, unlike in dt().
  return g_dt_pre.get([] { return env_real("KOR_DT_PRE", "the step of KOR_DT or the measured time"); });
}

std::optional<double> dt() {
  return g_dt.get([]() -> std::optional<double> {
    const std::optional<double> v = env_real("KOR_DT", "the measured frame time");
    if (v && *v > 0.0) return v;  // a NaN fails the test too
    // Text that is no number was already reported by env_real and left `v` empty, so each bad
    // value is warned about once.
    if (v)
      log::bad_switch(kTarget, "KOR_DT", platform::env_text("KOR_DT").value_or(""),
                      "is not above 0; the measured frame time");
    return std::nullopt;
  });
}

const std::vector<double>& capture_at() {
  return g_capture_at.get([] {
    return capture_times(platform::env_text("KOR_CAPTURE_AT").value_or(""));
  });
}

const std::string& update_channel() {
  return g_channel.get([] {
    const std::optional<std::string> v = platform::env_text("KOR_UPDATE_CHANNEL");
    // Any text is the channel (the device record reports it as given), but a name the update
    // check has no rule for is most likely a slip. The empty text is a channel on purpose: none.
    static constexpr std::string_view kKnown[] = {"dev",          "web",          "ios-testflight", "ios-appstore",
                                                  "macos-appstore", "android-play", "android-apk",  "macos",
                                                  "windows",      "linux"};
    // The check only warns: an unknown name is still returned as the channel.
    if (v && !v->empty() && std::ranges::find(kKnown, std::string_view(*v)) == std::end(kKnown))
      log::bad_switch(kTarget, "KOR_UPDATE_CHANNEL", *v,
                      "is no channel the update check knows (windows, macos, linux, web, dev and the stores'); "
                      "no update is offered on it");
    // Unset and empty differ here: unset means "windows", while empty text stays empty.
    return v.value_or("windows");
  });
}

bool touch_aim() {
  return g_touch_aim.get([] {
    // Both variables have to be set, and their text does not matter: "0" counts as set.
    return platform::env_text("KOR_AIM").has_value() &&
           platform::env_text("KOR_TOUCH_UI").has_value();
  });
}

bool touch_tutorial() {
  return g_touch_tutorial.get([] {
    return platform::env_text("KOR_TUTORIAL").has_value() &&
           platform::env_text("KOR_TOUCH_UI").has_value();
  });
}

bool clean() {
  // Being set is enough, so KOR_CLEAN=0 also turns it on.
  return g_clean.get([] { return platform::env_text("KOR_CLEAN").has_value(); });
}

bool reel_debug() {
  return g_reel_debug.get([] { return platform::env_present("KOR_REEL_DEBUG"); });
}

std::size_t bloom_floor() {
  return g_bloom_floor.get([]() -> std::size_t {
    const std::optional<std::string> v = platform::env_text("KOR_BLOOM_FLOOR");
    const std::optional<std::uint64_t> n = v ? platform::parse_count(*v) : std::nullopt;
    if (v && !n) log::bad_switch(kTarget, "KOR_BLOOM_FLOOR", *v, "is not a count; 3 levels");
    // Unset and unreadable both end at 3 levels; only the second is warned about.
    return static_cast<std::size_t>(n.value_or(3));
  });
}

std::chrono::steady_clock::time_point reference_instant() {
  // Fixed by the first caller, not at program start. Everyone who asks later gets the same
  // instant, so differences against it are comparable.
  return g_instant.get([] { return std::chrono::steady_clock::now(); });
}

std::int64_t day_number() {
  // A day is 86,400,000 ms, so this counts whole UTC days since 1970. It is kept after the first
  // call, and a run that goes past midnight stays on its first day.
  return g_day.get([] { return static_cast<std::int64_t>(platform::unix_millis() / 86'400'000); });
}

// Has to cover each cell above: one left out would carry the environment of one test into the
// next.
void reset_for_tests() {
  g_tv.reset();
  g_tv_step.reset();
  g_safe.reset();
  g_pad.reset();
  g_dt_pre.reset();
  g_dt.reset();
  g_capture_at.reset();
  g_channel.reset();
  g_touch_aim.reset();
  g_touch_tutorial.reset();
  g_clean.reset();
  g_reel_debug.reset();
  g_bloom_floor.reset();
  forget_preferred_languages();
  g_instant.reset();
  g_day.reset();
}

}  // namespace kor::env

namespace kor::app {

// Not kept in a cell, so a bad KOR_SIZE warns on each call. Width and height stand or fall
// together: "1280x" gives the whole default, not 1280 with a default height.
std::pair<double, double> env_size() {
  const std::optional<std::string> value = env::text("KOR_SIZE");
  if (!value) return env::kDefaultSize;
  const std::optional<std::pair<double, double>> size = env::read_size(*value);
  if (!size) log::bad_switch(env::kTarget, "KOR_SIZE", *value, "is not a size like 1280x720; 1440x810 instead");
  return size.value_or(env::kDefaultSize);
}

}  // namespace kor::app
