/*
 * Keeps pipeline blobs in a locked map that Dawn's callbacks fill and query, and moves that map to
 * and from a checksummed file. On the way in, load() reads the file, parse() checks header and
 * hash, and adopt() rebuilds the map. On the way out, data() flattens the map and save() writes it
 * through a temporary file. The PipelineCacheFile returned by load() must be handed to save(),
 * since its hash decides whether a write is needed.
 */
#include "app/shell/pipecache.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/log.h"
#include "gpu/gpu.h"
#include "platform/files.h"

namespace kor::app {
namespace {

constexpr std::string_view kPipecacheTarget = "kor_app::pipecache";
// parse() compares all eight bytes at once, so a file with another version is treated as damaged
// and set aside.
constexpr std::uint8_t kHeader[8] = {'V', 'L', 'P', 'C', 0, 0, 0, 1};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low byte first whatever the host's order: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The file's first 16 bytes: magic, version and the data's hash.
std::array<std::uint8_t, 16> file_header(std::uint64_t hash) {
  std::array<std::uint8_t, 16> h{};
  std::memcpy(h.data(), kHeader, 8);
  for (int i = 0; i < 8; ++i) h[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(hash >> (8 * i));
  return h;
}

// Does no bounds check: the caller must have at least four bytes from `at`, as adopt() ensures
// with take(4).
std::uint32_t get_u32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{in[at + i]} << (8 * i);
  return v;
}

// These words end up in file names, so changing one leaves existing cache files unread.
std::string_view backend_word(gpu::abi::BackendType backend) {
  using B = gpu::abi::BackendType;
  switch (backend) {
    case B::Vulkan: return "vulkan";
    case B::D3D12: return "d3d12";
    case B::D3D11: return "d3d11";
    case B::Metal: return "metal";
    case B::OpenGL: return "gl";
    case B::OpenGLES: return "gles";
    default: return "other";
  }
}

}  // namespace

// Multiplication wraps modulo 2^64 by design. Empty data hashes to kFnvBasis.
std::uint64_t fnv1a64(std::span<const std::uint8_t> data) {
  std::uint64_t h = kFnvBasis;
  for (std::uint8_t b : data) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

PipelineCache::PipelineCache() {
  descriptor_.load = &PipelineCache::load;
  descriptor_.store = &PipelineCache::store;
  // The descriptor holds this object's address, which is why the class cannot be copied: a copy's
  // callbacks would reach the first object.
  descriptor_.userdata = this;
}

std::size_t PipelineCache::load(const void* key, std::size_t key_size, void* value,
                                std::size_t value_size, void* self) {
  auto* cache = static_cast<PipelineCache*>(self);
  std::lock_guard lock(cache->mutex_);
  // Keys are binary and may contain zero bytes, so the length is passed explicitly. The map's
  // transparent comparator finds a view without building a string.
  const auto it = cache->blobs_.find(std::string_view(static_cast<const char*>(key), key_size));
  if (it == cache->blobs_.end()) return 0;
  // Asked first for the size, then with a buffer of that size.
  if (value != nullptr && value_size >= it->second.size())
    std::memcpy(value, it->second.data(), it->second.size());
  return it->second.size();
}

void PipelineCache::store(const void* key, std::size_t key_size, const void* value,
                          std::size_t value_size, void* self) {
  auto* cache = static_cast<PipelineCache*>(self);
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  {
    std::lock_guard lock(cache->mutex_);
    cache->blobs_[std::string(static_cast<const char*>(key), key_size)].assign(bytes, bytes + value_size);
  }
  // Set after the blob is in the map: a caller that takes the flag and then calls data() sees the
  // blob. Set earlier, the flag could be used up before the blob arrived, leaving it unsaved until
  // another store.
  cache->changed_ = true;
}

std::vector<std::uint8_t> PipelineCache::data() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out;
  // The map iterates in key order, so equal contents give equal bytes and the same hash in save().
  // Key "ab" with a three-byte value takes 4 + 2 + 4 + 3 = 13 bytes.
  for (const auto& [key, value] : blobs_) {
    put_u32(out, static_cast<std::uint32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    put_u32(out, static_cast<std::uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

Result<void> PipelineCache::adopt(std::span<const std::uint8_t> data) {
  // Built apart and moved in at the end, so a malformed blob returns before blobs_ is touched.
  // changed_ is not set either, as adopted data did not come from Dawn.
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> blobs;
  std::size_t at = 0;
  auto take = [&](std::size_t n) -> std::optional<std::span<const std::uint8_t>> {
    // `at` never passes data.size(), so the subtraction cannot wrap, whereas at + n could with a
    // huge length.
    if (data.size() - at < n) return std::nullopt;
    auto piece = data.subspan(at, n);
    at += n;
    return piece;
  };
  while (at < data.size()) {
    const auto key_len = take(4);
    if (!key_len) return fail("truncated entry at byte {}", at);
    const auto key = take(get_u32(*key_len, 0));
    // A failed take passes its nullopt down the chain, so one check covers all three. With 6 bytes
    // and a key length of 5, the error names byte 4, where the key begins.
    const auto value_len = key ? take(4) : std::nullopt;
    const auto value = value_len ? take(get_u32(*value_len, 0)) : std::nullopt;
    if (!value) return fail("truncated entry at byte {}", at);
    blobs[std::string(key->begin(), key->end())].assign(value->begin(), value->end());
  }
  std::lock_guard lock(mutex_);
  blobs_ = std::move(blobs);
  return {};
}

std::size_t PipelineCache::entries() const {
  std::lock_guard lock(mutex_);
  return blobs_.size();
}

namespace pipecache {

std::string key(const gpu::AdapterInfo& info) {
  return fmt::format("dawn_{}_{}_{}", backend_word(info.backend), info.vendor_id, info.device_id);
}

bool enabled(const std::optional<std::string>& setting) {
  if (!setting) return true;
  if (*setting == "0") return false;
  // Anything but "0" leaves it on; a value that is neither flag nor a test's flip is said to be.
  if (!setting->empty() && *setting != "1" && !flip_index(setting))
    log::bad_switch(kPipecacheTarget, "KOR_PIPELINE_CACHE", *setting, "is not 0 or 1; the pipeline cache stays on");
  return true;
}

// "flip:12" and "flip:+12" give 12; "flip:", "flip:++1", "flip:12x" and a number too large for
// size_t give none.
std::optional<std::size_t> flip_index(const std::optional<std::string>& setting) {
  if (!setting || !setting->starts_with("flip:")) return std::nullopt;
  std::string_view digits = std::string_view(*setting).substr(5);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::optional<std::vector<std::uint8_t>> parse(std::vector<std::uint8_t> content) {
  // The size test must come first, as memcmp reads eight bytes. Exactly 16 bytes can be valid: a
  // cache without entries.
  if (content.size() < 16 || std::memcmp(content.data(), kHeader, 8) != 0) return std::nullopt;
  std::uint64_t stored = 0;
  for (int i = 0; i < 8; ++i) stored |= std::uint64_t{content[8 + i]} << (8 * i);
  if (fnv1a64(std::span(content).subspan(16)) != stored) return std::nullopt;
  content.erase(content.begin(), content.begin() + 16);
  return content;
}

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data) {
  const std::array<std::uint8_t, 16> header = file_header(fnv1a64(data));
  std::vector<std::uint8_t> out(header.size() + data.size());
  std::copy(header.begin(), header.end(), out.begin());
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return out;
}

namespace {

// The whole file; none when it is missing, cannot be read (`unreadable` set: a folder in its
// place, say) or is larger than the cache may be (said in a line, and the file left alone).
std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path, bool& unreadable) {
  unreadable = false;
  const auto over = [&] {
    log::warn(kPipecacheTarget, "pipeline cache: {} is over {} MB, not read", path.string(), kMaxFileBytes >> 20);
    return std::nullopt;
  };
  std::error_code ec;
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > kMaxFileBytes) return over();
  std::optional<std::string> bytes = platform::read_file(path, kMaxFileBytes);
  if (!bytes) {
    unreadable = std::filesystem::exists(path, ec);
    return std::nullopt;
  }
  // Checked again on the bytes in hand, since file_size may have failed or the file may have grown
  // since.
  if (bytes->size() > kMaxFileBytes) return over();
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Kept for a look, as every damaged file of the data folder is; the cache starts empty.
void keep_aside(const std::filesystem::path& path) {
  std::filesystem::path bad = path;
  bad += ".bad";
  std::error_code ec;
  std::filesystem::rename(path, bad, ec);
  if (ec) log::warn(kPipecacheTarget, "pipeline cache: {} damaged, not read", path.string());
  else log::warn(kPipecacheTarget, "pipeline cache: {} damaged, kept as {}", path.string(), bad.filename().string());
}

}  // namespace

PipelineCacheFile load(PipelineCache& cache, const std::filesystem::path& folder,
                       const std::string& key, const std::optional<std::string>& setting) {
  PipelineCacheFile file{std::nullopt, folder / (key + ".bin")};
  std::size_t read = 0;
  bool unreadable = false;
  if (std::optional<std::vector<std::uint8_t>> content = read_whole(file.path, unreadable)) {
    std::optional<std::vector<std::uint8_t>> data = parse(std::move(*content));
    if (!data) {
      keep_aside(file.path);
    } else {
      read = data->size();
      // Taken before any flip, so it describes the data on disk. It stays unset when no valid file
      // was read, and then the first save() always goes ahead.
      file.saved_hash = fnv1a64(*data);
      if (const auto n = flip_index(setting); n && data->size() > *n) {
        (*data)[*n] = static_cast<std::uint8_t>(~(*data)[*n]);
        log::warn(kPipecacheTarget, "pipeline cache: byte {} flipped (korPipelineCache)", *n);
      }
      if (auto adopted = cache.adopt(*data); !adopted) {
        log::warn(kPipecacheTarget, "pipeline cache: {}; starting empty", adopted.error().message);
        // Clears what the failed adopt() left in place; empty input has no entry to fail on.
        cache.adopt({}).value();
      }
    }
  } else if (unreadable) {
    keep_aside(file.path);
  }  // the bytes read go here; the cache holds its own copy
  log::info(kPipecacheTarget, "pipeline cache: {} kB read from {}", read / 1024, file.path.string());
  return file;
}

void save(PipelineCacheFile& file, std::vector<std::uint8_t> data) {
  const std::uint64_t hash = fnv1a64(data);
  if (file.saved_hash == hash) return;
  // Before writing, so that a failed write is tried again only once the data changes.
  file.saved_hash = hash;
  // Counts the 16 header bytes, so that read_whole() will accept the finished file.
  if (data.size() + 16 > kMaxFileBytes) {
    log::warn(kPipecacheTarget, "pipeline cache: not saved: over the {} MB it may hold", kMaxFileBytes >> 20);
    return;
  }
  std::filesystem::path tmp = file.path;
  // In the same folder, so the rename below stays on one file system and readers never meet a
  // partial file.
  tmp.replace_extension("tmp");
  std::error_code ec;
  std::filesystem::create_directories(file.path.parent_path(), ec);
  if (ec) {
    log::warn(kPipecacheTarget, "pipeline cache: not saved: {}", ec.message());
    return;
  }
  {
    const std::array<std::uint8_t, 16> header = file_header(hash);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Forces buffered bytes out so that a write error shows in the check below.
    out.flush();
    if (!out) {
      // A full disk, or the file size limit: nothing half written stays behind.
      out.close();
      std::filesystem::remove(tmp, ec);
      log::warn(kPipecacheTarget, "pipeline cache: not saved: cannot write {}", tmp.string());
      return;
    }
  }
  // The stream was closed by its scope; Windows would refuse to rename an open file.
  std::filesystem::rename(tmp, file.path, ec);
  if (ec) {
    // Logged before the removal, which overwrites ec.
    log::warn(kPipecacheTarget, "pipeline cache: not saved: {}", ec.message());
    std::filesystem::remove(tmp, ec);
    return;
  }
  log::info(kPipecacheTarget, "pipeline cache: {} kB saved", data.size() / 1024);
}

}  // namespace pipecache
}  // namespace kor::app
