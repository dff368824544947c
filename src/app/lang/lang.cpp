/*
 * Holds the seven language tables and finds the text to show. A lookup takes the table in effect
 * on the calling thread, searches it by context and English text, and falls back to the caller's
 * English when there is no entry. fill then writes the values into the placeholders. The current
 * language and the fonts' language are shared by all threads, while forcing English touches one
 * thread alone.
 */
#include "app/lang/lang.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>

#include "base/utf8.h"
#include "lang_tables.inc"

namespace kor::lang {
namespace {

// With this rule 0 takes the plural form, as in "0 Tage"; the French rule below gives 0 the
// singular.
std::size_t plural_not_one(std::uint64_t n) { return n != 1 ? 1 : 0; }
std::size_t plural_above_one(std::uint64_t n) { return n > 1 ? 1 : 0; }
std::size_t plural_none(std::uint64_t) { return 0; }

constexpr std::string_view en_aliases[] = {"en"};
constexpr std::string_view de_aliases[] = {"de"};
constexpr std::string_view es_aliases[] = {"es"};
constexpr std::string_view fr_aliases[] = {"fr"};
constexpr std::string_view ja_aliases[] = {"ja"};
constexpr std::string_view ko_aliases[] = {"ko"};
// The order is free, since parse_normalised keeps the longest alias that fits.
constexpr std::string_view zh_aliases[] = {"zh-hans", "zh-cn", "zh-sg", "zh"};

template <std::size_t N>
constexpr LangTable make(std::string_view code, std::string_view name, const std::string_view (&aliases)[N],
                         std::size_t (*plural)(std::uint64_t), std::span<const LangEntry> entries) {
  return LangTable{code, name, aliases, plural, entries, entries.size()};
}

// The order must be that of Lang, whose values index this array. English has no entries, so each
// lookup in it misses and the literal itself is shown.
const std::array<LangTable, kLangCount> kTables = {
    make("en", "English", en_aliases, plural_not_one, {}),
    make("de", "Deutsch", de_aliases, plural_not_one, generated::de_entries),
    make("es", "Español", es_aliases, plural_not_one, generated::es_entries),
    make("fr", "Français", fr_aliases, plural_above_one, generated::fr_entries),
    make("ja", "日本語", ja_aliases, plural_none, generated::ja_entries),
    make("ko", "한국어", ko_aliases, plural_none, generated::ko_entries),
    make("zh", "简体中文", zh_aliases, plural_none, generated::zh_entries),
};

// Single bytes written on the event-loop thread and read anywhere; a reader sees old or new.
std::atomic<std::uint8_t> g_current{0};
// Until set_fonts_language names one of them, Japanese, Korean and Chinese show in English.
std::atomic<std::uint8_t> g_fonts{kNoFonts};
thread_local bool t_force_english = false;

}  // namespace

std::span<const LangTable> tables() { return kTables; }
// There is no range check: a byte such as kNoChoice or kNoFonts must not be cast to Lang and
// passed here.
const LangTable& table(Lang lang) { return kTables[static_cast<std::size_t>(lang)]; }

Lang current() { return static_cast<Lang>(g_current.load(std::memory_order_relaxed)); }
void set_current(Lang lang) { g_current.store(static_cast<std::uint8_t>(lang), std::memory_order_relaxed); }
std::uint8_t fonts_language() { return g_fonts.load(std::memory_order_relaxed); }
void set_fonts_language(std::uint8_t lang) { g_fonts.store(lang, std::memory_order_relaxed); }

const LangTable& active_table() {
  // Loaded once, so that the font check and the index below use the same language even if another
  // thread changes it in between.
  const std::uint8_t cur = g_current.load(std::memory_order_relaxed);
  if (t_force_english || cur == 0) return kTables[0];
  // CJK text is never shown without its glyphs.
  if (!fonts::text_ready(static_cast<Lang>(cur))) return kTables[0];
  return kTables[cur];
}

std::span<const std::string_view> lookup(std::string_view context, std::string_view english) {
  const auto entries = active_table().entries;
  // string_view compares as unsigned bytes with a proper prefix first: the tables' order.
  const auto it = std::lower_bound(entries.begin(), entries.end(), std::pair{context, english},
                                   [](const LangEntry& e, const std::pair<std::string_view, std::string_view>& k) {
                                     // Must order entries just as the tables are sorted, context
                                     // first and English on a tie, or the binary search misses
                                     // entries that exist.
                                     const int c = e.context.compare(k.first);
                                     return c < 0 || (c == 0 && e.english < k.second);
                                   });
  // lower_bound gives the first entry not below the key, which may be a different text or the end.
  if (it == entries.end() || it->context != context || it->english != english) return {};
  return it->forms;
}

std::string_view t(std::string_view english) { return tc({}, english); }

// On a miss the result is the caller's own view, so it lives no longer than the text passed in.
std::string_view tc(std::string_view context, std::string_view english) {
  const auto forms = lookup(context, english);
  return forms.empty() ? english : forms[0];
}

// The entry is found by the singular alone; the plural argument serves just the English fallback.
std::string_view tn(std::string_view singular, std::string_view plural, std::uint64_t n) {
  const auto forms = lookup({}, singular);
  if (forms.empty()) return n == 1 ? singular : plural;
  // An entry with a single form gives it for every n. The list is not empty here, so the
  // subtraction cannot wrap.
  const std::size_t i = std::min(active_table().plural(n), forms.size() - 1);
  return forms[i];
}

void Value::write(std::string& out) const {
  // The longest 64-bit number takes 20 characters, sign included, so to_chars has room and its
  // result needs no check.
  char buf[24];
  switch (kind_) {
    case Kind::Text:
      out += text_;
      return;
    case Kind::Signed:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, i_).ptr);
      return;
    case Kind::Unsigned:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, u_).ptr);
      return;
    case Kind::Char:
      append_utf8(out, static_cast<char32_t>(u_));
      return;
    case Kind::Side:
      // The words are chosen when the value is written, so they follow the language in effect
      // then, not when the value was made.
      out += clock_side_words(ClockSide{static_cast<std::uint8_t>(u_)});
      return;
  }
}

