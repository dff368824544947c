#pragma once
// A file without end that counts what its reader took: a named pipe fed with zeros by a thread
// of its own until the reader goes or `ceiling` bytes are written. A reader that reads to the end
// takes them all; one bounded by a limit stops far short of it. Its writer holds the pipe from the
// start, as a shell's `feed > pipe` does, so a reader finds the pipe fed when it opens it.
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
    // A writer opens without waiting only while a reader is there: this one stays until the
    // reader under test is done, and takes nothing.
    if (made_) holder_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ >= 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    made_ = made_ && fd_ >= 0;
    if (made_) writer_ = std::thread([this] { feed(); });
  }
  ~EndlessFile() {
    stop_ = true;
    release();
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  EndlessFile(const EndlessFile&) = delete;
  EndlessFile& operator=(const EndlessFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool made() const { return made_; }
  // Once the reader under test is done: waits until the writer found it gone (or wrote the
  // ceiling); the bytes written by then.
  std::size_t written_when_done() {
    release();
    (void)eventually([this] { return done_.load(); });
    return written_;
  }

 private:
  // With the holder gone, a write that finds no reader fails, which ends the feed.
  void release() {
    if (holder_ >= 0) ::close(holder_);
    holder_ = -1;
  }

  void feed() {
    // A write after the reader closed fails with EPIPE here instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    const std::vector<char> zeros(65536, 0);
    while (!stop_ && written_ < ceiling_) {
      const ssize_t n = ::write(fd_, zeros.data(), std::min(zeros.size(), ceiling_ - written_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EPIPE: the reader has gone
      written_ += static_cast<std::size_t>(n);
    }
    done_ = true;
  }

  std::filesystem::path path_;
  std::size_t ceiling_;
  bool made_ = false;
  int holder_ = -1, fd_ = -1;
  std::atomic<bool> stop_{false}, done_{false};
  std::size_t written_ = 0;
  std::thread writer_;
};

}  // namespace kor::test
