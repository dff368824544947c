#include "audio/voice.h"

#include <algorithm>
#include <cmath>

#include "audio/grains.h"
#include "base/error.h"

namespace kor::audio::voice {
namespace {

float max_ignoring_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

Layer* last_layer(VoiceBuilder& b) { return b.last ? &b.voice.layers[*b.last] : nullptr; }

float q_of(std::uint8_t filter, float q) { return filter == kBandPass ? q : std::pow(10.0f, q / 20.0f); }

}  // namespace

Layer template_layer() { return Layer{}; }

void add_layer(VoiceBuilder& b, const Layer& tmpl, float delay, float duration, float f_start, float f_end, float gain,
               float attack) {
  b.last.reset();
  if (!(finite(delay) && finite(duration) && finite(f_start) && finite(f_end) && finite(gain) && finite(attack))) return;
  if (!(f_start > 0.0f && f_end > 0.0f && duration > 0.0f && gain >= 0.0002f)) return;
  Voice& v = b.voice;
  if (v.layer_count >= kMaxLayers) return;
  Layer l = tmpl;
  l.start = sat_u32(std::max(delay, 0.0f) * b.rate);
  const std::uint32_t n = sat_u32(duration * b.rate);
  const std::uint32_t a = sat_u32(attack * b.rate);
  l.len = n < 3 ? 2 : n;
  l.attack = a == 0 ? 1 : std::min(a, l.len - 1);
  l.pos = 0;
  l.freq = f_start;
  l.freq_ratio = std::pow(f_end / f_start, 1.0f / static_cast<float>(l.len));
  l.env = 1e-4f;
  l.attack_ratio = std::pow(gain / 1e-4f, 1.0f / static_cast<float>(l.attack));
  l.decay_ratio = std::pow(1e-4f / gain, 1.0f / static_cast<float>(l.len - l.attack));
  l.peak = gain;
  l.seed = (xorshift(b.rng) * 0x9e3779b9u) | 1u;
  const std::size_t index = static_cast<std::size_t>(v.layer_count);
  v.layers[index] = l;
  b.last = index;
  v.layer_count += 1;
  const std::uint64_t reach = v.start + l.start + l.len + sat_u64(static_cast<double>(b.rate * 0.02f));
  v.end = std::max(v.end, reach);
  v.peak = max_ignoring_nan(v.peak, gain * max_ignoring_nan(v.gain_left, v.gain_right));
}

void tone(VoiceBuilder& b, float delay, Shape shape, float f_start, float f_end, float duration, float gain) {
  Layer l;
  l.source.kind = SourceKind::Tone;
  l.source.shape = shape;
  l.phase = unit(b.rng);
  add_layer(b, l, delay, duration, f_start, std::max(f_end, 10.0f), gain, 0.006f);
}

void noise(VoiceBuilder& b, float delay, float duration, std::uint8_t filter, float f_start, float f_end, float q,
           float gain, bool brown) {
  Layer l;
  if (brown) {
    const float t = (0.8f + 0.4f * unit(b.rng)) * 0.02f * 48000.0f / b.rate;
    l.source.kind = SourceKind::Brown;
    l.source.level = 0.0f;
    l.source.input = t;
    l.source.leak = 1.0f / (t + 1.0f);
  } else {
    l.source.kind = SourceKind::Noise;
  }
  l.filter = filter;
  l.filter_q = q_of(filter, q);
  add_layer(b, l, delay, duration, f_start, std::max(f_end, 20.0f), gain, 0.004f);
}

void clicks(VoiceBuilder& b, float delay, float duration, std::uint8_t filter, float f_start, float f_end, float q,
            float per_second, float gain) {
  Layer l;
  l.source.kind = SourceKind::Clicks;
  l.source.density = std::min(per_second / b.rate, 1.0f);
  l.filter = filter;
  l.filter_q = q_of(filter, q);
  add_layer(b, l, delay, duration, f_start, std::max(f_end, 20.0f), gain, 0.002f);
}

void pulsed_noise(VoiceBuilder& b, float delay, float duration, float centre, float q, float pulse_rate, float gain) {
  Layer l;
  l.source.kind = SourceKind::Noise;
  l.filter = kBandPass;
  l.filter_q = q;
  l.tremolo_phase = unit(b.rng);
  l.tremolo_rate = pulse_rate / b.rate;
  add_layer(b, l, delay, duration, centre, centre, gain, 0.05f);
}

void resonator(VoiceBuilder& b, float delay, float freq, float duration, float gain) {
  const float w = kTwoPi * std::min(freq, 0.45f * b.rate) / b.rate;
  const float phi = kTwoPi * unit(b.rng);
  Layer l;
  l.source.kind = SourceKind::Resonator;
  l.source.y1 = std::sin(phi);
  l.source.y2 = std::sin(phi - w);
  l.source.coef = 2.0f * std::cos(w);
  add_layer(b, l, delay, duration, freq, freq, gain, 0.0004f);
}

namespace {
Layer grain_layer(const Grain& g) {
  const std::span<const std::int16_t> s = grains::slice(g);
  Layer l;
  l.source.kind = SourceKind::Grain;
  l.source.samples = s.data();
  l.source.count = s.size();
  return l;
}
}  // namespace

void grain(VoiceBuilder& b, float delay, const Grain& g, float pitch, float duration, float gain) {
  Layer l = grain_layer(g);
  l.source.looped = g.looped;
  l.source.position = g.looped != 0 ? unit(b.rng) * static_cast<float>(l.source.count - 2) : 0.0f;
  l.source.step = b.speed * pitch * g.rate / b.rate;
  add_layer(b, l, delay, duration, 1000.0f, 1000.0f, gain, 0.004f);
}

void grain_once(VoiceBuilder& b, float delay, const Grain& g, float pitch, float gain) {
  Layer l = grain_layer(g);
  l.source.step = g.rate / b.rate * pitch * b.speed;
  const float natural = static_cast<float>(l.source.count) / g.rate / (pitch * b.speed);
  add_layer(b, l, delay, natural, 1000.0f, 1000.0f, gain, 0.0002f);
  if (Layer* added = last_layer(b)) {
    added->decay_ratio = std::pow(2.0f, -1.0f / static_cast<float>(added->len - added->attack));
  }
}

void grain_upto(VoiceBuilder& b, float delay, const Grain& g, float pitch, float longest, float gain) {
  Layer l = grain_layer(g);
  l.source.step = g.rate / b.rate * pitch * b.speed;
  const float natural = static_cast<float>(l.source.count) / g.rate / (pitch * b.speed);
  const float duration = std::isnan(natural) ? longest : std::min(longest, natural);
  add_layer(b, l, delay, duration, 1000.0f, 1000.0f, gain, 0.0002f);
}

std::optional<Grain> pick_grain(VoiceBuilder& b, std::uint8_t kind) {
  if (!b.grains_ready) return std::nullopt;
  const std::size_t count = grains::count_of(kind);
  if (count == 0) return std::nullopt;
  return grains::pick(kind, xorshift(b.rng) % count);
}

std::optional<Grain> pick_grain_of(VoiceBuilder& b, std::uint8_t kind, std::span<const std::uint64_t> ordinals) {
  if (!b.grains_ready) return std::nullopt;
  const std::size_t count = grains::count_of(kind);
  std::array<std::uint64_t, 16> kept{};
  std::size_t n = 0;
  for (std::uint64_t o : ordinals) {
    if (o < count && n < kept.size()) kept[n++] = o;
  }
  if (n == 0) return pick_grain(b, kind);
  return grains::pick(kind, kept[xorshift(b.rng) % n]);
}

void decay_to(VoiceBuilder& b, float level) {
  if (Layer* l = last_layer(b)) {
    l->decay_ratio = std::pow(std::max(level, 1e-4f), 1.0f / static_cast<float>(l->len - l->attack));
  }
}

void drive(VoiceBuilder& b, float amount) {
  if (Layer* l = last_layer(b)) {
    l->drive = amount / l->peak;
    const float x = std::clamp(amount, -3.0f, 3.0f);
    const float t = x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
    l->drive_gain = l->peak / t;
  }
}

void set_attack(VoiceBuilder& b, float seconds) {
  if (Layer* l = last_layer(b)) {
    l->attack = std::clamp(sat_u32(seconds * b.rate), 1u, l->len - 1);
    l->attack_ratio = std::pow(l->peak / 1e-4f, 1.0f / static_cast<float>(l->attack));
    l->decay_ratio = std::pow(1e-4f / l->peak, 1.0f / static_cast<float>(l->len - l->attack));
  }
}

void flutter(VoiceBuilder& b, float depth, float rate_hz) {
  if (Layer* l = last_layer(b)) {
    const std::uint32_t period = std::max(1u, sat_u32(b.rate / std::max(rate_hz, 0.1f)));
    l->flutter = 1;
    l->flutter_depth = depth;
    l->flutter_level = 1.0f;
    l->flutter_target = 1.0f;
    l->flutter_smooth = 1.0f - std::exp(-3.0f / static_cast<float>(period));
    l->flutter_period = period;
  }
}

void set_filter(VoiceBuilder& b, std::uint8_t filter, float f_start, float f_end, float q) {
  if (Layer* l = last_layer(b)) {
    l->filter = filter;
    l->filter_q = q_of(filter, q);
    l->freq = f_start;
    l->freq_ratio = std::pow(std::max(f_end, 20.0f) / f_start, 1.0f / static_cast<float>(l->len));
  }
}

namespace {

template <SourceKind K>
[[gnu::always_inline]] inline float source_value(Layer& l, float rate) {
  Source& s = l.source;
  if constexpr (K == SourceKind::Tone) {
    const float dt = l.freq / rate;
    const float p = l.phase;
    float v;
    if (s.shape == Shape::Sine) {
      v = std::sin(kTwoPi * p);
    } else if (s.shape == Shape::Saw) {
      v = 2.0f * p - 1.0f - poly_blep(p, dt);
    } else {
      const float p2 = p < 0.5f ? p + 0.5f : p - 0.5f;
      v = (p < 0.5f ? 1.0f : -1.0f) + poly_blep(p, dt) - poly_blep(p2, dt);
    }
    float next = p + dt;
    if (next >= 1.0f) next -= 1.0f;
    l.phase = next;
    return v;
  } else if constexpr (K == SourceKind::Noise) {
    return bipolar(l.seed);
  } else if constexpr (K == SourceKind::Brown) {
    s.level = (s.level + bipolar(l.seed) * s.input) * s.leak;
    return s.level * 3.5f;
  } else if constexpr (K == SourceKind::Clicks) {
    if (s.density > unit(l.seed)) {
      const float b = bipolar(l.seed);
      return 4.0f * b * std::abs(b);
    }
    return 0.0f;
  } else if constexpr (K == SourceKind::Resonator) {
    const float y = s.coef * s.y1 - s.y2;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
  } else {
    // Grains are far shorter than 2^31 samples, so a 32-bit index is exact (and cheap).
    const float p = s.position > 0.0f ? s.position : 0.0f;
    const std::uint64_t i = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::min(p, 2.0e9f)));
    float v = 0.0f;
    if (i + 1 < s.count) {
      const float a = static_cast<float>(s.samples[i]) * (1.0f / 32768.0f);
      const float c = static_cast<float>(s.samples[i + 1]) * (1.0f / 32768.0f);
      v = a + (s.position - static_cast<float>(i)) * (c - a);
    }
    s.position += s.step;
    if (s.looped == 1 && s.position >= static_cast<float>(s.count - 1)) s.position -= static_cast<float>(s.count - 1);
    return v;
  }
}