// Copies the text between placeholders and replaces the known ones from left to right. In "{a
// {name}" the first brace pairs with the only closing one and names nothing, so it stays as
// written, and the scan then finds "{name}".
std::string fill(std::string_view tmpl, std::span<const Arg> pairs) {
  std::string out;
  out.reserve(tmpl.size() + 8);
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const std::size_t open = tmpl.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(tmpl, pos, open - pos);
    const std::size_t close = tmpl.find('}', open + 1);
    const Arg* hit = nullptr;
    if (close != std::string_view::npos) {
      const std::string_view name = tmpl.substr(open + 1, close - open - 1);
      for (const Arg& a : pairs)
        if (a.name == name) {
          // If two pairs share a name, the first one counts.
          hit = &a;
          break;
        }
    }
    if (!hit) {
      // Keep the brace and scan on right after it: a later placeholder still gets filled.
      out += '{';
      pos = open + 1;
      continue;
    }
    // The value goes straight to the output and is not scanned again, so braces inside it stay as
    // they are.
    hit->value.write(out);
    pos = close + 1;
  }
  if (pos < tmpl.size()) out.append(tmpl, pos);
  return out;
}

bool forced_english() { return t_force_english; }
// Saves the former state instead of clearing it at the end, so an inner scope leaves an outer one
// still forcing English.
EnglishScope::EnglishScope() : saved_(t_force_english) { t_force_english = true; }
EnglishScope::~EnglishScope() { t_force_english = saved_; }

}  // namespace kor::lang

namespace kor::fonts {

bool is_cjk(lang::Lang l) {
  if (l == lang::Lang::En) return false;
  const std::string_view code = lang::table(l).code;
  return code == "ja" || code == "ko" || code == "zh";
}

// The fonts must be those of this very language: with the Japanese ones installed, Chinese is
// still not ready and active_table answers English.
bool text_ready(lang::Lang l) { return !is_cjk(l) || lang::fonts_language() == static_cast<std::uint8_t>(l); }

}  // namespace kor::fonts
