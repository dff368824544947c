/*
 * Turns the engine's stereo float frames into the bytes a device asks for. On each callback fill
 * first applies the waiting commands, then mixes up to 256 frames at a time into scratch and hands
 * them to write_frames, which picks a converter by sample format. write_as then lays out the
 * channels for that format. Commands therefore take effect between buffers, never inside one.
 */
#include "audio/output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kor::audio {

using platform::SampleFormat;

// Scaling by 32768 makes 1.0 land one past the top, so the clamp brings it to 32767; -1.0 reaches
// -32768 exactly. The cast drops the fraction toward zero.
std::int16_t to_i16(float x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int16_t>(std::clamp(x * 32768.0f, -32768.0f, 32767.0f));
}

std::uint16_t to_u16(float x) { return static_cast<std::uint16_t>(static_cast<std::int32_t>(to_i16(x)) + 32768); }

// The limits are tested before the cast, because 2147483648 fits a float but not an int32, and
// converting it would be undefined.
std::int32_t to_i32(float x) {
  if (std::isnan(x)) return 0;
  const float v = x * 2147483648.0f;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

std::size_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::F64: return 8;
    case SampleFormat::I16:
    case SampleFormat::U16: return 2;
    default: return 4;
  }
}

namespace {

template <class T>
void store(std::uint8_t* out, std::size_t index, T v) {
  // memcpy lets out have any alignment.
  std::memcpy(out + index * sizeof(T), &v, sizeof(T));
}

template <class T, class Convert>
void write_as(std::uint16_t channels, const float* src, std::size_t frames, std::uint8_t* out, Convert convert,
              T silence) {
  for (std::size_t f = 0; f < frames; ++f) {
    const float l = src[2 * f], r = src[2 * f + 1];
    const std::size_t base = f * channels;
    if (channels == 1) {
      store<T>(out, base, convert((l + r) * 0.5f));
      continue;
    }
    store<T>(out, base, convert(l));
    store<T>(out, base + 1, convert(r));
    for (std::size_t c = 2; c < channels; ++c) store<T>(out, base + c, silence);
  }
}

}  // namespace

void write_frames(SampleFormat format, std::uint16_t channels, const float* src, std::size_t frames,
                  std::uint8_t* out) {
  switch (format) {
    case SampleFormat::F64:
      return write_as<double>(channels, src, frames, out, [](float x) { return static_cast<double>(x); }, 0.0);
    case SampleFormat::I16: return write_as<std::int16_t>(channels, src, frames, out, to_i16, 0);
    case SampleFormat::U16: return write_as<std::uint16_t>(channels, src, frames, out, to_u16, 32768);
    case SampleFormat::I32: return write_as<std::int32_t>(channels, src, frames, out, to_i32, 0);
    default: return write_as<float>(channels, src, frames, out, [](float x) { return x; }, 0.0f);
  }
}

void DeviceCallback::fill(std::uint8_t* buffer, std::size_t bytes) {
  while (std::optional<Command> c = channel->try_receive()) engine->apply(*c);
  const std::size_t size = sample_bytes(format);
  std::size_t remaining = bytes / size;
  std::uint8_t* out = buffer;
  while (remaining >= channels) {
    // 256 frames of stereo fill the 512 floats of scratch whatever the device's channel count is.
    const std::size_t m = std::min<std::size_t>(256 * channels, remaining);
    const std::size_t frames = m / channels;
    engine->mix(std::span<float>(scratch.data(), 2 * frames));
    write_frames(format, channels, scratch.data(), frames, out);
    out += frames * channels * size;
    remaining -= frames * channels;
  }
}

}  // namespace kor::audio
