/*
 * Hands out one process-wide pipeline cache, created on first use and never destroyed.
 */
#include "blob_cache.h"

namespace kor::render::test {

std::filesystem::path blob_seed() { return KOR_TEST_RENDER_BLOB_SEED; }

app::PipelineCache& blob_cache() {
  static app::PipelineCache* cache = new app::PipelineCache();
  return *cache;
}

}  // namespace kor::render::test
