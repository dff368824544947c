/*
 * Settles the current language and remembers whether the player picked it. Locale tags are
 * normalised, then matched against the aliases of the language tables, and the first tag of a list
 * that fits wins. init and set_choice both store the choice byte and hand the resulting language
 * to set_current. The byte records just the player's pick, so it can differ from the language in
 * effect.
 */
#include "app/lang/choice.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "app/lang/preferred.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::lang {
namespace {

constexpr std::string_view kLog = "kor_app::lang";
constexpr std::string_view kTraditional[] = {"zh-hant", "zh-tw", "zh-hk", "zh-mo"};

std::atomic<std::uint8_t> g_choice{kNoChoice};

// Cuts the encoding and modifier, then folds ASCII capitals and underscores, so that matches can
// compare bytes with the lower-case aliases: "zh_CN.UTF-8" becomes "zh-cn".
std::string normalise(std::string_view tag) {
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::string out(tag);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
  }
  return out;
}

// A tag fits as a whole or up to a hyphen: "fr-ca" fits "fr", but "fra" does not.
bool matches(std::string_view tag, std::string_view t) {
  return tag == t || (tag.size() > t.size() && tag.starts_with(t) && tag[t.size()] == '-');
}

std::optional<Lang> parse_normalised(std::string_view tag) {
  // A Traditional tag sets a least alias length, so that plain "zh" cannot claim it: "zh-tw" asks
  // for five characters, "zh" has two, and the result is none.
  std::size_t min_len = 0;
  for (auto t : kTraditional)
    if (matches(tag, t)) min_len = std::max(min_len, t.size());
  std::optional<Lang> best;
  std::size_t best_len = 0;
  const auto all = tables();
  for (std::size_t i = 0; i < all.size(); ++i)
    for (auto alias : all[i].aliases)
      if (matches(tag, alias) && alias.size() >= min_len && alias.size() > best_len) {
        best = static_cast<Lang>(i);
        best_len = alias.size();
      }
  return best;
}

// Takes the exact code, as set_choice returns it, and no alias or regional tag: "de-DE" gives
// none.
std::optional<Lang> from_code(std::string_view code) {
  const auto all = tables();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].code == code) return static_cast<Lang>(i);
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::optional<Lang> parse_tag(std::string_view tag) { return parse_normalised(normalise(tag)); }

std::optional<Lang> first_supported(std::span<const std::string> tags, std::size_t& next, bool& traditional) {
  while (next < tags.size()) {
    // The index moves on before the tag is judged, so a caller can call again for the next match
    // and the walk comes to an end.
    const std::string tag = normalise(tags[next++]);
    for (auto t : kTraditional)
      if (matches(tag, t)) traditional = true;
    // A bare "zh" after a Traditional tag means Traditional too.
    if (tag == "zh" && traditional) continue;
    if (auto l = parse_normalised(tag)) return l;
  }
  return std::nullopt;
}

std::span<const std::string> system_list() { return env::preferred_languages(); }

Lang system_language() { return system_language(system_list()); }

Lang system_language(std::span<const std::string> tags) {
  std::size_t next = 0;
  bool traditional = false;
  return first_supported(tags, next, traditional).value_or(Lang::En);
}

bool has_choice() { return choice() != kNoChoice; }
std::uint8_t choice() { return g_choice.load(std::memory_order_relaxed); }

void init(std::optional<std::string_view> stored) {
  const std::optional<std::string> env = platform::env_text("KOR_LANG");
  init(stored, env, system_list());
}

void init(std::optional<std::string_view> stored, std::optional<std::string_view> env,
          std::span<const std::string> system) {
  std::optional<Lang> candidate;
  g_choice.store(kNoChoice, std::memory_order_relaxed);
  if (stored) {
    if (auto l = from_code(trim(*stored))) {
      candidate = l;
      g_choice.store(static_cast<std::uint8_t>(*l), std::memory_order_relaxed);
    }
  }
  // The override changes the language in effect but not g_choice: with "de" stored and "fr" set,
  // French is current while choice() still answers German. A value that selects nothing leaves the
  // stored candidate standing.
  if (env) {
    if (auto l = parse_tag(*env)) candidate = l;
    else log::bad_switch(kLog, "KOR_LANG", *env, "is no language (en, de, es, fr, ja, ko, zh); the stored or the system's");
  }
  const Lang lang = candidate ? *candidate : system_language(system);
  set_current(lang);
  log::info(kLog, "language: {} ({})", table(lang).name, table(lang).code);
}

std::string set_choice(bool has, Lang lang) { return set_choice(has, lang, system_list()); }

std::string set_choice(bool has, Lang lang, std::span<const std::string> system) {
  g_choice.store(has ? static_cast<std::uint8_t>(lang) : kNoChoice, std::memory_order_relaxed);
  const Lang now = has ? lang : system_language(system);
  set_current(now);
  log::info(kLog, "language picked: {} ({})", table(now).name, table(now).code);
  // An empty text matches no code when init reads it back, which leaves the choice automatic.
  return has ? std::string(table(lang).code) : std::string();
}

std::vector<Lang> menu_entries() { return menu_entries(system_list()); }

std::vector<Lang> menu_entries(std::span<const std::string> system) {
  std::vector<Lang> rows;
  std::size_t next = 0;
  bool traditional = false;
  // Several tags can select one language: "en-US" and "en-GB" give a single row, at the place of
  // the first.
  while (auto l = first_supported(system, next, traditional))
    if (std::find(rows.begin(), rows.end(), *l) == rows.end()) rows.push_back(*l);

  struct Named {
    std::string key;
    Lang lang;
  };
  std::vector<Named> rest;
  const auto all = tables();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Lang l = static_cast<Lang>(i);
    if (std::find(rows.begin(), rows.end(), l) != rows.end()) continue;
    rest.push_back({lower(all[i].name), l});
  }
  // The keys compare as UTF-8 bytes, so "español" comes before "français", and the names in Latin
  // letters come before the Japanese, Chinese and Korean ones.
  std::stable_sort(rest.begin(), rest.end(), [](const Named& a, const Named& b) { return a.key < b.key; });
  for (auto& r : rest) rows.push_back(r.lang);
  return rows;
}

}  // namespace kor::lang