// One sample of a layer: source, filter, tremolo, flutter, envelope, saturation, then the
// sweeps advance. Layers without tremolo, flutter and drive (Mods false) skip those steps.
template <SourceKind K, std::uint8_t Filter, bool Mods>
[[gnu::always_inline]] inline float layer_sample(Layer& l, float rate, float top, float env_ratio,
                                                 std::uint32_t& flutter_in) {
  float v = source_value<K>(l, rate);
  if constexpr (Filter != kNoFilter) {
    if (l.pos % 16 == 0) {
      const float c = std::clamp(l.freq, 10.0f, top);
      const float g = std::tan(kPi * c / rate);
      l.k = 1.0f / std::max(l.filter_q, 0.05f);
      l.a1 = 1.0f / (1.0f + g * (g + l.k));
      l.a2 = g * l.a1;
      l.a3 = g * l.a2;
    }
    const float d = v - l.ic2;
    const float band = l.a1 * l.ic1 + l.a2 * d;
    const float low = l.ic2 + l.a2 * l.ic1 + l.a3 * d;
    l.ic1 = 2.0f * band - l.ic1;
    l.ic2 = 2.0f * low - l.ic2;
    if constexpr (Filter == kLowPass) {
      v = low;
    } else if constexpr (Filter == kBandPass) {
      v = l.k * band;
    } else {
      v = v - l.k * band - low;
    }
  }
  if constexpr (Mods) {
    if (l.tremolo_rate > 0.0f) {
      const float s = std::max(std::sin(kTwoPi * l.tremolo_phase), 0.0f);
      v *= s * s * 2.309f;
      l.tremolo_phase += l.tremolo_rate;
      l.tremolo_phase -= std::trunc(l.tremolo_phase);
    }
    if (l.flutter == 1) {
      if (flutter_in == 0) {
        l.flutter_target = 1.0f + l.flutter_depth * bipolar(l.seed);
        flutter_in = l.flutter_period;
      }
      --flutter_in;
      l.flutter_level += (l.flutter_target - l.flutter_level) * l.flutter_smooth;
      v *= std::max(l.flutter_level, 0.0f);
    }
  }
  v *= l.env;
  if constexpr (Mods) {
    if (l.drive > 0.0f) {
      const float x = std::clamp(v * l.drive, -3.0f, 3.0f);
      v = x * (x * x + 27.0f) / (9.0f * x * x + 27.0f) * l.drive_gain;
    }
  }
  l.freq *= l.freq_ratio;
  l.env *= env_ratio;
  l.pos += 1;
  return v;
}

