#pragma once
// Helpers of the audio tests: rendering an engine, measuring the result and, when
// KOR_TEST_WAV_DIR is set, writing it as a WAV file to listen to.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine.h"

namespace kor::audio::test {

inline constexpr std::uint32_t kRate = 48000;

inline std::unique_ptr<Engine> engine() { return std::make_unique<Engine>(kRate); }

inline std::vector<float> render(Engine& e, std::size_t frames) {
  std::vector<float> out(2 * frames);
  for (std::size_t at = 0; at < out.size(); at += 512) {
    e.mix(std::span<float>(out.data() + at, std::min<std::size_t>(512, out.size() - at)));
  }
  return out;
}

inline float peak_of(const std::vector<float>& s) {
  float m = 0.0f;
  for (float v : s) m = std::max(m, std::abs(v));
  return m;
}

inline bool all_finite(const std::vector<float>& s) {
  return std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); });
}

// The first frame with a non-zero sample, or the frame count.
inline std::size_t first_sound(const std::vector<float>& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0.0f) return i / 2;
  }
  return s.size() / 2;
}

inline double rms_of(const std::vector<float>& s) {
  double sum = 0.0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// Writes 16-bit stereo PCM to $KOR_TEST_WAV_DIR/name.wav when the variable is set.
inline void maybe_write_wav(const std::string& name, const std::vector<float>& stereo, std::uint32_t rate) {
  const char* dir = std::getenv("KOR_TEST_WAV_DIR");
  if (dir == nullptr || *dir == '\0') return;
  const std::string path = std::string(dir) + "/" + name + ".wav";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(stereo.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float v : stereo) {
    const float c = std::clamp(std::isfinite(v) ? v : 0.0f, -1.0f, 1.0f);
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(c * 32767.0f)));
  }
  std::fclose(f);
}

}  // namespace kor::audio::test
