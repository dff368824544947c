#pragma once
// The default audio output device (SDL2): its default configuration and one output stream
// that calls a data callback on the library's audio thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace kor::platform {

enum class SampleFormat : std::uint8_t { F32, F64, I16, U16, I32, Unsupported };
std::string_view format_name(SampleFormat f);

struct OutputConfig {
  std::uint32_t rate = 48000;
  std::uint16_t channels = 2;
  SampleFormat format = SampleFormat::F32;
};

// The default output device's default configuration, or none when there is no output device.
std::optional<OutputConfig> default_output_config();

// Called on the audio thread with the device's buffer: interleaved samples of the stream's format.
using AudioDataCallback = void (*)(void* user, std::uint8_t* buffer, std::size_t bytes);
// Called with a stream error (the device went away); the stream is not rebuilt.
using AudioErrorCallback = void (*)(std::string_view message);

// The event loop's report of a removed output device: the stream on it reports its error.
void output_device_removed(std::uint32_t device);

class OutputStream {
 public:
  // A paused stream of the configuration's format, rate and channel count.
  static Result<OutputStream> build(const OutputConfig& config, AudioDataCallback callback, void* user,
                                    AudioErrorCallback on_error = nullptr);

  OutputStream(OutputStream&& other) noexcept;
  OutputStream& operator=(OutputStream&& other) noexcept;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream();

  Result<void> play();
  Result<void> pause();

 private:
  struct Target {
    AudioDataCallback callback;
    void* user;
    AudioErrorCallback on_error;
  };
  OutputStream() = default;
  void close();
  std::uint32_t device_ = 0;
  std::unique_ptr<Target> target_;  // what SDL calls back into; stable across moves
};

}  // namespace kor::platform
