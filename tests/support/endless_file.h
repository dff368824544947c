#pragma once
// A file without end, as /dev/zero is, that counts what its reader took: a named pipe fed with
// zeros by a thread of its own until the reader goes or `ceiling` bytes are written. A reader
// that reads to the end takes them all; one bounded by a limit stops far short of it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace kor::test {

class EndlessFile {
 public:
  EndlessFile(std::filesystem::path path, std::size_t ceiling) : path_(std::move(path)), ceiling_(ceiling) {
    std::filesystem::remove(path_);
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (made_) writer_ = std::thread([this] { feed(); });
  }
  ~EndlessFile() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  EndlessFile(const EndlessFile&) = delete;
  EndlessFile& operator=(const EndlessFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool made() const { return made_; }
  // Waits until the reader has gone (or the ceiling was written); the bytes written by then.
  std::size_t written_when_done() {
    (void)eventually([this] { return done_.load(); });
    return written_;
  }

 private:
  void feed() {
    // A write after the reader closed fails with EPIPE here instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    int fd = -1;
    // Opening without waiting fails until a reader has the pipe open.
    const auto end = std::chrono::steady_clock::now() + kHang;
    while (!stop_ && fd < 0 && std::chrono::steady_clock::now() < end) {
      fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      const std::vector<char> zeros(65536, 0);
      while (!stop_ && written_ < ceiling_) {
        const ssize_t n = ::write(fd, zeros.data(), std::min(zeros.size(), ceiling_ - written_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EPIPE: the reader has gone
        written_ += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
    done_ = true;
  }

  std::filesystem::path path_;
  std::size_t ceiling_;
  bool made_ = false;
  std::atomic<bool> stop_{false}, done_{false};
  std::size_t written_ = 0;
  std::thread writer_;
};

}  // namespace kor::test
