#pragma once
// Device output: the data callback's state and the conversion of the engine's stereo float
// frames to the device's channel count and sample type.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/channel.h"
#include "audio/engine.h"
#include "platform/audio_output.h"

namespace kor::audio {

std::int16_t to_i16(float x);
std::uint16_t to_u16(float x);
std::int32_t to_i32(float x);

// Writes frames stereo frames of src as the device's layout: mono takes (L + R) / 2, further
// channels beyond the second the format's silence.
void write_frames(platform::SampleFormat format, std::uint16_t channels, const float* src, std::size_t frames,
                  std::uint8_t* out);
std::size_t sample_bytes(platform::SampleFormat format);

struct DeviceCallback {
  std::unique_ptr<Engine> engine;
  CommandChannel* channel;
  std::uint16_t channels;
  platform::SampleFormat format;
  std::array<float, 512> scratch{};

  // Applies every waiting command, then fills the buffer in pieces of at most 256 frames.
  void fill(std::uint8_t* buffer, std::size_t bytes);
  static void call(void* self, std::uint8_t* buffer, std::size_t bytes) {
    static_cast<DeviceCallback*>(self)->fill(buffer, bytes);
  }
};

}  // namespace kor::audio