float filter_top(float rate) {
  const float top = 0.45f * rate;
  if (!(top >= 10.0f)) panic("audio: a sample rate below the filters' range");
  return top;
}

// Samples until the next flutter target (pos mod period = 0), counted down instead of divided.
std::uint32_t flutter_countdown(const Layer& l) {
  return l.flutter == 1 ? (l.flutter_period - l.pos % l.flutter_period) % l.flutter_period : 0;
}

// The layer is worked on as a local copy, so that its state stays in registers while the
// output is written (the output could otherwise alias it). The envelope's ratio is fixed per
// segment: rising until the attack ends, then falling.
template <SourceKind K, std::uint8_t Filter, bool Mods>
void render_kind(Layer& layer, float* out, std::size_t n, float rate) {
  const float top = filter_top(rate);
  Layer l = layer;
  std::uint32_t flutter_in = flutter_countdown(l);
  const std::size_t rising = l.pos < l.attack ? std::min<std::size_t>(n, l.attack - l.pos) : 0;
  for (std::size_t i = 0; i < rising; ++i) out[i] += layer_sample<K, Filter, Mods>(l, rate, top, l.attack_ratio, flutter_in);
  for (std::size_t i = rising; i < n; ++i) out[i] += layer_sample<K, Filter, Mods>(l, rate, top, l.decay_ratio, flutter_in);
  layer = l;
}

