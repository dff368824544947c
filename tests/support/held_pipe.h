#pragma once
// A named pipe whose writer holds it open, sends `first` (perhaps nothing) and then nothing more,
// as a launcher that keeps a pipe open and stalls does. A holder of its read end keeps what was
// sent in the pipe until the reader under test opens it, so the reader finds the writer there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kor::test {

class HeldPipe {
 public:
  explicit HeldPipe(std::filesystem::path path, std::string_view first = {}) : path_(std::move(path)) {
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0) return;
    holder_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ >= 0) writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Small enough for the pipe's buffer: sent at once.
    made_ = writer_ >= 0 && ::write(writer_, first.data(), first.size()) == static_cast<ssize_t>(first.size());
  }
  ~HeldPipe() {
    close_writer();
    if (holder_ >= 0) ::close(holder_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool made() const { return made_; }
  // The writer goes: what it sent is all there is, and a reader then finds the pipe's end.
  void close_writer() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  std::filesystem::path path_;
  int holder_ = -1, writer_ = -1;
  bool made_ = false;
};

}  // namespace kor::test
