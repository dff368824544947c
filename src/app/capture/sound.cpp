// The capture's sound: the offline mix of every frame, written as raw little-endian stereo
// floats at 48 kHz from the first captured picture on, so that sound and pictures line up.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "app/capture/capture.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "audio/audio.h"

namespace kor::capture {
namespace {

constexpr double kRate = 48000.0;

struct AudioFile {
  std::mutex mutex;
  std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, &std::fclose};
  double carry = 0.0;
  bool opened = false;         // the first frame's opening was done (or found no pictures to follow)
  std::vector<float> samples;  // storage kept between frames
};

AudioFile& audio_file() {
  static AudioFile a;
  return a;
}

}  // namespace

std::uint64_t sample_frames(double step, double& carry) {
  const double s = step * kRate + carry;
  if (!(s >= 0.0) || !std::isfinite(s)) {
    carry = 0.0;
    return 0;
  }
  const double whole = std::floor(s);
  carry = s - whole;
  return static_cast<std::uint64_t>(whole);
}

Result<void> write_audio(audio::Audio& audio, double step) {
  static const std::optional<std::string> path = env::text("KOR_CAPTURE_AUDIO");
  if (!path) return {};
  AudioFile& a = audio_file();
  std::lock_guard lock(a.mutex);
  // Without pictures there is nothing to line the sound up with: no file is made at all.
  static const bool pictures = env::is_set("KOR_CAPTURE");
  if (!a.file && !std::exchange(a.opened, true)) {
    if (!pictures) {
      log::warn(kTarget, "KOR_CAPTURE_AUDIO: without KOR_CAPTURE no picture is taken, so no sound is written");
    } else {
      a.file.reset(std::fopen(path->c_str(), "wb"));
      if (!a.file) return fail("capture: audio file: {}: {}", *path, std::strerror(errno));
    }
    a.carry = 0.0;
  }
  const std::uint64_t frames = sample_frames(step, a.carry);
  a.samples.assign(frames * 2, 0.0f);
  // Rendered every frame, so that the sound's state follows the game before the first picture.
  audio.render_offline(a.samples);
  if (!a.file || shots().index == 0 || frames == 0) return {};
  if constexpr (std::endian::native != std::endian::little) {
    for (float& f : a.samples) f = std::bit_cast<float>(std::byteswap(std::bit_cast<std::uint32_t>(f)));
  }
  if (std::fwrite(a.samples.data(), sizeof(float), a.samples.size(), a.file.get()) != a.samples.size() ||
      std::fflush(a.file.get()) != 0)
    return fail("capture: audio write: {}: {}", *path, std::strerror(errno));
  return {};
}

}  // namespace kor::capture
