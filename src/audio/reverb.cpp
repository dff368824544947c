/*
 * Turns a mono send into a stereo echo and a stereo room tail, one sample per call to process.
 * Four taps read the echo line, and the filtered echoes join the dry send on its way through the
 * diffusers into the feedback network. Preset changes move only taps and gains, so sound already
 * in the lines rings on.
 */
#include "audio/reverb.h"

#include <algorithm>
#include <cmath>

namespace kor::audio {
namespace {

// Truncates to whole samples but never below 1: 0.0047 s at 48000 Hz is 225.6, so 225.
std::size_t samples_of(float seconds, float rate) {
  return std::max<std::size_t>(1, sat_u64(static_cast<double>(seconds * rate)));
}

}  // namespace

Reverb::Reverb(float r)
    : diffusers{Diffuser{DelayLine(samples_of(0.0047f, r))}, Diffuser{DelayLine(samples_of(0.0036f, r))},
                Diffuser{DelayLine(samples_of(0.0127f, r))}},
      lines{DelayLine(samples_of(0.0459f, r)), DelayLine(samples_of(0.0567f, r)),
            DelayLine(samples_of(0.0696f, r)), DelayLine(samples_of(0.0827f, r))},
      echo(samples_of(1.1800001f, r) + 2),
      rate(r) {
  for (std::size_t i = 0; i < 4; ++i) {
    // Loss follows each line's own length, 20 dB per second of delay, so all four fade together,
    // by 60 dB in three seconds before damping.
    feedback[i] = std::pow(10.0f, -static_cast<float>(lines[i].len()) / r);
    damping[i].coef = pole_coef(std::min(0.49f * r, 4200.0f), r);
  }
  for (OnePole& f : echo_filters) f.coef = pole_coef(std::min(0.49f * r, 2400.0f), r);
  // The constructor's far-right and near-right times sit one float step above the preset's.
  set_echoes({0.43f, 0.47000003f, kOpenPreset[2], 1.12f, 1.1800001f, kOpenPreset[5]});
}

void Reverb::set_echoes(const EchoPreset& p) {
  tap1 = samples_of(p[0], rate);
  tap2 = samples_of(p[1], rate);
  near_gain = p[2];
  tap3 = samples_of(p[3], rate);
  tap4 = samples_of(p[4], rate);
  far_gain = p[5];
}

void Reverb::set_tunnel(bool on) {
  set_echoes(on ? kTunnelPreset : kOpenPreset);
  room_input = on ? 0.24f : 0.12f;
  echo_input = 1.0f;
}

void Reverb::set_levels(float room, float echo_value) {
  room_level = std::clamp(room, 0.0f, 2.0f);
  echo_level = std::clamp(echo_value, 0.0f, 2.0f);
}

ReverbOut Reverb::process(float s) {
  echo.current() = s;
  echo.advance();
  const std::size_t n = echo.len();
  const std::size_t pos = echo.pos();
  // pos has already moved past the new sample, so t = 1 reads that sample; adding n first keeps
  // the unsigned subtraction from wrapping.
  auto tap = [&](std::uint64_t t) { return echo.at((pos + n - t % n) % n); };
  float echo_left = echo_filters[0].run(near_gain * tap(tap1) + far_gain * tap(tap3));
  float echo_right = echo_filters[1].run(far_gain * tap(tap4) + near_gain * tap(tap2));
  const float eg = echo_input * echo_level;
  echo_left *= eg;
  echo_right *= eg;

  float x = s + (echo_left + echo_right) * 0.5f;
  for (Diffuser& d : diffusers) {
    const float o = d.line.current();
    const float y = o - d.gain * x;
    d.line.current() = d.gain * y + x;
    d.line.advance();
    x = y;
  }
  const float c1 = lines[0].current(), c2 = lines[1].current(), c3 = lines[2].current(),
              c4 = lines[3].current();
  // The mix keeps energy: 1, 0, 0, 0 becomes four halves whose squares still sum to 1, leaving the
  // loss to feedback and damping.
  const std::array<float, 4> sums{(c1 + c2 + c3 + c4) * 0.5f, (c1 - c2 + c3 - c4) * 0.5f,
                                  (c1 + c2 - c3 - c4) * 0.5f, (c1 - c2 - c3 + c4) * 0.5f};
  for (std::size_t i = 0; i < 4; ++i) {
    lines[i].current() = feedback[i] * damping[i].run(sums[i]) + x;
    lines[i].advance();
  }
  const float w = room_input * room_level;
  return {echo_left, echo_right, (c1 + c3) * w, (c2 + c4) * w};
}

}  // namespace kor::audio
