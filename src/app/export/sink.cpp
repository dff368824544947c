/*
 * Writes an exported video as two raw files that share a base name, one of RGBA pixels and one of
 * float samples. A sink is opened with both files, takes frames and sound in call order, and ends
 * in either finish, which closes the files and makes the output path available, or cancel, which
 * deletes them. Writes go through a buffered C stream, so a disk error may surface only when the
 * file is closed.
 */
#include "app/export/sink.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace kor::video {
namespace {

constexpr std::size_t kBuffer = 8192;

// Call it straight after the failing call, before another one can change errno.
std::string os_error() { return std::strerror(errno); }

}  // namespace

// Takes over an open, non-null stream. The buffer has to be set before any other operation on the
// stream and must outlive it, hence the member.
BufferedFile::BufferedFile(std::FILE* file, std::filesystem::path path)
    : file_(file), path_(std::move(path)), buffer_(kBuffer) {
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

// Closes without reporting errors; call close() first where the outcome matters.
BufferedFile::~BufferedFile() {
  if (file_ != nullptr) std::fclose(file_);
}

Result<void> BufferedFile::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) return kor::fail("closed");
  if (bytes.empty()) return {};
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return kor::fail("{}", os_error());
  return {};
}

// Closing again is a success that does nothing.
Result<void> BufferedFile::close() {
  if (file_ == nullptr) return {};
  const bool flushed = std::fflush(file_) == 0;
  // The text is taken now because fclose may overwrite errno.
  const std::string flush_error = flushed ? std::string() : os_error();
  // The pointer is cleared even if fclose fails, as the stream may not be closed twice.
  const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
  if (!flushed) return kor::fail("{}", flush_error);
  if (!closed) return kor::fail("{}", os_error());
  return {};
}

// Replaces the last extension or adds one: "run.mp4" and "run" both give "run.rgba".
std::filesystem::path raw_path(const std::filesystem::path& base, std::string_view extension) {
  std::filesystem::path p = base;
  p.replace_extension(std::string(extension));
  return p;
}

Result<std::unique_ptr<BufferedFile>> raw_file(const std::filesystem::path& base, std::string_view extension) {
  const std::filesystem::path path = raw_path(base, extension);
  if (const std::filesystem::path parent = path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return kor::fail("{}", ec.message());
  }
  // An existing file of that name is emptied.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return kor::fail("{}: {}", path.string(), os_error());
  return std::make_unique<BufferedFile>(f, path);
}

void convert_row(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool bgra) {
  // Whole pixels as words, so the loop vectorises: blue and red trade places, alpha is set.
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, in + std::size_t{x} * 4, 4);
    if constexpr (std::endian::native == std::endian::little) {
      // Bytes 10 20 30 40 (hex, blue first) load as 0x40302010 and become 0x102030; with alpha set
      // that is 0xff102030, stored as 30 20 10 ff.
      p = bgra ? ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) : p & 0xffffffu;
      p |= 0xff000000u;
      std::memcpy(out + std::size_t{x} * 4, &p, 4);
    } else {
      const std::uint8_t* s = in + std::size_t{x} * 4;
      std::uint8_t* o = out + std::size_t{x} * 4;
      o[0] = bgra ? s[2] : s[0];
      o[1] = s[1];
      o[2] = bgra ? s[0] : s[2];
      o[3] = 255;
    }
  }
}

Result<std::unique_ptr<RawFileSink>> RawFileSink::open(const std::filesystem::path& base) {
  auto frames = raw_file(base, "rgba");
  if (!frames) return std::unexpected(frames.error());
  auto samples = raw_file(base, "f32");
  if (!samples) return std::unexpected(samples.error());
  std::unique_ptr<RawFileSink> sink(new RawFileSink());
  sink->base_ = base;
  sink->frames_path_ = (*frames)->path();
  sink->samples_path_ = (*samples)->path();
  sink->frames_ = std::move(*frames);
  sink->samples_ = std::move(*samples);
  return sink;
}

// The index is ignored: frames are appended as they come, so the caller must push them in order.
Result<void> RawFileSink::push_frame(std::uint64_t, const VideoFrame& frame) {
  if (!frames_) return kor::fail("closed");
  // Row padding is not written, and the last row may lack it: 100x2 pixels at 512 bytes per row
  // need 512 + 400 = 912 bytes.
  const std::size_t row_bytes = std::size_t{frame.width} * 4;
  // A frame whose rows do not fit its own data is refused whole, before anything is written.
  if (frame.bytes_per_row < row_bytes ||
      (frame.height > 0 && frame.data.size() < std::size_t{frame.bytes_per_row} * (frame.height - 1) + row_bytes))
    return kor::fail("frame of {}x{} does not fit its {} bytes", frame.width, frame.height, frame.data.size());
  row_.resize(row_bytes);
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    convert_row(frame.data.data() + std::size_t{y} * frame.bytes_per_row, row_.data(), frame.width, frame.bgra);
    if (auto w = frames_->write(row_); !w) return w;
  }
  return {};
}

Result<void> RawFileSink::push_audio(std::uint64_t, std::span<const float> samples) {
  if (!samples_) return kor::fail("closed");
  bytes_.resize(samples.size() * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(samples[i]);
    // The file is little-endian on every machine.
    if constexpr (std::endian::native == std::endian::big) bits = std::byteswap(bits);
    std::memcpy(bytes_.data() + i * 4, &bits, 4);
  }
  return samples_->write(bytes_);
}

Result<void> RawFileSink::finish() {
  // Finishing again after a success succeeds; after a cancel or a failed close it reports
  // "closed".
  if (!frames_ && !samples_) return finished_ ? Result<void>() : fail("closed");
  // Moved into locals so that both files get closed on every path, even when the first close
  // fails.
  std::unique_ptr<BufferedFile> frames = std::move(frames_), samples = std::move(samples_);
  if (frames)
    if (auto c = frames->close(); !c) return c;
  if (samples)
    if (auto c = samples->close(); !c) return c;
  finished_ = true;
  return {};
}

OutputPoll RawFileSink::output_path() {
  if (!finished_) return std::nullopt;
  return Result<std::filesystem::path>(frames_path_);
}

// The files are closed before removal, since some systems refuse to delete open ones. It also
// works after finish and takes the output path away again.
void RawFileSink::cancel() {
  frames_.reset();
  samples_.reset();
  finished_ = false;
  std::error_code ignored;
  std::filesystem::remove(frames_path_, ignored);
  std::filesystem::remove(samples_path_, ignored);
}

}  // namespace kor::video
