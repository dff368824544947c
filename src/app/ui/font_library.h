#pragma once
// The faces the UI can draw with (FreeType over bytes that stay where they are, normally the
// executable's embedded fonts) and the families: ordered lists of faces in which the first face
// that has a glyph for a character wins. A character no face of a family covers is drawn with the
// box face's U+25FB, when a box face is set.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/ui/text.h"
#include "base/error.h"

namespace kor::ui {

struct FaceMetrics {
  float units_per_em = 1000;
  float ascender = 800, descender = -200, line_height = 1000;  // font units
};

struct GlyphRef {
  std::uint32_t face = 0;
  std::uint32_t glyph = 0;
  bool missing = false;  // drawn as the box
};

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Adds or replaces the face of that name; `bytes` must outlive the library.
  Result<std::uint32_t> add_face(std::string_view name, std::span<const std::uint8_t> bytes, float scale);
  std::optional<std::uint32_t> face_named(std::string_view name) const;
  void set_family(Family family, std::vector<std::uint32_t> faces);
  void set_box(std::optional<std::uint32_t> face);
  std::span<const std::uint32_t> family(Family family) const { return families_[static_cast<std::size_t>(family)]; }
  // Moves whenever faces or families change: laid-out text of an older generation is stale.
  std::uint64_t generation() const { return generation_; }

  GlyphRef resolve(Family family, char32_t code);
  // Whether this face alone has a glyph for the character.
  bool covers(std::uint32_t face, char32_t code) const;
  float advance(std::uint32_t face, std::uint32_t glyph);  // font units
  const FaceMetrics& metrics(std::uint32_t face) const;
  float scale(std::uint32_t face) const;
  const std::string& name(std::uint32_t face) const;
  std::size_t face_count() const;
  // The FreeType face (an FT_Face) for the raster.
  void* native(std::uint32_t face) const;

 private:
  struct Face;
  void* library_ = nullptr;  // FT_Library
  std::vector<std::unique_ptr<Face>> faces_;
  std::vector<std::uint32_t> families_[kFamilyCount];
  std::optional<std::uint32_t> box_;
  std::unordered_map<std::uint64_t, GlyphRef> resolved_;
  std::uint64_t generation_ = 1;
};

}  // namespace kor::ui
