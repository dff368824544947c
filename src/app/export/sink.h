#pragma once
// Where an exported video goes: the sink interface the export driver feeds, frame by frame and
// block by block of sound, and the only sink this platform has, two headerless raw files beside
// the base path (".rgba" frames, ".f32" samples) that an outside tool turns into a video.
// The raw sink's operations are RawFileSink's slots: raw_sink_ready is `ready`, raw_sink_push_frame
// `push_frame`, raw_sink_push_audio `push_audio`, raw_sink_error `error`, raw_sink_finish `finish`,
// raw_sink_output `output_path` and raw_sink_cancel `cancel`; the export driver calls them through
// VideoSink.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace kor::video {

// One frame's pixels: `height` rows top to bottom, each `bytes_per_row` long, of which the first
// `width` x 4 bytes are pixels in BGRA order when `bgra` is set, else RGBA.
struct VideoFrame {
  std::span<const std::uint8_t> data;
  std::uint32_t bytes_per_row = 0;
  std::uint32_t width = 0, height = 0;
  bool bgra = false;
};

// The sink's finished output: none while pending, else the file's path or an error text.
using OutputPoll = std::optional<Result<std::filesystem::path>>;

class VideoSink {
 public:
  virtual ~VideoSink() = default;
  // Whether another frame is accepted now (back-pressure).
  virtual bool ready() = 0;
  virtual Result<void> push_frame(std::uint64_t index, const VideoFrame& frame) = 0;
  // Interleaved stereo; `position` counts the samples per channel handed over before.
  virtual Result<void> push_audio(std::uint64_t position, std::span<const float> samples) = 0;
  // A failure in the background since the last call.
  virtual std::optional<std::string> error() = 0;
  // No more input follows.
  virtual Result<void> finish() = 0;
  virtual OutputPoll output_path() = 0;
  // Gives up and removes any output.
  virtual void cancel() = 0;
};

// A file written through an 8,192-byte buffer; closed when dropped.
class BufferedFile {
 public:
  BufferedFile(std::FILE* file, std::filesystem::path path);
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  Result<void> write(std::span<const std::uint8_t> bytes);
  // Flushes and closes, reporting the first failure.
  Result<void> close();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::FILE* file_;
  std::filesystem::path path_;
  std::vector<char> buffer_;
};

// The base path with its extension replaced by `extension` ("rgba", "f32").
std::filesystem::path raw_path(const std::filesystem::path& base, std::string_view extension);
// Opens (creating its folders, truncating the file) the file of that extension beside `base`.
Result<std::unique_ptr<BufferedFile>> raw_file(const std::filesystem::path& base, std::string_view extension);

// Tightly packed RGBA with alpha 255 from one source row of `width` pixels.
void convert_row(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool bgra);

class RawFileSink final : public VideoSink {
 public:
  // Opens the frames file, then the samples file; the error of the first that fails.
  static Result<std::unique_ptr<RawFileSink>> open(const std::filesystem::path& base);

  bool ready() override { return true; }
  Result<void> push_frame(std::uint64_t index, const VideoFrame& frame) override;
  Result<void> push_audio(std::uint64_t position, std::span<const float> samples) override;
  std::optional<std::string> error() override { return std::nullopt; }
  Result<void> finish() override;
  OutputPoll output_path() override;
  void cancel() override;

  const std::filesystem::path& frames_path() const { return frames_path_; }
  const std::filesystem::path& samples_path() const { return samples_path_; }

 private:
  RawFileSink() = default;
  std::filesystem::path base_, frames_path_, samples_path_;
  std::unique_ptr<BufferedFile> frames_, samples_;
  bool finished_ = false;
  std::vector<std::uint8_t> row_;    // one converted row, reused
  std::vector<std::uint8_t> bytes_;  // one block of samples as bytes, reused
};

}  // namespace kor::video
