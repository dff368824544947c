#pragma once
// The pipeline cache: Dawn's blob cache kept in memory for one device and in one file per adapter
// ("VLPC", version 1, FNV-1a 64 of the data, the data), read at device creation and written when
// new pipelines were built.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gpu/abi.h"
#include "render/pipeline_cache.h"

namespace kor::gpu {
struct AdapterInfo;
}

namespace kor::app {

inline constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
// The largest cache file read or written; a larger one is not read.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;
std::uint64_t fnv1a64(std::span<const std::uint8_t> data);

// The key-to-blob map Dawn reads and writes; its callbacks may come from any thread.
class PipelineCache final : public render::PipelineCacheData {
 public:
  PipelineCache();
  PipelineCache(const PipelineCache&) = delete;
  PipelineCache& operator=(const PipelineCache&) = delete;

  // Chained on the device descriptor; the cache must outlive the device.
  const gpu::abi::ChainedStruct* chain() const { return &descriptor_.chain; }

  // The map as one blob: per entry the key length, the key, the value length, the value (u32
  // lengths, little-endian). adopt() takes such a blob; a malformed one leaves the map empty.
  std::vector<std::uint8_t> data() const override;
  Result<void> adopt(std::span<const std::uint8_t> data);
  std::size_t entries() const;
  // Whether Dawn stored something since the last call.
  bool take_changed() override { return changed_.exchange(false); }

 private:
  static std::size_t load(const void* key, std::size_t key_size, void* value, std::size_t value_size,
                          void* self);
  static void store(const void* key, std::size_t key_size, const void* value, std::size_t value_size,
                    void* self);
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> blobs_;
  std::atomic<bool> changed_{false};
  gpu::abi::DawnCacheDeviceDescriptor descriptor_{};
};

struct PipelineCacheFile {
  std::optional<std::uint64_t> saved_hash;
  std::filesystem::path path;
};

namespace pipecache {

// The file's base name for an adapter: the backend's word, the PCI vendor and device ids.
std::string key(const gpu::AdapterInfo& info);
// What the korPipelineCache setting asks: "0" turns the cache off, "flip:N" inverts byte N.
bool enabled(const std::optional<std::string>& setting);
std::optional<std::size_t> flip_index(const std::optional<std::string>& setting);

std::optional<std::vector<std::uint8_t>> parse(std::vector<std::uint8_t> content);
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data);

// Reads the file into the cache; a missing file is silent, a damaged one is logged.
PipelineCacheFile load(PipelineCache& cache, const std::filesystem::path& folder,
                       const std::string& key, const std::optional<std::string>& setting);
// Writes the data when its hash differs from the one last read or written.
void save(PipelineCacheFile& file, std::vector<std::uint8_t> data);

}  // namespace pipecache
}  // namespace kor::app
