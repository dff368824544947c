#include "render/blobs.h"

#include "base/embed.h"

#define KOR_EXTERN_BLOB(id, file) KOR_BLOB_SYMBOLS(id)
KOR_SHADER_BLOBS(KOR_EXTERN_BLOB)
#undef KOR_EXTERN_BLOB

namespace kor::blobs {

#define KOR_DEFINE_BLOB(id, file) \
  std::span<const std::uint8_t> id() { return KOR_BLOB_SPAN(id); }
KOR_SHADER_BLOBS(KOR_DEFINE_BLOB)
#undef KOR_DEFINE_BLOB

}  // namespace kor::blobs
