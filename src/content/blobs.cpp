/*
 * Defines the accessors declared in content/blobs.h from one macro list, expanded twice: first for
 * the embedded symbols, then for a function returning each blob's span.
 */
#include "content/blobs.h"

#include "base/embed.h"

// The first name is the embedded symbol, the second the function; they differ for the skin maps,
// as in skin_code and skin_code_map().
#define KOR_CONTENT_BLOBS(X) \
  X(grain_bank, grain_bank)  \
  X(voice_pack, voice_pack)  \
  X(mech_model, mech_model)  \
  X(skin_colour, skin_colour_map) \
  X(skin_normal, skin_normal_map) \
  X(skin_code, skin_code_map) \
  X(noise_volume, noise_volume) \
  X(font_rajdhani, font_rajdhani) \
  X(font_rajdhani_bold, font_rajdhani_bold) \
  X(font_orbitron, font_orbitron) \
  X(font_symbols, font_symbols) \
  X(font_box, font_box) \
  X(font_name_ja, font_name_ja) \
  X(font_name_ko, font_name_ko) \
  X(font_name_zh, font_name_zh) \
  X(font_cjk_ja, font_cjk_ja) \
  X(font_cjk_ja_bold, font_cjk_ja_bold) \
  X(font_cjk_ko, font_cjk_ko) \
  X(font_cjk_ko_bold, font_cjk_ko_bold) \
  X(font_cjk_zh, font_cjk_zh) \
  X(font_cjk_zh_bold, font_cjk_zh_bold) \
  X(font_licences, font_licences)

#define KOR_EXTERN_BLOB(id, fn) KOR_BLOB_SYMBOLS(id)
// Expanded outside the namespace, before the functions below use the symbols.
KOR_CONTENT_BLOBS(KOR_EXTERN_BLOB)
#undef KOR_EXTERN_BLOB

namespace kor::content {

#define KOR_DEFINE_BLOB(id, fn) \
  std::span<const std::uint8_t> fn() { return KOR_BLOB_SPAN(id); }
KOR_CONTENT_BLOBS(KOR_DEFINE_BLOB)
#undef KOR_DEFINE_BLOB

}  // namespace kor::content
