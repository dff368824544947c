/*
 * Plays queued speech clips sample by sample through a simulated radio channel. say and hush only
 * set flags while a line is sounding; radio::process then fades it out and starts the waiting
 * line. process also walks the states from Squelch through Playing and Gap to Tail and Idle, and
 * passes the voice through echo, filters, compression and damage before adding hiss, clicks and
 * the opening chirp. Hits and damage feed one strength p that drives distortion, filter tuning and
 * dropouts.
 */
#include "audio/radio.h"

#include <algorithm>
#include <cmath>

#include "audio/speech.h"
#include "base/error.h"

namespace kor::audio {
namespace {

// One over 0.707, the damping of a second-order Butterworth filter, which has no peak at its
// cutoff.
constexpr float kButterworth = 1.4144272f;

float hp(Svf& f, float x) { return f.run(x).high; }
float lp(Svf& f, float x) { return f.run(x).low; }

}  // namespace

Radio::Radio(float rate_hz) : rate(rate_hz) {
  // The negated test also rejects a NaN rate.
  if (!(0.45f * rate >= 10.0f)) panic("audio: a radio rate below the filters' range");
  // The echo is 1/187.5 s long, 256 samples at 48000 Hz, and at least one sample so that
  // echo_index always has a slot.
  echo.assign(static_cast<std::size_t>(std::max(1.0f, std::round(rate / 187.5f))), 0.0f);
  voice_filters[0].tune_k(180.0f, kButterworth, rate);
  voice_filters[1].tune_k(120.0f, 2.0f, rate);
  voice_filters[2].tune_k(5500.0f, kButterworth, rate);
  voice_filters[3].tune_k(7000.0f, 2.0f, rate);
  voice_filters[4].tune_k(1800.0f, 1.0f, rate);
  hiss_filters[0].tune_k(300.0f, kButterworth, rate);
  hiss_filters[1].tune_k(5000.0f, kButterworth, rate);
  damage_filters[0].tune_k(40.0f, kButterworth, rate);
  damage_filters[1].tune_k(40.0f, kButterworth, rate);
  damage_filters[2].tune_k(16000.0f, kButterworth, rate);
  damage_filters[3].tune_k(16000.0f, kButterworth, rate);
  damage_filters[4].tune_k(16000.0f, kButterworth, rate);
  click_filters[0].tune_k(900.0f, kButterworth, rate);
  click_filters[1].tune_k(5000.0f, kButterworth, rate);
  burst_filter.tune_k(2100.0f, 1.6666666f, rate);
  attack = tau_coef(0.004f, rate);
  release = tau_coef(0.09f, rate);
  gain_coef = tau_coef(0.004f, rate);
  duck_coef = tau_coef(0.12f, rate);
  damage_coef = tau_coef(0.4f, rate);
}

// An xorshift state of zero would stay zero for good, so the seed must not be zero. The upper 24
// bits fit a float exactly, which keeps the result below 1.
float Radio::next_fraction() {
  noise_rng ^= noise_rng << 13;
  noise_rng ^= noise_rng >> 17;
  noise_rng ^= noise_rng << 5;
  return static_cast<float>(noise_rng >> 8) * 0x1p-24f;
}

// A later call replaces a line that is still waiting, so at most one is queued.
void Radio::say(const cmd::Say& s) {
  if (s.count == 0) return;
  if (state == State::Idle) {
    start(s);
    return;
  }
  queued = true;
  next = s;
  interrupt = true;
}

void Radio::hush() {
  queued = false;
  if (sounding()) interrupt = true;
}

void Radio::set_damage(float level) { damage = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f; }

void Radio::hit(float amount) {
  if (!sounding() || !std::isfinite(amount)) return;
  hit_amount = std::max(hit_amount, std::clamp(amount, 0.0f, 1.0f));
}

// The spans point into the pack's decoded clips, so the pack must outlive the line. A clip that
// did not decode becomes an empty span, which Playing skips on its first sample.
void Radio::start(const cmd::Say& s) {
  const VoicePack* pack = s.pack != nullptr ? s.pack : speech::parsed_builtin();
  if (pack == nullptr) return;
  current = s;
  pack_rate = static_cast<float>(pack->rate());
  for (std::size_t i = 0; i < clip_samples.size(); ++i) {
    const std::vector<std::int16_t>* d = i < s.count ? pack->decoded(s.clips[i]) : nullptr;
    clip_samples[i] = d != nullptr ? std::span<const std::int16_t>(*d) : std::span<const std::int16_t>();
  }
  state = State::Squelch;
  timer = 0.0f;
  time = 0.0f;
  fade = 1.0f;
  interrupt = false;
  hiss_level = 0.0f;
  gain = 1.0f;
  phase = next_fraction() * kTwoPi;
}

// Narrows the channel as p grows: at 0 it passes 40 to 16000 Hz, at 1 it passes 350 to 3000 Hz
// with the last filter at 4200 Hz.
void Radio::retune(float p) {
  const float high = std::max(10.0f, 310.0f * p + 40.0f);
  const float low = std::max(10.0f, 16000.0f * std::pow(0.1875f, p));
  const float last = std::max(10.0f, 16000.0f * std::pow(0.2625f, p));
  damage_filters[0].tune_k(high, kButterworth, rate);
  damage_filters[1].tune_k(high, kButterworth, rate);
  damage_filters[2].tune_k(low, kButterworth, rate);
  damage_filters[3].tune_k(low, kButterworth, rate);
  damage_filters[4].tune_k(last, kButterworth, rate);
  power = p;
}

namespace radio {

float process(Radio& r) {
  using State = Radio::State;
  const float dt = 1.0f / r.rate;
  r.duck_target = r.sounding() ? 0.63f : 1.0f;
  // Runs before the Idle return, so duck climbs back to 1 after the line has ended.
  r.duck += (r.duck_target - r.duck) * r.duck_coef;
  r.damage_level += (r.damage - r.damage_level) * r.damage_coef;
  if (r.state == State::Idle) {
    r.hit_amount = 0.0f;
    r.hit_level = 0.0f;
    return 0.0f;
  }
  r.hit_amount *= 1.0f - dt / 0.1f;
  r.hit_level += (r.hit_amount - r.hit_level) * r.gain_coef;
  const float p = std::min(0.6f * r.hit_level + r.damage_level, 1.0f);
  // Retuning is costly, so small moves of p are ignored; the second test makes sure a return to
  // exactly 0 restores the widest setting.
  if (std::abs(p - r.power) > 0.01f || (p == 0.0f && r.power != 0.0f)) r.retune(p);

  float e = 0.0f;
  switch (r.state) {
    case State::Squelch:
      r.timer += dt;
      r.position = 0.0;
      if (r.timer >= 0.15f) {
        r.state = State::Playing;
        r.clip = 0;
      }
      break;
    case State::Playing: {
      const std::span<const std::int16_t> s = r.clip_samples[r.clip];
      const auto i = static_cast<std::size_t>(r.position);
      if (i + 1 >= s.size()) {
        r.clip += 1;
        r.timer = 0.0f;
        r.state = r.clip < r.current.count ? State::Gap : State::Tail;
      } else {
        auto at = [&](std::ptrdiff_t k) -> float {
          if (k < 0) k = 0;
          if (static_cast<std::size_t>(k) >= s.size()) return 0.0f;
          return static_cast<float>(s[static_cast<std::size_t>(k)]) / 32768.0f;
        };
        const auto ii = static_cast<std::ptrdiff_t>(i);
        const float sm = at(ii - 1), s0 = at(ii), s1 = at(ii + 1), s2 = at(ii + 2);
        const auto t = static_cast<float>(r.position - static_cast<double>(i));
        // A Catmull-Rom cubic, which passes through s0 at t = 0 and s1 at t = 1. A 16000 Hz pack
        // at a 48000 Hz output moves a third of a sample each time.
        e = s0 + 0.5f * t * (s1 - sm + t * (2.0f * sm - 5.0f * s0 + 4.0f * s1 - s2 + t * (3.0f * (s0 - s1) + s2 - sm)));
        r.position += static_cast<double>(r.pack_rate) / static_cast<double>(r.rate);
      }
      break;
    }
    case State::Gap:
      r.timer += dt;
      r.position = 0.0;
      if (r.timer >= 0.06f) r.state = State::Playing;
      break;
    case State::Tail:
      r.timer += dt;
      if (r.timer >= 0.15f) r.state = State::Idle;
      break;
    case State::Idle: break;
  }

  // A feedback echo: each pass round the buffer returns at half the level.
  const float y = 0.5f * r.echo[r.echo_index] + e;
  r.echo[r.echo_index] = y;
  if (++r.echo_index == r.echo.size()) r.echo_index = 0;
  float v = 0.85f * e + 0.1f * y;

  v = hp(r.voice_filters[0], v);
  v = hp(r.voice_filters[1], v);
  v = lp(r.voice_filters[2], v);
  v = lp(r.voice_filters[3], v);
  v += r.voice_filters[4].run(v).band * r.presence;

  const float mag = std::abs(v);
  r.env += (mag - r.env) * (mag > r.env ? r.attack : r.release);
  // Above 0.1 the envelope is compressed 4 to 1. At env = 0.5 the factor is 0.8; at 0.1 it is 2,
  // which meets the other branch without a step.
  if (r.env > 0.1f) {
    v *= 2.0f * (0.1f + 0.25f * (r.env - 0.1f)) / r.env;
  } else {
    v *= 2.0f;
  }

  if (p > 0.001f) {
    const float b = 1.0f + 2.2f * p;
    v = v + p * (std::atan(b * v) / std::sqrt(b) - v);
    // Samples and holds at 16000 Hz, so at 48000 Hz each value lasts three samples; the rounding
    // leaves 512 steps per unit.
    r.hold_phase += 16000.0f / r.rate;
    if (r.hold_phase >= 1.0f) {
      r.hold_phase -= 1.0f;
      r.held = std::round(512.0f * v) / 512.0f;
    }
    v = v + 0.5f * p * (r.held - v);
    v *= 1.0f - 0.35f * p * (0.5f + 0.5f * std::sin(kTwoPi * 0.8f * r.time));
  }
  v = hp(r.damage_filters[0], v);
  v = hp(r.damage_filters[1], v);
  v = lp(r.damage_filters[2], v);
  v = lp(r.damage_filters[3], v);

  float d = 1.0f;
  // The product of two slow sines passes the limit only now and then, which gives irregular
  // dropouts; at p = 1 the gain falls to 0.03. phase is drawn anew for each line and shifts the
  // pattern.
  if (p > 0.001f && std::sin(kTwoPi * 2.9f * r.time) * std::sin(kTwoPi * 1.1f * r.time + r.phase) > 1.0f - 0.2f * p) {
    d = 1.0f - 0.97f * p;
  }
  const float jolt = std::min(d, 1.0f - 0.8f * r.hit_level);
  r.gain += ((std::isnan(jolt) ? d : jolt) - r.gain) * r.gain_coef;

  const float w = 2.0f * r.next_fraction() - 1.0f;
  std::array<float, 7>& b = r.pink;
  b[0] = 0.99886f * b[0] + 0.0555179f * w;
  b[1] = 0.99332f * b[1] + 0.0750759f * w;
  b[2] = 0.969f * b[2] + 0.153852f * w;
  b[3] = 0.8665f * b[3] + 0.3104856f * w;
  b[4] = 0.55f * b[4] + 0.5329522f * w;
  b[5] = -0.7616f * b[5] - 0.016898f * w;
  const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
  // Set after the sum, so b[6] adds the previous sample's noise to the pink mix.
  b[6] = 0.115926f * w;
  const float n = lp(r.hiss_filters[1], hp(r.hiss_filters[0], pink * 0.11f));

  const float rr = (58.0f * r.damage_level + 500.0f * r.hit_level) / r.rate;
  float c = 0.0f;
  // Compares a per-sample chance with a random fraction: full damage gives about 58 clicks a
  // second, whatever the rate.
  if (rr > 0.0f && rr > r.next_fraction()) c = 0.7f * (2.0f * r.next_fraction() - 1.0f);
  c = lp(r.click_filters[1], hp(r.click_filters[0], c));

  float burst = 0.0f;
  if (r.hit_level > 0.0001f) burst = r.burst_filter.run(2.0f * r.next_fraction() - 1.0f).band * r.hit_level * 0.3f;

  const float f = r.state == State::Tail ? std::max(1.0f - r.timer / 0.15f, 0.0f) : r.state == State::Idle ? 0.0f : 1.0f;
  r.hiss_level = std::min(r.time / 0.08f, 1.0f) * f;

  float q = 0.0f;
  if (r.time < 0.09f) {
    q = 0.25f * std::exp(-60.0f * r.time) *
        (std::sin(kTwoPi * 1320.0f * r.time) + 0.6f * std::sin(kTwoPi * 1980.0f * r.time));
  }
  r.time += dt;

  // The fade takes 0.03 s. start resets fade and interrupt itself, so the next line opens at full
  // level with its own squelch.
  if (r.interrupt) {
    r.fade -= dt / 0.03f;
    if (r.fade <= 0.0f) {
      r.state = State::Idle;
      r.interrupt = false;
      r.fade = 1.0f;
      if (r.queued) {
        r.queued = false;
        r.start(r.next);
      }
      return 0.0f;
    }
  }

  float m = v * r.gain +
            r.hiss_level * (0.35f * c + 0.012f * n * (1.0f + 5.0f * p) *
                                            (1.0f - 0.5f * p * (0.5f + 0.5f * std::sin(kTwoPi * 2.3f * r.time)))) +
            burst;
  m = lp(r.damage_filters[4], m);
  return (q + m) * r.fade;
}

}  // namespace radio
}  // namespace kor::audio
