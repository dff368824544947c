#include "blob_cache.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace kor::render::test {
namespace {

constexpr char kMagic[4] = {'K', 'R', 'B', 'C'};
constexpr std::uintmax_t kMaxBytes = std::uintmax_t{256} << 20;

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get_le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

}  // namespace

BlobCache::BlobCache() {
  descriptor_.load = &BlobCache::load;
  descriptor_.store = &BlobCache::store;
  descriptor_.userdata = this;
}

std::size_t BlobCache::entries() const {
  std::lock_guard lock(mutex_);
  return blobs_.size();
}

std::size_t BlobCache::load(const void* key, std::size_t key_size, void* value, std::size_t value_size, void* self) {
  auto* cache = static_cast<BlobCache*>(self);
  std::lock_guard lock(cache->mutex_);
  const auto it = cache->blobs_.find(std::string_view(static_cast<const char*>(key), key_size));
  if (it == cache->blobs_.end()) return 0;
  // Asked first for the size, then with a buffer of that size.
  if (value != nullptr && value_size >= it->second.size()) std::memcpy(value, it->second.data(), it->second.size());
  return it->second.size();
}

void BlobCache::store(const void* key, std::size_t key_size, const void* value, std::size_t value_size, void* self) {
  auto* cache = static_cast<BlobCache*>(self);
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  std::lock_guard lock(cache->mutex_);
  cache->blobs_[std::string(static_cast<const char*>(key), key_size)].assign(bytes, bytes + value_size);
}

bool BlobCache::read(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size < 12 || size > kMaxBytes) return false;
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (data.size() != size || std::memcmp(data.data(), kMagic, 4) != 0) return false;
  if (get_le(data.data() + 4, 8) != fnv1a64(data.data() + 12, data.size() - 12)) return false;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> read;
  std::size_t at = 12;
  const auto field = [&](std::size_t& n) {
    if (data.size() - at < 4) return false;
    n = get_le(data.data() + at, 4);
    at += 4;
    return data.size() - at >= n;
  };
  while (at < data.size()) {
    std::size_t key_size = 0, value_size = 0;
    if (!field(key_size)) return false;
    std::string key(reinterpret_cast<const char*>(data.data() + at), key_size);
    at += key_size;
    if (!field(value_size)) return false;
    read[std::move(key)].assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                                data.begin() + static_cast<std::ptrdiff_t>(at + value_size));
    at += value_size;
  }
  std::lock_guard lock(mutex_);
  blobs_.merge(read);
  return true;
}

bool BlobCache::write(const std::filesystem::path& path) const {
  std::vector<std::uint8_t> body;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : blobs_) {
      put_u32(body, static_cast<std::uint32_t>(key.size()));
      body.insert(body.end(), key.begin(), key.end());
      put_u32(body, static_cast<std::uint32_t>(value.size()));
      body.insert(body.end(), value.begin(), value.end());
    }
  }
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  put_u64(out, fnv1a64(body.data(), body.size()));
  out.insert(out.end(), body.begin(), body.end());
  std::filesystem::path part = path;
  part += ".part" + std::to_string(getpid());
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) return false;
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (!ec) return true;
  std::filesystem::remove(part, ec);
  return false;
}

std::filesystem::path blob_seed() { return KOR_TEST_RENDER_BLOB_SEED; }

BlobCache& blob_cache() {
  static BlobCache* cache = new BlobCache();
  return *cache;
}

}  // namespace kor::render::test
