/*
 * Holds the built-in WGSL modules as text and assembles one of them into the source a device
 * compiles. module() calls preprocess(), which starts with an empty set of seen names and lets
 * expand_includes() recurse depth first into one output string, so an included module's text lands
 * where its #include line stood. The library's `compare` flag picks between module twins during
 * that walk, so it must be set before the calls. scene_depth_for() is a separate text substitution
 * over whatever source it is given.
 */
#include "render/shaders.h"

#include <array>

#include <fmt/format.h>

#include "render/blobs.h"

namespace kor::render {
namespace {

constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
// The multi-byte white space of Unicode in UTF-8.
constexpr std::array<std::string_view, 19> kWideSpace = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// White space may mix one-byte and multi-byte characters, so each removal starts the tests again
// until a pass removes nothing. Wide characters are compared as whole sequences, never byte by
// byte, which keeps the tail of another character from being cut.
std::string_view trim(std::string_view s) {
  for (bool again = true; again && !s.empty();) {
    again = false;
    if (kAsciiSpace.find(s.front()) != std::string_view::npos) {
      s.remove_prefix(1);
      again = true;
      continue;
    }
    for (std::string_view w : kWideSpace)
      if (s.starts_with(w)) {
        s.remove_prefix(w.size());
        again = true;
        break;
      }
  }
  for (bool again = true; again && !s.empty();) {
    again = false;
    if (kAsciiSpace.find(s.back()) != std::string_view::npos) {
      s.remove_suffix(1);
      again = true;
      continue;
    }
    for (std::string_view w : kWideSpace)
      if (s.ends_with(w)) {
        s.remove_suffix(w.size());
        again = true;
        break;
      }
  }
  return s;
}

// The two ends are stripped independently and of every quote there, so an unbalanced quote goes
// too. Spaces inside the quotes stay.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

ShaderLibrary ShaderLibrary::make() {
  ShaderLibrary lib;
  lib.modules.reserve(32);
#define KOR_ADD_BLOB(id, file) lib.modules.emplace_back(file, text_of(blobs::id()));
  KOR_SHADER_BLOBS(KOR_ADD_BLOB)
#undef KOR_ADD_BLOB
  return lib;
}

// The pointer leads into `modules`, so the vector must not change while it is in use;
// expand_includes() keeps views into that text throughout its recursion.
const std::string* ShaderLibrary::find(std::string_view name) const {
  for (const auto& [n, source] : modules)
    if (n == name) return &source;
  return nullptr;
}

namespace shaders {

Result<void> expand_includes(const ShaderLibrary& library, std::string_view name, std::string& out,
                             std::set<std::string, std::less<>>& seen) {
  // Every module that reads the shadow maps has a twin for devices without comparison samplers.
  std::string twin;
  // Dropping the five characters of ".wgsl" turns "shadow.wgsl" into "shadow_off.wgsl". `name`
  // then views `twin`, which is why `twin` is declared outside this block.
  if (!library.compare && name.ends_with("shadow.wgsl")) {
    twin = fmt::format("{}_off.wgsl", name.substr(0, name.size() - 5));
    name = twin;
  }
  // The name is recorded before its text is read, so modules that include each other end here
  // instead of recursing forever, and a repeated include adds nothing.
  if (!seen.emplace(name).second) return {};
  const std::string* source = library.find(name);
  if (source == nullptr) return fail("shader not found: {}", name);
  std::string_view rest = *source;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = trim(line);
    if (trimmed.size() >= 8 && trimmed.starts_with("#include")) {
      const std::string_view included = strip_quotes(trim(trimmed.substr(8)));
      if (auto ok = expand_includes(library, included, out, seen); !ok) return ok;
      continue;
    }
    // A last line without a newline gains one here, so it cannot run into the text that follows
    // the include.
    out.append(line);
    out.push_back('\n');
  }
  return {};
}

Result<std::string> preprocess(const ShaderLibrary& library, std::string_view name) {
  std::string out;
  std::set<std::string, std::less<>> seen;
  if (auto ok = expand_includes(library, name, out, seen); !ok) return std::unexpected(ok.error());
  return out;
}

Result<std::string> module(const ShaderLibrary& library, std::string_view name, bool lite,
                           int map_only, bool light_ground) {
  auto text = preprocess(library, name);
  if (!text) return text;
  return fmt::format("const LITE: bool = {};\nconst MAP_ONLY: f32 = {};\nconst LIGHT_GROUND: bool = {};\n{}",
                     lite, static_cast<float>(map_only), light_ground, *text);
}

std::string scene_depth_for(std::string text, std::uint32_t samples) {
  if (samples < 2) return text;
  constexpr std::string_view from = "var scene_depth: texture_2d<f32>";
  constexpr std::string_view to = "var scene_depth: texture_multisampled_2d<f32>";
  // The match is on exact text: a declaration spaced differently stays single-sampled. The search
  // resumes after each replacement.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace shaders
}  // namespace kor::render