// Two layers of one kind in one loop: their sample chains are independent, so the processor
// overlaps them. Each writes its own buffer, which the caller adds in layer order.
template <SourceKind K, std::uint8_t Filter, bool Mods>
void render_two(Layer& first, Layer& second, float* out_a, float* out_b, std::size_t n, float rate) {
  const float top = filter_top(rate);
  Layer a = first, b = second;
  std::uint32_t fa = flutter_countdown(a), fb = flutter_countdown(b);
  for (std::size_t i = 0; i < n; ++i) {
    const float ra = a.pos < a.attack ? a.attack_ratio : a.decay_ratio;
    const float rb = b.pos < b.attack ? b.attack_ratio : b.decay_ratio;
    out_a[i] = layer_sample<K, Filter, Mods>(a, rate, top, ra, fa);
    out_b[i] = layer_sample<K, Filter, Mods>(b, rate, top, rb, fb);
  }
  first = a;
  second = b;
}

bool has_mods(const Layer& l) { return l.tremolo_rate > 0.0f || l.flutter == 1 || l.drive > 0.0f; }

template <SourceKind K, std::uint8_t Filter>
void render_filtered(Layer& l, float* out, std::size_t n, float rate) {
  if (has_mods(l)) return render_kind<K, Filter, true>(l, out, n, rate);
  render_kind<K, Filter, false>(l, out, n, rate);
}

