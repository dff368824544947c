#include "content/blobs.h"

#include "base/embed.h"

#define KOR_CONTENT_BLOBS(X) \
  X(grain_bank, grain_bank)  \
  X(voice_pack, voice_pack)  \
  X(mech_model, mech_model)  \
  X(skin_colour, skin_colour_map) \
  X(skin_normal, skin_normal_map) \
  X(skin_code, skin_code_map)

#define KOR_EXTERN_BLOB(id, fn) KOR_BLOB_SYMBOLS(id)
KOR_CONTENT_BLOBS(KOR_EXTERN_BLOB)
#undef KOR_EXTERN_BLOB

namespace kor::content {

#define KOR_DEFINE_BLOB(id, fn) \
  std::span<const std::uint8_t> fn() { return KOR_BLOB_SPAN(id); }
KOR_CONTENT_BLOBS(KOR_DEFINE_BLOB)
#undef KOR_DEFINE_BLOB

}  // namespace kor::content
