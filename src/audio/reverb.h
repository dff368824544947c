#pragma once
// The engine's reverb: an echo line with four taps, three series all-pass diffusers and a
// four-line feedback delay network, fed by the mono send of the voices.
#include <array>
#include <cstdint>

#include "audio/signal.h"

namespace kor::audio {

// Six numbers: near left s, near right s, near gain, far left s, far right s, far gain.
using EchoPreset = std::array<float, 6>;
inline constexpr EchoPreset kOpenPreset{0.43f, 0.47f, 0.12f, 1.12f, 1.18f, 0.07f};
inline constexpr EchoPreset kTownPreset{0.058f, 0.071f, 0.22f, 0.117f, 0.139f, 0.12f};
inline constexpr EchoPreset kTunnelPreset{0.034f, 0.043f, 0.38f, 0.079f, 0.094f, 0.26f};

struct ReverbOut {
  float echo_left, echo_right, room_left, room_right;
};

struct Diffuser {
  DelayLine line;
  float gain = 0.62f;
};

struct Reverb {
  std::array<Diffuser, 3> diffusers;
  std::array<DelayLine, 4> lines;
  DelayLine echo;
  std::array<float, 4> feedback{};
  std::array<OnePole, 4> damping{};
  std::uint64_t tap1 = 1, tap2 = 1;
  float near_gain = 0.0f;
  std::uint64_t tap3 = 1, tap4 = 1;
  float far_gain = 0.0f;
  std::array<OnePole, 2> echo_filters{};
  float echo_input = 1.0f;
  float room_level = 1.0f;
  float echo_level = 1.0f;
  float rate = 48000.0f;
  float room_input = 0.12f;

  explicit Reverb(float rate);
  void set_echoes(const EchoPreset& p);
  void set_town(bool on) { set_echoes(on ? kTownPreset : kOpenPreset); }
  void set_tunnel(bool on);
  void set_levels(float room, float echo);
  ReverbOut process(float s);
};

}  // namespace kor::audio
