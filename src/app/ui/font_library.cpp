/*
 * Keeps FreeType faces made from memory and answers which face and glyph draw a character, how far
 * the glyph advances and what the face measures. Families, the box face and the remembered answers
 * of resolve all hold indices into faces_, so a face is replaced in its slot and never moved. Each
 * change of a face, a family or the box empties resolved_ and raises generation_, by which holders
 * of derived data notice that theirs is stale.
 */
#include "app/ui/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <optional>

#include "base/error.h"

namespace kor::ui {

struct FontLibrary::Face {
  std::string name;
  FT_Face face = nullptr;
  float scale = 1;
  FaceMetrics metrics;
  // Filled by advance() in unscaled font units; it goes with the face when that is replaced.
  std::unordered_map<std::uint32_t, float> advances;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

FontLibrary::FontLibrary() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) kor::panic("fonts: FreeType does not start");
  library_ = lib;
}

FontLibrary::~FontLibrary() {
  // The faces go first: FT_Done_FreeType frees the faces still open in it, and ~Face would then
  // release them a second time.
  faces_.clear();
  FT_Done_FreeType(static_cast<FT_Library>(library_));
}

Result<std::uint32_t> FontLibrary::add_face(std::string_view name, std::span<const std::uint8_t> bytes, float scale) {
  FT_Face face = nullptr;
  if (bytes.empty() || FT_New_Memory_Face(static_cast<FT_Library>(library_), bytes.data(),
                                          static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
    return fail("fonts: cannot read the face \"{}\" ({} bytes)", name, bytes.size());
  auto f = std::make_unique<Face>();
  f->name = std::string(name);
  f->face = face;
  f->scale = scale;
  f->metrics.units_per_em = face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM) : 1000.0f;
  f->metrics.ascender = static_cast<float>(face->ascender);
  f->metrics.descender = static_cast<float>(face->descender);
  // The descender is negative below the baseline, so without a height of its own a face of 800 and
  // -200 gets 1000.
  f->metrics.line_height = static_cast<float>(face->height > 0 ? face->height : face->ascender - face->descender);
  ++generation_;
  resolved_.clear();
  // A known name keeps its index, so families that list it stay valid. A failed load has returned
  // before this point and changes nothing.
  if (const auto at = face_named(name)) {
    faces_[*at] = std::move(f);
    return *at;
  }
  faces_.push_back(std::move(f));
  return static_cast<std::uint32_t>(faces_.size() - 1);
}

std::optional<std::uint32_t> FontLibrary::face_named(std::string_view name) const {
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (faces_[i]->name == name) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

// The indices are not checked here, and resolve uses them directly: they must come from add_face.
void FontLibrary::set_family(Family family, std::vector<std::uint32_t> faces) {
  families_[static_cast<std::size_t>(family)] = std::move(faces);
  resolved_.clear();
  ++generation_;
}

void FontLibrary::set_box(std::optional<std::uint32_t> face) {
  box_ = face;
  resolved_.clear();
  ++generation_;
}

bool FontLibrary::covers(std::uint32_t face, char32_t code) const {
  return face < faces_.size() && FT_Get_Char_Index(faces_[face]->face, code) != 0;
}

GlyphRef FontLibrary::resolve(Family family, char32_t code) {
  // The family sits above the 32 bits of the character, so two pairs never share a key.
  const std::uint64_t key = (std::uint64_t{static_cast<std::uint8_t>(family)} << 32) | code;
  if (const auto it = resolved_.find(key); it != resolved_.end()) return it->second;
  GlyphRef ref{0, 0, true};
  for (const std::uint32_t f : families_[static_cast<std::size_t>(family)]) {
    if (const FT_UInt g = FT_Get_Char_Index(faces_[f]->face, code); g != 0) {
      ref = {f, g, false};
      break;
    }
  }
  // Without a box face the answer stays glyph 0 of face 0. Misses are remembered too.
  if (ref.missing && box_) ref = {*box_, FT_Get_Char_Index(faces_[*box_]->face, U'\u25FB'), true};
  resolved_.emplace(key, ref);
  return ref;
}

float FontLibrary::advance(std::uint32_t face, std::uint32_t glyph) {
  Face& f = *faces_[face];
  if (const auto it = f.advances.find(glyph); it != f.advances.end()) return it->second;
  FT_Fixed adv = 0;
  float units = 0;
  // FT_LOAD_NO_SCALE gives font units whatever size the raster last set on the face. A failure is
  // stored as 0 and not tried again.
  if (FT_Get_Advance(f.face, glyph, FT_LOAD_NO_SCALE, &adv) == 0) units = static_cast<float>(adv);
  f.advances.emplace(glyph, units);
  return units;
}

// The reference holds until the face is replaced.
const FaceMetrics& FontLibrary::metrics(std::uint32_t face) const { return faces_[face]->metrics; }
float FontLibrary::scale(std::uint32_t face) const { return faces_[face]->scale; }
const std::string& FontLibrary::name(std::uint32_t face) const { return faces_[face]->name; }
std::size_t FontLibrary::face_count() const { return faces_.size(); }
void* FontLibrary::native(std::uint32_t face) const { return faces_[face]->face; }

}  // namespace kor::ui
