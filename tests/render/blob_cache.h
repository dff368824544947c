#pragma once
// Dawn's blob cache for the renderer's suites: kept in memory, so that a process making several
// renderers compiles each shader once, and seeded from a file that the suite's first test writes,
// so that the other tests' processes start from its compiled shaders.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/abi.h"

namespace kor::render::test {

class BlobCache {
 public:
  BlobCache();
  BlobCache(const BlobCache&) = delete;
  BlobCache& operator=(const BlobCache&) = delete;

  // Chained on the device descriptor; the cache outlives the device.
  const gpu::abi::ChainedStruct* chain() const { return &descriptor_.chain; }
  std::size_t entries() const;

  // "KRBC", FNV-1a 64 of the rest, then per entry the key's and the value's u32 length and bytes.
  // A missing, damaged or foreign file leaves the cache as it was and says false.
  bool read(const std::filesystem::path& path);
  // Written beside the path and renamed over it, so a reader never sees half a file.
  bool write(const std::filesystem::path& path) const;

 private:
  static std::size_t load(const void* key, std::size_t key_size, void* value, std::size_t value_size, void* self);
  static void store(const void* key, std::size_t key_size, const void* value, std::size_t value_size, void* self);
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> blobs_;
  gpu::abi::DawnCacheDeviceDescriptor descriptor_{};
};

// The seed's file, written by the suite's seeding test (RenderSeed.*) and read by every other.
std::filesystem::path blob_seed();
// The process's cache, the one the shared adapter was opened with.
BlobCache& blob_cache();

}  // namespace kor::render::test
