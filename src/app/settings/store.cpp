#include "app/settings/store.h"

#include <system_error>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"

#ifndef KOR_APP_SOURCE_DIR
#error "the build passes the application's source folder in KOR_APP_SOURCE_DIR"
#endif

namespace kor::store {
namespace {

// The file that marks the root of a source checkout.
constexpr const char* kRootManifest = "CMakeLists.txt";

}  // namespace

std::filesystem::path data_dir_for(const std::filesystem::path& app_source_dir) {
  const std::filesystem::path root = app_source_dir / ".." / "..";
  if (!platform::env_present("APP_SANDBOX_CONTAINER_ID")) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(root / kRootManifest, ec);
    if (!ec) return root / ".kor";
  }
  return platform::user_data_base() / "Velmora";
}

std::filesystem::path data_dir() { return data_dir_for(KOR_APP_SOURCE_DIR); }

std::filesystem::path path(std::string_view name) {
  const std::filesystem::path dir = data_dir();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir / name;
}

std::filesystem::path cache_dir() { return data_dir() / "cache"; }

namespace {

// A bound as the warnings say it.
std::string size_text(std::size_t n) {
  if (n % (std::size_t{1} << 20) == 0) return fmt::format("{} MiB", n >> 20);
  if (n % 1024 == 0) return fmt::format("{} KiB", n >> 10);
  return fmt::format("{} bytes", n);
}

// A file that did not read is kept aside only once a second read, made after it was seen to
// exist, fails too: a writer's rename that lands between the first read and the look must not
// send a good file aside. Without `whole`, a file longer than `most` is only cut there.
std::optional<std::string> read_or_keep_aside(std::string_view name, std::size_t most, bool whole) {
  const auto read_once = [&] {
    std::optional<std::string> bytes = platform::read_file(path(name), most);
    if (bytes && !whole && bytes->size() > most) bytes->resize(most);
    return bytes;
  };
  const auto fits = [most](const std::optional<std::string>& bytes) { return bytes && bytes->size() <= most; };
  std::optional<std::string> bytes = read_once();
  if (fits(bytes) || (!bytes && !exists(name))) return bytes;
  bytes = read_once();
  if (fits(bytes)) return bytes;
  keep_bad(name, bytes ? "larger than " + size_text(most) : std::string("cannot be read"));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read(std::string_view name, std::size_t most) {
  std::optional<std::string> bytes = platform::read_file(path(name), most);
  if (!bytes || bytes->size() > most || !platform::valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> load_text(std::string_view name, std::size_t most) {
  std::optional<std::string> bytes = read_or_keep_aside(name, most, true);
  if (!bytes) return std::nullopt;
  if (!platform::valid_utf8(*bytes)) {
    keep_bad(name, "not UTF-8 text");
    return std::nullopt;
  }
  // Editors on Windows begin a file with one; it is no part of what the file holds.
  if (bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  return bytes;
}

std::optional<std::string> read_bytes(std::string_view name, std::size_t most) {
  return read_or_keep_aside(name, most, true);
}

std::optional<std::string> head(std::string_view name, std::size_t n) { return read_or_keep_aside(name, n, false); }

bool exists(std::string_view name) {
  std::error_code ec;
  return std::filesystem::exists(data_dir() / name, ec);
}

Result<void> write(std::string_view name, std::string_view bytes) {
  Result<void> r = platform::replace_file(path(name), std::span<const char>(bytes.data(), bytes.size()));
  if (r) return r;
  log::warn(kLogTarget, "cannot save {}: {}", name, r.error().message);
  return fail("store: cannot save {}: {}", name, r.error().message);
}

void keep_bad(std::string_view name, std::string_view why) {
  const std::filesystem::path from = path(name);
  std::filesystem::path to = from;
  to += ".bad";
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) {
    log::warn(kLogTarget, "{} does not read ({}); cannot keep it aside: {}", name, why, ec.message());
    return;
  }
  log::warn(kLogTarget, "{} does not read ({}); kept as {}.bad", name, why, name);
}

}  // namespace kor::store
