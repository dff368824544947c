// The mixer: beds, machine and voices into a dry mix, the reverb on the voices' send, the pause
// and mute fades, the output compressor, the soft clip and the master level.
#include <algorithm>
#include <cmath>

#include "audio/engine.h"

namespace kor::audio {
// Leaves levels up to 0.7 alone and bends the rest toward 0.97, with matching slope at the join;
// 1.0 becomes about 0.917. NaN fails the comparison and passes through unchanged.
float soft_clip(float v) {
  const float m = std::abs(v);
  if (!(m > 0.7f)) return v;
  return std::copysign(0.7f + 0.27f * std::tanh((m - 0.7f) / 0.27f), v);
}

// Threshold -16 dB, ratio 5 to 1, with a knee 10 dB wide. 0.0891 is -21 dB, where the knee begins.
// For env = 1, x is 16, the reduction 12.8 dB and the gain about 0.229 before makeup.
float compressor_gain(float env, float makeup) {
  float gain = 1.0f;
  if (env > 0.0891f) {
    const float x = 20.0f * std::log10(env) + 16.0f;
    float reduction = 0.0f;
    if (x >= 5.0f) {
      reduction = -0.8f * x;
    } else if (x > -5.0f) {
      reduction = -0.8f * (x + 5.0f) * (x + 5.0f) / 20.0f;
    }
    gain = std::pow(10.0f, reduction / 20.0f);
  }
  return gain * makeup;
}

namespace {

float max_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

}  // namespace

void Engine::mix(std::span<float> out) {
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t c = std::min<std::size_t>(out.size() - at, 128);
    float* o = out.data() + at;
    at += c;
    // Once the pause fade has run out the clock stops as well, so voices and reverb resume where
    // they stood.
    if (paused && pause_level.value < 0.0001f) {
      std::fill_n(o, c, 0.0f);
      continue;
    }
    const std::size_t frames = c / 2;
    std::fill_n(mix_buffer.begin(), 2 * frames, 0.0f);
    std::fill_n(send_buffer.begin(), frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
      const std::array<float, 2> air = wind_and_air();
      const float m = machine();
      mix_buffer[2 * i] += air[0] + m;
      mix_buffer[2 * i + 1] += air[1] + m;
    }
    for (Voice& v : voices) {
      if (v.active) voice::render_window(v, clock, mix_buffer.data(), frames, send_buffer.data(), frames, rate);
    }
    for (std::size_t i = 0; i < frames; ++i) {
      // A NaN or infinity from a voice must not enter the reverb, whose feedback could hold on to
      // it.
      const float s = finite(send_buffer[i]) ? send_buffer[i] : 0.0f;
      const ReverbOut r = reverb.process(s);
      const float dry_l = finite(mix_buffer[2 * i]) ? mix_buffer[2 * i] : 0.0f;
      const float dry_r = finite(mix_buffer[2 * i + 1]) ? mix_buffer[2 * i + 1] : 0.0f;
      mute_level.step();
      pause_level.step();
      const float g = pause_level.value * mute_level.value;
      float L = (r.echo_left + r.room_left + dry_l) * g;
      float R = (r.echo_right + r.room_right + dry_r) * g;
      const float dl = dc_left.run(L), dr = dc_right.run(R);
      // One envelope follows the louder side and steers both channels, which keeps the stereo
      // image still. The dc parts are taken out for this detector only; L and R keep them.
      const float p = max_ignoring_nan(std::abs(L - dl), std::abs(R - dr));
      comp_env += (p - comp_env) * (p > comp_env ? comp_attack : comp_release);
      const float gain = compressor_gain(comp_env, comp_makeup);
      L = soft_clip(L * gain);
      R = soft_clip(R * gain);
      master_level.step();
      o[2 * i] = L * master_level.value;
      o[2 * i + 1] = R * master_level.value;
    }
    clock += frames;
  }
}

}  // namespace kor::audio