template <SourceKind K>
void render_source(Layer& l, float* out, std::size_t n, float rate) {
  switch (l.filter) {
    case kNoFilter: return render_filtered<K, kNoFilter>(l, out, n, rate);
    case kLowPass: return render_filtered<K, kLowPass>(l, out, n, rate);
    case kBandPass: return render_filtered<K, kBandPass>(l, out, n, rate);
    default: return render_filtered<K, kHighPass>(l, out, n, rate);
  }
}

template <SourceKind K, std::uint8_t Filter>
void two_filtered(Layer& a, Layer& b, float* oa, float* ob, std::size_t n, float rate) {
  if (has_mods(a)) return render_two<K, Filter, true>(a, b, oa, ob, n, rate);
  render_two<K, Filter, false>(a, b, oa, ob, n, rate);
}

template <SourceKind K>
void two_source(Layer& a, Layer& b, float* oa, float* ob, std::size_t n, float rate) {
  switch (a.filter) {
    case kNoFilter: return two_filtered<K, kNoFilter>(a, b, oa, ob, n, rate);
    case kLowPass: return two_filtered<K, kLowPass>(a, b, oa, ob, n, rate);
    case kBandPass: return two_filtered<K, kBandPass>(a, b, oa, ob, n, rate);
    default: return two_filtered<K, kHighPass>(a, b, oa, ob, n, rate);
  }
}

// Layers that take the same loop can be rendered as a pair.
int loop_of(const Layer& l) {
  const int filter = l.filter == kNoFilter ? 0 : l.filter == kLowPass ? 1 : l.filter == kBandPass ? 2 : 3;
  return static_cast<int>(l.source.kind) * 8 + filter * 2 + (has_mods(l) ? 1 : 0);
}

void render_pair(Layer& a, Layer& b, float* oa, float* ob, std::size_t n, float rate) {
  switch (a.source.kind) {
    case SourceKind::Tone: return two_source<SourceKind::Tone>(a, b, oa, ob, n, rate);
    case SourceKind::Noise: return two_source<SourceKind::Noise>(a, b, oa, ob, n, rate);
    case SourceKind::Brown: return two_source<SourceKind::Brown>(a, b, oa, ob, n, rate);
    case SourceKind::Clicks: return two_source<SourceKind::Clicks>(a, b, oa, ob, n, rate);
    case SourceKind::Resonator: return two_source<SourceKind::Resonator>(a, b, oa, ob, n, rate);
    case SourceKind::Grain: return two_source<SourceKind::Grain>(a, b, oa, ob, n, rate);
  }
}

}  // namespace

