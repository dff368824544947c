// The fonts' build step around the subsetter.
//   kor_fontpack plan <out dir> <keys.txt> <latin face> <code>:<table>...
//     writes the characters each subset must hold: cjk-<code>.txt for ja, ko and zh (every
//     non-ASCII character of that language's texts, plus the blocks its texts lean on) and
//     symbols.txt (every other character of any text that the Latin face lacks, plus the
//     symbols the screens draw). A file is rewritten only when its content changes.
//   kor_fontpack check <stamp> <keys.txt> <common faces,...> <code>:<table>[:<faces,...>]...
//     fails naming every key whose text holds a character no face of its language covers.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "table_file.h"

namespace {

using kor::langc::Entry;

// Returns false when the file cannot be opened, and `out` then keeps what it held. Binary mode
// keeps line ends as they are, so the comparison in `write_if_changed` is byte for byte.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Empty parts are dropped: "a,,b" gives a and b, and an empty string gives no parts at all.
// Callers therefore test the number of parts before they index into them.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= s.size()) {
    const std::size_t next = s.find(sep, at);
    const std::string part = s.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (!part.empty()) out.push_back(part);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return out;
}

// Decodes UTF-8 without validating it, so the text must be well formed. The lead byte gives n, the
// number of bytes that follow, and each of those adds six bits: E2 80 A6 has n = 2 and starts from
// 0x2, then becomes 0x80, then 0x2026.
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1f) : n == 2 ? (b & 0x0f) : (b & 0x07);
    // The second condition keeps a sequence cut off by the end of the string from reading past it.
    for (int k = 1; k <= n && i + static_cast<std::size_t>(k) < s.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3f);
    out.push_back(c);
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

// Control characters need no glyph: a newline or a tab in a text is neither put in a subset nor
// reported as uncovered. U+00A0 and up count as drawn.
bool drawn(char32_t c) { return c >= 0x20 && !(c >= 0x7f && c < 0xa0); }

// Decides which list a character belongs to: those in these ranges stay out of symbols.txt even
// when the Latin face lacks them. The second range also takes in kana and CJK punctuation, and the
// last one the fullwidth forms.
bool cjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// A set of faces asked as one: a character is covered as soon as one face has it, so their order
// does not change the answer. With no face opened it covers nothing, which `check` uses for the
// English texts.
struct Faces {
  FT_Library lib = nullptr;
  std::vector<FT_Face> faces;
  explicit Faces(FT_Library l) : lib(l) {}
  bool open(const std::string& path) {
    FT_Face f = nullptr;
    // Index 0 takes the first face of the file. FreeType returns 0 for success, so anything else
    // is a failure and the list stays as it was.
    if (FT_New_Face(lib, path.c_str(), 0, &f) != 0) return false;
    faces.push_back(f);
    return true;
  }
  bool covers(char32_t c) const {
    // FreeType answers glyph index 0 for a character the face does not map, so a nonzero index
    // means a real glyph.
    for (FT_Face f : faces)
      if (FT_Get_Char_Index(f, c) != 0) return true;
    return false;
  }
};

bool load(const std::string& path, std::vector<Entry>& out) {
  std::string text;
  if (!read_file(path, text)) {
    std::fprintf(stderr, "fonts: cannot read %s\n", path.c_str());
    return false;
  }
  // The parser gets the bare file name. Without a slash `find_last_of` gives npos, and npos + 1
  // wraps to 0, so the whole path is passed.
  auto parsed = kor::langc::parse(text, path.substr(path.find_last_of('/') + 1));
  if (!parsed) {
    std::fprintf(stderr, "fonts: %s\n", parsed.error().message.c_str());
    return false;
  }
  out = std::move(*parsed);
  return true;
}

// Leaves an unchanged file alone so that its modification time stays too, and a build that
// compares times need not run later steps again. A file that cannot be read counts as changed.
void write_if_changed(const std::string& path, const std::string& content) {
  std::string old;
  if (read_file(path, old) && old == content) return;
  std::ofstream(path, std::ios::binary) << content;
}

