#pragma once
// Engine: the whole state of the sound engine, owned by the one thread that mixes. Commands
// change it through apply; mix advances its time.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/command.h"
#include "audio/grains.h"
#include "audio/reverb.h"
#include "audio/signal.h"
#include "audio/voice.h"

namespace kor::audio {

inline constexpr std::size_t kVoices = 96;

// The output stage: a threshold of -16 dB, 5 : 1, a 10 dB soft knee, then the make-up gain;
// the soft clip never exceeds 0.97.
float compressor_gain(float env, float makeup);
float soft_clip(float v);

// A grain played once in one of the engine's four slots (turn and pose sounds).
struct OneShot {
  GrainPlayer player;
  float gain = 0.0f;
  float fade = 0.0f;
  float fade_step = 0.0f;
};

// The player's turning motor with its turn detector and thump.
struct Motor {
  Svf body_filter;
  Svf hiss_filter;
  OnePole click_noise;
  std::uint8_t edge = 2;  // 0 turn ended, 1 turn started, 2 none
  float edge_level = 0.0f;
  std::uint32_t rng = 0x0c943349u;
  Smoothed level;
  float pitch = 1.0f;
  float phase = 0.0f;
  float partial_phase = 0.0f;
  float pulse_phase = 0.0f;
  Smoothed wobble;
  Brown brown;
  struct Thump {
    float amp = 0.0f, decay = 0.0f, freq = 80.0f, phase = 0.0f;
  } thump;
  std::uint32_t still_count = 25;
  float peak = 0.0f;
  std::uint32_t cooldown = 0;
  std::uint32_t clock = 0;
  float rate = 48000.0f;
  bool turning = false;
  bool rested = false;

  explicit Motor(float rate);
  void turn(float t, float pitch);
  float step();  // hum and thump of one frame
};

// The charge synthesis of the player's machine.
struct Charge {
  float saw_a = 0.0f, saw_b = 0.31f, tone_phase = 0.0f, lfo_phase = 0.0f;
  Svf body_filter{0, 0, 1.0f, 0, 0, 0};
  Svf noise_filter{0, 0, 1.0f, 0, 0, 0};
  float charge_level = 0.0f;  // the target set by Charge
  float value = 0.0f;
  float rate = 48000.0f;
  float rise_coef = 0.0f, fall_coef = 0.0f;
  std::uint32_t rng = 0x5c8cce7du;
  std::uint32_t clock = 0;

  static Charge make(float rate);
  float step(float pitch);
};

// Two read heads over one loop (or four for the rumble).
struct Bed {
  std::vector<GrainPlayer> heads;
};

class Engine {
 public:
  explicit Engine(std::uint32_t rate);

  void apply(const Command& c);
  void start_voice(const Play& p);
  // Interleaved stereo, an even number of floats.
  void mix(std::span<float> out);

  void apply_motion(float gust, float speed, float turn);
  void apply_pose(float p0, float p1, float p2, float p3);

  // One frame of the wind and air beds: left, right.
  std::array<float, 2> wind_and_air();
  // One frame of the player's machine: motor, one-shots, rumble and charge.
  float machine();

  std::array<Voice, kVoices> voices{};
  Reverb reverb;
  std::array<std::optional<OneShot>, 4> one_shots{};
  Motor motor;
  std::array<Svf, 2> wind_filters{};
  std::array<Svf, 4> bed_filters{};  // first stage left, right; second stage left, right
  std::optional<Bed> bed_a, bed_b, bed_c;
  std::array<Svf, 2> bed_a_filters{};
  std::optional<Bed> bed_d;
  Svf bed_d_filter;
  std::array<Brown, 2> wind_noise{};
  Svf rumble_filter;
  float gust_wait = 6.0f, gust_clock = 0.0f, gust_rise = 0.0f, gust_fall = 0.0f, gust_peak = 0.0f, gust_env = 0.0f;
  std::uint32_t grain_rng = 0x3211cb7du;
  struct {
    float value = 0.0f, target = 0.0f;
  } speed_level;
  std::uint32_t pose_age = 0, pose_cooldown = 0;
  float pitch = 1.0f;
  float rumble_phase = 0.0f;
  Smoothed wind_bed, gust_bed, rumble_level, rumble_hz, wind, wander, bed_flutter;
  std::uint32_t bed_clock = 0;
  float weather_wind = 0.0f, weather_front = 0.0f;
  Charge charge;
  std::array<float, 4> pose{};
  bool pose_known = false;
  bool beds_on = true;
  std::uint64_t clock = 0;
  OnePole dc_left, dc_right;
  float comp_env = 0.0f;
  float comp_attack = 0.0f, comp_release = 0.0f;
  float comp_makeup = 1.1220185f;
  std::array<float, 128> mix_buffer{};
  std::array<float, 64> send_buffer{};
  float rate;
  std::uint32_t rng = 0x597ab13du;
  struct {
    Vec3f position{};
    Vec3f right{1.0f, 0.0f, 0.0f};
    float time_scale = 0.82f;
  } listener;
  Smoothed pause_level, mute_level, master_level;
  float map_level = 1.0f;
  bool muted = false, paused = false, open_ground = false, town = false, tunnel = false;
  bool grains_ready = true;

 private:
  void start_one_shot(const Grain& g, float step, float gain);
};

}  // namespace kor::audio