void render_block(Layer& l, float* out, std::size_t n, float rate) {
  switch (l.source.kind) {
    case SourceKind::Tone: return render_source<SourceKind::Tone>(l, out, n, rate);
    case SourceKind::Noise: return render_source<SourceKind::Noise>(l, out, n, rate);
    case SourceKind::Brown: return render_source<SourceKind::Brown>(l, out, n, rate);
    case SourceKind::Clicks: return render_source<SourceKind::Clicks>(l, out, n, rate);
    case SourceKind::Resonator: return render_source<SourceKind::Resonator>(l, out, n, rate);
    case SourceKind::Grain: return render_source<SourceKind::Grain>(l, out, n, rate);
  }
}

void render_window(Voice& v, std::uint64_t clock, float* stereo, std::size_t frames, float* send,
                   std::size_t send_len, float rate) {
  if (v.start >= clock + frames) return;
  const std::uint64_t first = v.start > clock ? v.start - clock : 0;
  const std::uint64_t stop = std::min<std::uint64_t>(clock + frames, v.end);
  const std::uint64_t last = stop > clock ? stop - clock : 0;
  const std::size_t send_frames = std::min(frames, send_len);
  float scratch[64];
  for (std::uint64_t at = first; at < last; at += 64) {
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(64, last - at));
    std::fill_n(scratch, len, 0.0f);
    const std::uint64_t r = clock + at - v.start;
    struct Job {
      Layer* layer;
      std::size_t o, n;
    };
    std::array<Job, kMaxLayers> jobs;
    std::size_t job_count = 0;
    for (std::uint64_t li = 0; li < v.layer_count; ++li) {
      Layer& l = v.layers[li];
      if (l.pos >= l.len) continue;
      const std::uint64_t o = l.start > r ? l.start - r : 0;
      if (o >= len) continue;
      jobs[job_count++] = {&l, static_cast<std::size_t>(o),
                           static_cast<std::size_t>(std::min<std::uint64_t>(l.len - l.pos, len - o))};
    }
    // Consecutive layers of one loop go in pairs; every layer's samples are still added to the
    // block in layer order, so the sum is the same as one layer after the other.
    for (std::size_t j = 0; j < job_count;) {
      const Job& a = jobs[j];
      if (j + 1 < job_count && loop_of(*a.layer) == loop_of(*jobs[j + 1].layer)) {
        const Job& b = jobs[j + 1];
        float ta[64] = {}, tb[64] = {};
        const std::size_t both = std::min(a.n, b.n);
        render_pair(*a.layer, *b.layer, ta, tb, both, rate);
        if (a.n > both) render_block(*a.layer, ta + both, a.n - both, rate);
        if (b.n > both) render_block(*b.layer, tb + both, b.n - both, rate);
        for (std::size_t i = 0; i < a.n; ++i) scratch[a.o + i] += ta[i];
        for (std::size_t i = 0; i < b.n; ++i) scratch[b.o + i] += tb[i];
        j += 2;
      } else {
        render_block(*a.layer, scratch + a.o, a.n, rate);
        j += 1;
      }
    }
    for (std::size_t i = 0; i < len; ++i) {
      v.lp1 += (scratch[i] - v.lp1) * v.lp1_coef;
      v.lp2 += (v.lp1 - v.lp2) * v.lp2_coef;
      if (!finite(v.lp2)) {
        v.active = false;
        return;
      }
      const std::size_t f = static_cast<std::size_t>(at) + i;
      stereo[2 * f] += v.lp2 * v.gain_left;
      stereo[2 * f + 1] += v.lp2 * v.gain_right;
      if (f < send_frames) send[f] += v.lp2 * v.send;
    }
  }
  if (v.end <= clock + frames) v.active = false;
}

}  // namespace kor::audio::voice
