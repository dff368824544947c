#pragma once
// Voices and layers: one sounding effect of the pool is a Voice of up to 40 Layers, each a small
// synthesiser (one source, an optional resonant filter following the layer's frequency, tremolo,
// flutter, an exponential attack-decay envelope, a pitch sweep and soft saturation). The
// builder operations fill a voice; render_window mixes it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/grain_table.h"
#include "audio/signal.h"

namespace kor::audio {

enum class SourceKind : std::uint8_t { Tone = 0, Noise = 1, Brown = 2, Clicks = 3, Resonator = 4, Grain = 5 };
enum class Shape : std::uint8_t { Sine = 0, Saw = 1, Square = 2 };
inline constexpr std::uint8_t kLowPass = 0, kHighPass = 1, kBandPass = 2, kNoFilter = 255;

struct Source {
  SourceKind kind = SourceKind::Tone;
  Shape shape = Shape::Sine;
  std::uint8_t looped = 0;  // Grain
  float level = 0.0f, input = 0.0f, leak = 0.0f;  // Brown
  float density = 0.0f;                           // Clicks
  float y1 = 0.0f, y2 = 0.0f, coef = 0.0f;        // Resonator
  float position = 0.0f, step = 0.0f;             // Grain
  const std::int16_t* samples = nullptr;          // Grain: a view of the grain store
  std::uint64_t count = 0;
};

struct Layer {
  std::uint32_t flutter = 0;
  float flutter_depth = 0.0f;
  float flutter_level = 1.0f;
  float flutter_target = 1.0f;
  float flutter_smooth = 0.0f;
  std::uint32_t flutter_period = 1;
  std::uint8_t filter = kNoFilter;
  float filter_q = 0.0f;
  Source source;
  float ic1 = 0.0f, ic2 = 0.0f;
  float k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  std::uint32_t start = 0;
  std::uint32_t len = 2;
  std::uint32_t attack = 1;
  std::uint32_t pos = 0;
  float freq = 1000.0f;
  float freq_ratio = 1.0f;
  float env = 1e-4f;
  float attack_ratio = 1.0f;
  float decay_ratio = 1.0f;
  float phase = 0.0f;
  float tremolo_phase = 0.0f;
  float tremolo_rate = 0.0f;
  float peak = 0.0f;
  float drive = 0.0f;
  float drive_gain = 0.0f;
  std::uint32_t seed = 1;
};

inline constexpr std::size_t kMaxLayers = 40;

struct Voice {
  std::array<Layer, kMaxLayers> layers{};
  std::uint64_t layer_count = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  float lp1 = 0.0f, lp1_coef = 0.0f;
  float lp2 = 0.0f, lp2_coef = 0.0f;
  float peak = 0.0f;
  float gain_left = 0.0f, gain_right = 0.0f;
  float send = 0.0f;
  bool active = false;
};

struct Vec3f {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct VoiceBuilder {
  Voice& voice;
  std::uint32_t rng;
  float rate;
  float speed;
  Vec3f listener;
  float map_level;
  bool open_ground;
  bool grains_ready;
  std::optional<std::size_t> last{};

  float r() { return unit(rng); }  // a recipe's r: one fresh draw
};

namespace voice {

Layer template_layer();
void add_layer(VoiceBuilder& b, const Layer& tmpl, float delay, float duration, float f_start, float f_end, float gain,
               float attack);
void tone(VoiceBuilder& b, float delay, Shape shape, float f_start, float f_end, float duration, float gain);
void noise(VoiceBuilder& b, float delay, float duration, std::uint8_t filter, float f_start, float f_end, float q,
           float gain, bool brown);
void clicks(VoiceBuilder& b, float delay, float duration, std::uint8_t filter, float f_start, float f_end, float q,
            float per_second, float gain);
void pulsed_noise(VoiceBuilder& b, float delay, float duration, float centre, float q, float pulse_rate, float gain);
void resonator(VoiceBuilder& b, float delay, float freq, float duration, float gain);
void grain(VoiceBuilder& b, float delay, const Grain& g, float pitch, float duration, float gain);
void grain_once(VoiceBuilder& b, float delay, const Grain& g, float pitch, float gain);
void grain_upto(VoiceBuilder& b, float delay, const Grain& g, float pitch, float longest, float gain);
std::optional<Grain> pick_grain(VoiceBuilder& b, std::uint8_t kind);
std::optional<Grain> pick_grain_of(VoiceBuilder& b, std::uint8_t kind, std::span<const std::uint64_t> ordinals);
void decay_to(VoiceBuilder& b, float level);
void drive(VoiceBuilder& b, float amount);
void set_attack(VoiceBuilder& b, float seconds);
void flutter(VoiceBuilder& b, float depth, float rate_hz);
// Gives the last layer a filter (q in dB, or the Q itself for band-pass) and a new sweep.
void set_filter(VoiceBuilder& b, std::uint8_t filter, float f_start, float f_end, float q);

void render_window(Voice& v, std::uint64_t clock, float* stereo, std::size_t frames, float* send,
                   std::size_t send_len, float rate);
void render_block(Layer& layer, float* out, std::size_t n, float rate);

}  // namespace voice
}  // namespace kor::audio
