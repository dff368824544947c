#pragma once
// Text lookup. Every shown or spoken English literal goes through `t`, `tc` or `tn` with the
// current language's table, then `fill` puts in its "{name}" values.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace kor::lang {

// An index into `tables()`; files store the two-letter code instead.
enum class Lang : std::uint8_t { En = 0, De, Es, Fr, Ja, Ko, Zh };
inline constexpr std::size_t kLangCount = 7;
// The fonts' language byte while none is installed, or the CJK font for it is missing.
inline constexpr std::uint8_t kNoFonts = 255;

struct LangEntry {
  std::string_view context;  // empty for most entries
  std::string_view english;  // the literal as the code writes it
  std::span<const std::string_view> forms;  // form 0, and the plural as form 1 where there is one
};

struct LangTable {
  std::string_view code;
  std::string_view name;  // in the language itself
  std::span<const std::string_view> aliases;  // lower-case locale tags that select it
  std::size_t (*plural)(std::uint64_t n);
  std::span<const LangEntry> entries;  // sorted by context, then English, as UTF-8 bytes
  std::size_t count;
};

std::span<const LangTable> tables();
const LangTable& table(Lang lang);

Lang current();
void set_current(Lang lang);

// Written by the font installer: the language its fonts cover, or kNoFonts.
std::uint8_t fonts_language();
void set_fonts_language(std::uint8_t lang);

// The table in effect on this thread: English while forced or when a CJK language lacks its fonts.
const LangTable& active_table();

// The forms of (context, english) in the table in effect; empty when there is no entry.
std::span<const std::string_view> lookup(std::string_view context, std::string_view english);
std::string_view t(std::string_view english);
std::string_view tc(std::string_view context, std::string_view english);
std::string_view tn(std::string_view singular, std::string_view plural, std::uint64_t n);

// The text in capitals, or in small letters, by the full Unicode mappings ("ß" gives "SS"): the
// one case mapping of everything the game shows.
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// The clock hour (1 to 12) at which something lies from the player's facing; as a fill value
// it writes the hour's words.
struct ClockSide {
  std::uint8_t hour;
};
// The words of a clock hour in the language in effect; hours outside 1 to 12 read as 11.
std::string_view clock_side_words(ClockSide side);

// A fill value: a text, a whole number, one code point or a clock side.
class Value {
 public:
  Value(std::string_view s) : kind_(Kind::Text), text_(s) {}
  Value(const char* s) : kind_(Kind::Text), text_(s) {}
  Value(const std::string& s) : kind_(Kind::Text), text_(s) {}
  Value(char32_t c) : kind_(Kind::Char), u_(c) {}
  Value(ClockSide s) : kind_(Kind::Side), u_(s.hour) {}
  // These would convert silently into a code point: callers format them first.
  template <std::floating_point F>
  Value(F) = delete;
  Value(bool) = delete;
  Value(char) = delete;
  template <std::integral I>
    requires(!std::same_as<I, char32_t> && !std::same_as<I, char> && !std::same_as<I, bool>)
  Value(I v) : kind_(std::is_signed_v<I> ? Kind::Signed : Kind::Unsigned) {
    if constexpr (std::is_signed_v<I>) i_ = v; else u_ = v;
  }
  void write(std::string& out) const;

 private:
  enum class Kind : std::uint8_t { Text, Signed, Unsigned, Char, Side } kind_;
  std::string_view text_;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
};

struct Arg {
  std::string_view name;
  Value value;
};

// Replaces each "{name}" that has a pair with its value; everything else stays as written.
std::string fill(std::string_view tmpl, std::span<const Arg> pairs);
inline std::string fill(std::string_view tmpl, std::initializer_list<Arg> pairs) {
  return fill(tmpl, std::span<const Arg>(pairs.begin(), pairs.size()));
}

// Runs f with every lookup of this thread answering none, for the English copy of a line.
bool forced_english();
class EnglishScope {
 public:
  EnglishScope();
  ~EnglishScope();
  EnglishScope(const EnglishScope&) = delete;
  EnglishScope& operator=(const EnglishScope&) = delete;

 private:
  bool saved_;
};
template <class F>
auto in_english(F&& f) {
  EnglishScope scope;
  return f();
}

}  // namespace kor::lang

namespace kor::fonts {
// The fonts module's rule for when a language's texts may show (see app/ui/fonts.h): kept here,
// beside the installed language it reads, because the lookup applies it and the fonts sit above
// the lookup. is_cjk: ja, ko or zh. text_ready: always for other languages; for those, only once
// their own fonts are installed.
bool is_cjk(lang::Lang l);
bool text_ready(lang::Lang l);
}  // namespace kor::fonts
