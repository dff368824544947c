#pragma once
// Which language is current: the player's stored choice, a KOR_LANG override, the system's
// preferred UI languages, else English.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/lang/lang.h"

namespace kor::lang {

inline constexpr std::uint8_t kNoChoice = 255;  // the language follows the system

// The language a locale tag selects ("zh_CN.UTF-8", "fr-FR"), or none.
std::optional<Lang> parse_tag(std::string_view tag);

// Walks `tags` from `next`: the first tag that selects a language, with `next` left past it.
// `traditional` is set once a Traditional Chinese tag is seen; a bare "zh" after it is skipped.
std::optional<Lang> first_supported(std::span<const std::string> tags, std::size_t& next, bool& traditional);

// The user's preferred UI languages: the list the system gave at its first read
// (env::preferred_languages).
std::span<const std::string> system_list();
Lang system_language();
Lang system_language(std::span<const std::string> tags);

bool has_choice();
std::uint8_t choice();

// At start. `stored` is the "lang" file's text when it exists; `env` the KOR_LANG value.
void init(std::optional<std::string_view> stored);
void init(std::optional<std::string_view> stored, std::optional<std::string_view> env,
          std::span<const std::string> system);

// The player's pick in the options page (has false: automatic). Returns the text for the
// "lang" file: the code, or empty for automatic.
std::string set_choice(bool has, Lang lang);
std::string set_choice(bool has, Lang lang, std::span<const std::string> system);

// The language menu's rows: the system's languages first, in its order, then the rest by
// their lower-cased own names.
std::vector<Lang> menu_entries();
std::vector<Lang> menu_entries(std::span<const std::string> system);

}  // namespace kor::lang
