#include "platform/files.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#define getpid _getpid
#else
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/quit_signal.h"

namespace kor::platform {
namespace {

std::string system_text(int code) { return std::error_code(code, std::generic_category()).message(); }

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a process of that id runs; a process we may not signal runs too.
bool process_alive(unsigned long pid) {
#if defined(_WIN32)
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  ::CloseHandle(h);
  return running;
#else
  if (pid == 0 || pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// Removes the temporary files "<name>.tmp<pid>-<n>" that writes of this file left when their
// process ended part-way. Those of running processes may still be renamed into place.
void remove_stale_temporaries(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".tmp";
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1)))
      continue;
    const std::string_view pid_text = rest.substr(0, dash);
    unsigned long pid = 0;
    const auto [at, bad] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    if (bad == std::errc() && (pid == static_cast<unsigned long>(::getpid()) || process_alive(pid))) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

std::filesystem::path user_data_base() {
  if (const char* appdata = std::getenv("APPDATA")) return appdata;
#if !defined(_WIN32)
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::filesystem::path(home) / ".local" / "share";
#endif
  return {};
}

std::filesystem::path user_cache_folder() {
  if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && local[0] != '\0')
    return std::filesystem::path(local) / "Velmora" / "cache";
#if !defined(_WIN32)
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
    return std::filesystem::path(xdg) / "Velmora";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::filesystem::path(home) / ".cache" / "Velmora";
#endif
  return {};
}

namespace {

// How often a wait for a pipe's writer looks for a request to quit.
constexpr std::chrono::milliseconds kQuitLook{100};

// `read_file` but for running out of memory.
std::optional<std::string> read_bounded(const std::filesystem::path& path, std::size_t limit, Readable what,
                                        [[maybe_unused]] std::chrono::milliseconds pipe_wait) {
  const std::size_t most = limit + 1;
#if defined(_WIN32)
  // C streams, not iostreams: a read error is a flag here, where a file stream throws.
  std::error_code ec;
  if (what == Readable::File && !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::FILE* f = ::_wfopen(path.c_str(), L"rb");
  if (f == nullptr) return std::nullopt;
  std::string bytes;
  char piece[16384];
  while (bytes.size() < most) {
    const std::size_t n = std::fread(piece, 1, std::min(sizeof piece, most - bytes.size()), f);
    bytes.append(piece, n);
    if (n == 0) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
#else
  // Judged before it is opened, so that no device is opened at all; then again on what was
  // opened, which is what is read.
  const auto takes = [what](const struct stat& st) {
    return S_ISREG(st.st_mode) || (S_ISFIFO(st.st_mode) && what == Readable::FileOrPipe);
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !takes(st)) return std::nullopt;
  // Without waiting: opening a pipe for reading otherwise waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0 || !takes(st)) return std::nullopt;
  const auto take = [fd](char* to, std::size_t n) {
    ssize_t got = 0;
    do got = ::read(fd, to, n);
    while (got < 0 && errno == EINTR);
    return got;
  };
  std::string bytes;
  char piece[16384];
  if (S_ISFIFO(st.st_mode)) {
    // A pipe that no writer holds reads as its end at once, unless its writer left bytes in it.
    ssize_t got = take(piece, std::min(sizeof piece, most));
    if (got == 0 || (got < 0 && errno != EAGAIN)) return std::nullopt;
    if (got > 0) bytes.append(piece, static_cast<std::size_t>(got));
    // Its writer is there and has until the deadline to send the rest and close the pipe; a
    // request to quit ends the wait sooner. The reads never block and each wait is short, so that
    // the request is seen whichever thread its signal reaches.
    const auto deadline = std::chrono::steady_clock::now() + pipe_wait;
    while (bytes.size() < most) {
      got = take(piece, std::min(sizeof piece, most - bytes.size()));
      if (got > 0) {
        bytes.append(piece, static_cast<std::size_t>(got));
        continue;
      }
      if (got == 0) break;
      if (errno != EAGAIN || !quit_requested().empty()) return std::nullopt;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      struct pollfd ready {fd, POLLIN, 0};
      (void)::poll(&ready, 1, static_cast<int>(std::min(left, kQuitLook).count()));
    }
    return bytes;
  }
  // What the file's size promises comes in one read; past it (a file that grew) pieces follow.
  bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), most)));
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = take(bytes.data() + have, bytes.size() - have);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  while (bytes.size() < most) {
    const ssize_t got = take(piece, std::min(sizeof piece, most - bytes.size()));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  return bytes;
#endif
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit, Readable what,
                                     std::chrono::milliseconds pipe_wait) {
  // A file's size promises the buffer, and a huge one (a sparse file) may find no memory for it.
  try {
    return read_bounded(path, limit, what, pipe_wait);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

int FileSteps::create(const std::filesystem::path& path) {
#if defined(_WIN32)
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0644);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
}

long FileSteps::write(int handle, const char* bytes, std::size_t size) {
#if defined(_WIN32)
  return ::_write(handle, bytes, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
#else
  return static_cast<long>(::write(handle, bytes, size));
#endif
}

int FileSteps::flush(int handle) {
#if defined(_WIN32)
  return ::_commit(handle);
#else
  return ::fsync(handle);
#endif
}

int FileSteps::close(int handle) {
#if defined(_WIN32)
  return ::_close(handle);
#else
  return ::close(handle);
#endif
}

int FileSteps::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);  // replaces `to` on every platform
  if (ec) errno = ec.value();
  return ec ? -1 : 0;
}

FileSteps& system_file_steps() {
  static FileSteps steps;
  return steps;
}

Result<void> replace_file(const std::filesystem::path& path, std::span<const char> bytes,
                          FileSteps& steps) {
  remove_stale_temporaries(path);
  // A file that may not be written stays as it is, as it would if it were opened for writing:
  // the rename below would replace it all the same.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::is_regular_file(status)) {
    if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
      return fail("{}", system_text(EACCES));
#if !defined(_WIN32)
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) return fail("{}", system_text(EACCES));
#endif
  }
  static std::atomic<unsigned> serial{0};
  // Unique per process and call, so two writers of one file never share a temporary file.
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);

  const int fd = steps.create(temp);
  if (fd < 0) return fail("{}", system_text(errno));
  auto abandon = [&](int code) {
    steps.close(fd);
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail("{}", system_text(code));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = steps.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(n == 0 ? ENOSPC : errno);
    done += static_cast<std::size_t>(n);
  }
  if (steps.flush(fd) != 0) return abandon(errno);
  if (steps.close(fd) != 0) {
    const int code = errno;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail("{}", system_text(code));
  }
  if (steps.rename(temp, path) != 0) {
    const int code = errno;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail("{}", system_text(code));
  }
  return {};
}

}  // namespace kor::platform
