#pragma once
// The radio line: the co-pilot's clips played as over a field radio, with a squelch chirp,
// gaps between clips, band-limiting, compression, hiss and the player's damage on the channel.
// Owned by the engine and run on its thread; allocates only when built.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/command.h"
#include "audio/signal.h"

namespace kor::audio {

struct Radio {
  enum class State : std::uint8_t { Idle = 0, Squelch = 1, Playing = 2, Gap = 3, Tail = 4 };

  explicit Radio(float rate);

  void say(const cmd::Say& s);
  void hush();
  void set_damage(float level);
  void hit(float amount);
  void start(const cmd::Say& s);
  bool sounding() const { return state != State::Idle; }

  bool queued = false;
  cmd::Say next{};
  std::vector<float> echo;
  std::size_t echo_index = 0;
  State state = State::Idle;
  std::uint8_t clip = 0;
  float timer = 0.0f;
  double position = 0.0;
  std::array<std::span<const std::int16_t>, 8> clip_samples{};
  cmd::Say current{};
  std::array<Svf, 5> voice_filters{};
  std::array<Svf, 2> hiss_filters{};
  std::array<Svf, 5> damage_filters{};
  std::array<Svf, 2> click_filters{};
  Svf burst_filter;
  float rate;
  float pack_rate = 16000.0f;
  float time = 0.0f;
  float fade = 1.0f;
  float presence = 0.25892544f;
  float env = 0.0f;
  float attack = 0.0f, release = 0.0f;
  std::array<float, 7> pink{};
  std::uint32_t noise_rng = 0x12D579B5u;
  float hiss_level = 0.0f;
  float duck = 1.0f, duck_target = 1.0f, duck_coef = 0.0f;
  float damage = 0.0f, damage_level = 0.0f, damage_coef = 0.0f;
  float power = 0.0f;
  float held = 0.0f, hold_phase = 0.0f;
  float phase = 0.0f;
  float gain = 1.0f, gain_coef = 0.0f;
  float hit_amount = 0.0f, hit_level = 0.0f;
  bool interrupt = false;

  float next_fraction();  // one xorshift step, as a fraction in [0, 1)
  void retune(float p);
};

namespace radio {
// One output sample of the radio line.
float process(Radio& r);
}  // namespace radio

}  // namespace kor::audio
