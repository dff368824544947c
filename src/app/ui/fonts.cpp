/*
 * Loads the embedded faces into a context's font library and joins them into families, each list
 * running from the preferred face to the last resort. ensure_for_language compares the language
 * recorded in the context's memory with the current one and calls install when they differ. Within
 * install the faces must come before the families, which are lists of face indices, and the record
 * of the language comes at the end.
 */
#include "app/ui/fonts.h"

#include <array>
#include <vector>

#include "app/ui/context.h"
#include "app/ui/font_library.h"
#include "app/ui/text.h"
#include "base/error.h"
#include "base/log.h"
#include "content/blobs.h"

namespace kor::fonts {
namespace {

using ui::Family;

struct CjkFontPair {
  std::string_view code;
  std::span<const std::uint8_t> (*regular)();
  std::span<const std::uint8_t> (*bold)();
};
constexpr CjkFontPair kPairs[] = {
    {"ja", content::font_cjk_ja, content::font_cjk_ja_bold},
    {"ko", content::font_cjk_ko, content::font_cjk_ko_bold},
    {"zh", content::font_cjk_zh, content::font_cjk_zh_bold},
};

struct NameFont {
  std::string_view name;
  std::span<const std::uint8_t> (*bytes)();
};
constexpr NameFont kNames[] = {
    {"name-ja", content::font_name_ja}, {"name-ko", content::font_name_ko}, {"name-zh", content::font_name_zh}};

const ui::Id kLangId("fonts.lang");

// Looks up a face that add_font has already put in; a missing one stops the program, since the
// families cannot be built without it.
std::uint32_t face(ui::FontLibrary& lib, std::string_view name) {
  if (const auto f = lib.face_named(name)) return *f;
  kor::panic("fonts: a face of the set is missing");
}

}  // namespace

// A face that FreeType cannot read ends the program here instead of leaving a gap in the families.
void add_font(ui::FontLibrary& fonts, std::string_view name, std::span<const std::uint8_t> bytes, float scale) {
  if (auto added = fonts.add_face(name, bytes, scale); !added) kor::panic(added.error().message);
}

void install(ui::Context& ctx) {
  const lang::Lang l = lang::current();
  const CjkFontPair* pair = nullptr;
  // pair stays null for English and for a language whose code is not in kPairs.
  for (const CjkFontPair& p : kPairs)
    if (l != lang::Lang::En && lang::table(l).code == p.code) pair = &p;

  ui::FontLibrary& lib = ctx.fonts();
  add_font(lib, "symbols", content::font_symbols(), 1.0f);  // the toolkit's default face
  add_font(lib, "rajdhani", content::font_rajdhani(), 1.08f);
  add_font(lib, "rajdhani-bold", content::font_rajdhani_bold(), 1.08f);
  add_font(lib, "orbitron", content::font_orbitron(), 1.0f);
  std::vector<std::uint32_t> regular = {face(lib, "rajdhani")}, bold = {face(lib, "rajdhani-bold")};
  if (pair != nullptr) {
    // Each language's pair uses the same two names, so going from ja to ko replaces the bytes
    // under unchanged indices. Going to English leaves the faces loaded, but no family lists them.
    add_font(lib, "cjk", pair->regular(), 0.92f);
    add_font(lib, "cjk-bold", pair->bold(), 0.92f);
    regular.push_back(face(lib, "cjk"));
    bold.push_back(face(lib, "cjk-bold"));
  }
  add_font(lib, "box", content::font_box(), 0.92f);
  // The box comes ahead of the name faces and symbols, so a character it shares with them is drawn
  // from it.
  std::vector<std::uint32_t> fallback = {face(lib, "box")};
  for (const NameFont& n : kNames) {
    add_font(lib, n.name, n.bytes(), 0.92f);
    fallback.push_back(face(lib, n.name));
  }
  const std::vector<std::uint32_t> defaults = {face(lib, "symbols")};

  // Strings the lists together in the order given, which is the order of the search for a glyph.
  auto join = [](std::initializer_list<const std::vector<std::uint32_t>*> parts) {
    std::vector<std::uint32_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
  };
  const std::vector<std::uint32_t> orbitron = {face(lib, "orbitron")};
  lib.set_family(Family::Proportional, join({&regular, &fallback, &defaults}));
  lib.set_family(Family::Bold, join({&bold, &regular, &fallback, &defaults}));
  lib.set_family(Family::Display, join({&orbitron, &bold, &regular, &fallback, &defaults}));
  // No monospace face ships: its texts (the error details) read in the regular face.
  lib.set_family(Family::Monospace, join({&defaults, &regular, &fallback}));
  lib.set_box(face(lib, "box"));

  // Recorded twice: the context's copy stops ensure_for_language from installing again, the other
  // tells the text lookup which language can be shown. Both wait until the families are complete.
  const auto index = static_cast<std::uint8_t>(l);
  remember_language(ctx, index);
  lang::set_fonts_language(index);
  log::info("kor_app::fonts", "fonts installed for {}{}", lang::table(l).code, pair != nullptr ? " with its CJK pair" : "");
}

void ensure_for_language(ui::Context& ctx) {
  const auto want = static_cast<std::uint8_t>(lang::current());
  // Before the first install nothing is stored, and an empty optional equals no language, so the
  // set is built.
  if (installed_language(ctx) == want) return;
  install(ctx);
}

bool has_cjk(std::string_view utf8) {
  for (const char32_t c : ui::decode_utf8(utf8))
    if (ui::cjk_code(c)) return true;
  return false;
}

// One CJK character decides for the whole text: a spacing of 2 becomes 0.3 for all its letters.
float letter_spacing(std::string_view utf8, float spacing) { return has_cjk(utf8) ? spacing * 0.15f : spacing; }

std::optional<std::uint8_t> installed_language(ui::Context& ctx) { return ctx.memory().load<std::uint8_t>(kLangId); }

void remember_language(ui::Context& ctx, std::uint8_t l) { ctx.memory().store<std::uint8_t>(kLangId, l); }

std::string_view licences() {
  const auto bytes = content::font_licences();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace kor::fonts