// The set is sorted and free of duplicates, so the same characters give the same bytes in whatever
// order the texts brought them; `write_if_changed` depends on that. Four digits are a minimum:
// 0x1F600 becomes U+1F600.
std::string unicode_list(const std::set<char32_t>& set) {
  std::string out;
  char buf[16];
  for (const char32_t c : set) {
    std::snprintf(buf, sizeof buf, "U+%04X\n", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// Blocks a language's pair holds whole, whatever its texts use today.
void add_blocks(const std::string& code, std::set<char32_t>& set) {
  // The punctuation and fullwidth ASCII blocks go in for each code; kana are added for ja and the
  // compatibility jamo for ko, while zh gets just the shared two.
  for (char32_t c = 0x3000; c <= 0x303F; ++c) set.insert(c);
  for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) set.insert(c);
  if (code == "ja")
    for (char32_t c = 0x3041; c <= 0x30FF; ++c) set.insert(c);
  if (code == "ko")
    for (char32_t c = 0x3131; c <= 0x318E; ++c) set.insert(c);
}

// Returns 1 when an input cannot be read or opened and 2 for a malformed table argument. Language
// files are written as the loop goes, so a failure at a later table leaves the earlier ones
// already updated.
int plan(int argc, char** argv) {
  const std::string out = argv[2];
  std::vector<Entry> keys;
  if (!load(argv[3], keys)) return 1;
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  Faces latin(lib);
  if (!latin.open(argv[4])) {
    std::fprintf(stderr, "fonts: cannot open %s\n", argv[4]);
    return 1;
  }
  // Symbols the screens draw besides their texts.
  std::set<char32_t> symbols = {0x00B0, 0x00B2, 0x00B7, 0x00D7, 0x2026, 0x2039, 0x203A, 0x2190, 0x2191, 0x2192,
                                0x2193, 0x25A0, 0x25A1, 0x25B2, 0x25B6, 0x25BC, 0x25C0, 0x25CF, 0x2699, 0x2713};
  auto add_symbols = [&](const std::string& text) {
    for (const char32_t c : code_points(text))
      if (drawn(c) && !cjk(c) && !latin.covers(c)) symbols.insert(c);
  };
  for (const Entry& e : keys) {
    add_symbols(e.english);
    for (const std::string& f : e.forms) add_symbols(f);
  }
  for (int i = 5; i < argc; ++i) {
    const auto parts = split(argv[i], ':');
    if (parts.size() < 2) return 2;
    std::vector<Entry> table;
    if (!load(parts[1], table)) return 1;
    // Collected for whatever language the table has, but written out for ja, ko and zh alone.
    // Other tables contribute through `symbols`.
    std::set<char32_t> own;
    for (const Entry& e : table)
      for (const std::string& f : e.forms)
        for (const char32_t c : code_points(f)) {
          if (!drawn(c)) continue;
          // A non-ASCII character that the Latin face covers, such as an accented letter, stays
          // out unless it is CJK. A non-CJK one that the face lacks goes into both this list and
          // the symbols.
          if (c >= 0x80 && (cjk(c) || !latin.covers(c))) own.insert(c);
          if (!cjk(c) && !latin.covers(c)) symbols.insert(c);
        }
    if (parts[0] == "ja" || parts[0] == "ko" || parts[0] == "zh") {
      add_blocks(parts[0], own);
      write_if_changed(out + "/cjk-" + parts[0] + ".txt", unicode_list(own));
    }
  }
  // Written last, since each table may still add to the set.
  write_if_changed(out + "/symbols.txt", unicode_list(symbols));
  return 0;
}

int check(int argc, char** argv) {
  const std::string stamp = argv[2];
  std::vector<Entry> keys;
  if (!load(argv[3], keys)) return 1;
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  Faces common(lib);
  for (const std::string& path : split(argv[4], ','))
    if (!common.open(path)) {
      std::fprintf(stderr, "fonts: cannot open %s\n", path.c_str());
      return 1;
    }
  // Counts occurrences, not distinct characters: one missing character used twice in a text adds
  // two and prints two lines. The walk goes on after a fault so that one run names them all.
  int faults = 0;
  auto walk = [&](const std::string& code, const Faces& extra, const Entry& e, const std::string& text) {
    for (const char32_t c : code_points(text)) {
      if (!drawn(c) || common.covers(c) || extra.covers(c)) continue;
      std::fprintf(stderr, "fonts: no glyph for U+%04X in %s, key \"%s\"\n", static_cast<unsigned>(c), code.c_str(),
                   kor::langc::key_label(e).c_str());
      ++faults;
    }
  };
  const Faces none(lib);
  for (const Entry& e : keys) walk("en", none, e, e.english);
  for (int i = 5; i < argc; ++i) {
    const auto parts = split(argv[i], ':');
    if (parts.size() < 2) return 2;
    std::vector<Entry> table;
    if (!load(parts[1], table)) return 1;
    Faces own(lib);
    // The third field is optional; without it the language has to manage with the common faces.
    if (parts.size() > 2)
      for (const std::string& path : split(parts[2], ','))
        if (!own.open(path)) {
          std::fprintf(stderr, "fonts: cannot open %s\n", path.c_str());
          return 1;
        }
    for (const Entry& e : table)
      for (const std::string& f : e.forms) walk(parts[0], own, e, f);
  }
  if (faults > 0) {
    std::fprintf(stderr, "fonts: %d characters of the translations have no glyph\n", faults);
    return 1;
  }
  // Reached with no faults, so a failing run does not touch the stamp and a build that depends on
  // it will check again.
  std::ofstream(stamp) << "ok\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // An absent mode becomes an empty string and falls through to the usage text. The argc tests
  // below guarantee argv[2] to argv[4], which both modes read unchecked; the tables from argv[5]
  // on are optional.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "plan" && argc >= 5) return plan(argc, argv);
  if (mode == "check" && argc >= 5) return check(argc, argv);
  std::fprintf(stderr,
               "usage: kor_fontpack plan <out dir> <keys.txt> <latin face> <code>:<table>...\n"
               "       kor_fontpack check <stamp> <keys.txt> <faces,...> <code>:<table>[:<faces,...>]...\n");
  return 2;
}
