// The player's own machine, heard close and unpanned: the turning motor with its thumps, the
// turn and pose one-shots, the speed rumble and the charge.
#include <algorithm>
#include <cmath>

#include "audio/engine.h"

namespace kor::audio {
namespace {
float frac(float v) { return v - std::trunc(v); }
}  // namespace

// The caps at 0.45 and 0.49 of the rate keep each cutoff under half the sample rate; at 48000 Hz
// they change nothing.
Motor::Motor(float r) : rate(r) {
  body_filter.tune_k(std::min(0.45f * r, 300.0f), 1.25f, r);
  hiss_filter.tune_k(std::min(0.45f * r, 3200.0f), 1.1111112f, r);
  click_noise.coef = pole_coef(std::min(0.49f * r, 700.0f), r);
  level = Smoothed::make(0.0f, 0.09f, r);
  wobble = Smoothed::make(1.0f, 0.15f, r);
  brown = Brown::make(1536.0001f / r);
}

void Motor::turn(float t, float p) {
  const float x = std::min(std::abs(t) / 1.75f, 1.0f);
  level.target = x;
  pitch = p;
  if (!std::isnan(x)) peak = std::max(peak, x);
  const auto start_thump = [&](float amp, float base) {
    const float u1 = unit(rng);
    const float u2 = unit(rng);
    const float u3 = unit(rng);
    thump = {(0.7f + 0.3f * u1) * amp, std::exp(-1.0f / ((0.06f + 0.04f * u3) * rate)), (0.9f + 0.2f * u2) * base,
             0.0f};
    // A quarter of a second in samples, counted down by step. Start and stop thumps share it, so
    // two thumps never begin closer than that.
    cooldown = sat_u32(rate * 0.25f);
  };
  if (x < 0.04f) {
    if (peak > 0.5f && turning) {
      edge = 0;
      edge_level = peak;
      if (cooldown == 0) start_thump(0.08f * peak, 70.0f);
    }
    turning = false;
    peak = 0.0f;
    if (still_count < 0xffffffffu) still_count += 1;
  } else {
    if (still_count != 0) {
      // still_count counts calls, not samples. rested is settled on the first moving call and then
      // kept, so a turn that needs several calls to pass 0.3 still gets its start thump.
      rested = still_count >= 25;
      still_count = 0;
    }
    if (x > 0.3f && !turning) {
      turning = true;
      edge = 1;
      edge_level = x;
      if (rested && cooldown == 0) start_thump(0.05f, 95.0f);
    }
  }
}

// level steps before its test, so a motor at rest can rise again; at 0.001 or less the oscillators
// and filters hold their state. The thump sits outside that test and rings on after the motor has
// faded.
float Motor::step() {
  level.step();
  cooldown = cooldown > 0 ? cooldown - 1 : 0;
  if (clock % 2048 == 0) wobble.target = 1.0f + 0.012f * bipolar(rng);
  clock += 1;
  float m = 0.0f;
  if (level.value > 0.001f) {
    wobble.step();
    const float pf = pitch * wobble.value;
    const float f = (430.0f * level.value + 90.0f) * pf;
    phase = frac(phase + f / rate);
    partial_phase = frac(partial_phase + 3.17f * f / rate);
    pulse_phase = frac(pulse_phase + (46.0f * level.value + 14.0f) * pf / rate);
    const float th = kTwoPi * phase;
    const float tone = std::sin(th) + 0.2f * std::sin(2.0f * th) + 0.06f * std::sin(3.0f * th);
    const float partial = std::sin(kTwoPi * partial_phase);
    const float pulse = 0.5f + 0.5f * std::sin(kTwoPi * pulse_phase);
    const float body = body_filter.run(brown.run(bipolar(rng)) * 3.5f).low;
    const float hiss = hiss_filter.run(bipolar(rng)).band;
    // The root holds tone and body up at low levels: at 0.25 they are scaled by 0.5, partial and
    // hiss by 0.25.
    const float root = std::sqrt(level.value);
    m = 0.011f * root * tone + 0.0025f * level.value * partial + 0.006f * level.value * hiss +
        0.07f * root * (0.35f + 0.65f * pulse * pulse) * body;
  }
  if (thump.amp > 0.00001f) {
    thump.phase = frac(thump.phase + thump.freq * pitch / rate);
    const float s = std::sin(kTwoPi * thump.phase);
    const float click = click_noise.run(bipolar(rng));
    m += (2.5f * click + s) * thump.amp;
    thump.amp *= thump.decay;
  }
  return m;
}

Charge Charge::make(float r) {
  Charge c;
  c.rate = r;
  c.rise_coef = tau_coef(0.025f, r);
  c.fall_coef = tau_coef(0.015f, r);
  return c;
}

float Charge::step(float pitch) {
  // Once the charge is released and has faded, a fresh Charge replaces this one and drops its
  // filter state and phases. The rate is handed over because the assignment overwrites it too.
  if (charge_level <= 0.0f && value < 0.0001f) {
    if (value != 0.0f) *this = make(rate);
    return 0.0f;
  }
  value += (charge_level - value) * (charge_level > value ? rise_coef : fall_coef);
  const float a = std::clamp(value, 0.0f, 1.0f);
  if (clock % 64 == 0) {
    body_filter.tune_k(3600.0f * std::pow(a, 1.5f) + 220.0f, 0.9090909f, rate);
    noise_filter.tune_k((3400.0f * a + 2600.0f) * pitch, 0.4f, rate);
  }
  clock += 1;
  const float dt1 = 55.0f * std::exp2(2.5f * a) * pitch / rate;
  const float dt2 = 600.0f * std::exp2(2.3f * a) * pitch / rate;
  // The second saw runs 0.6 percent sharp, so the pair beats slowly, about 1.9 times a second at
  // the top pitch of 311 Hz.
  const float saw = ((2.0f * saw_a - 1.0f - poly_blep(saw_a, dt1)) +
                     (2.0f * saw_b - 1.0f - poly_blep(saw_b, 1.006f * dt1))) * 0.5f;
  const float body = body_filter.run(saw).low;
  const float noise = noise_filter.run(bipolar(rng)).band;
  // Zero up to a = 0.95 and 1 at full charge, where duck swings the output between 0.65 and 1 as a
  // sign that the charge is complete.
  const float near = std::clamp((a - 0.95f) / 0.05f, 0.0f, 1.0f);
  const float tone = std::sin(kTwoPi * tone_phase);
  saw_a = frac(saw_a + dt1);
  saw_b = frac(saw_b + 1.006f * dt1);
  tone_phase = frac(tone_phase + dt2);
  lfo_phase = frac(lfo_phase + 9.0f * pitch / rate);
  const float duck = 1.0f - 0.35f * near * (0.5f + 0.5f * std::sin(kTwoPi * lfo_phase));
  return (0.035f * a * a * a * noise + 0.014f * a * a * tone + 0.08f * std::pow(a, 1.3f) * body) * duck;
}

float Engine::machine() {
  float m = motor.step();
  if (pose_age < 0xffffffffu) pose_age += 1;
  pose_cooldown = pose_cooldown > 0 ? pose_cooldown - 1 : 0;
  for (std::optional<OneShot>& slot : one_shots) {
    if (!slot) continue;
    OneShot& o = *slot;
    // A negative or NaN position reads index 0, since converting it to size_t would be undefined.
    const float p = o.player.position > 0.0f ? o.player.position : 0.0f;
    const std::size_t h = static_cast<std::size_t>(p);
    // The interpolation needs the sample after h, so the shot ends when none is left; an empty
    // span ends at once.
    if (h + 1 >= o.player.samples.size()) {
      slot.reset();
      continue;
    }
    const float a = o.player.samples[h] * (1.0f / 32768.0f);
    const float b = o.player.samples[h + 1] * (1.0f / 32768.0f);
    const float v = a + (o.player.position - static_cast<float>(h)) * (b - a);
    o.player.position += o.player.step;
    o.fade = std::min(o.fade + o.fade_step, 1.0f);
    m += v * o.gain * o.fade;
  }
  rumble_hz.step();
  rumble_level.step();
  {
    const float tau = speed_level.value < speed_level.target ? 0.12f : 0.7f;
    speed_level.value += (speed_level.target - speed_level.value) / (tau * rate);
  }
  float rumble;
  const float x = speed_level.value;
  if (beds_on && bed_a && bed_d) {
    // Crossfades three loops by speed: c3, c2 and c1 weigh heads 0, 1 and 2. At x = 0.25, c3 and
    // c2 are both 0.5 and c1 is 0, and the square roots below keep the summed power at 1. Above x
    // = 1 head 2 stays alone at full weight and e0 goes on raising its speed.
    const float c0 = std::clamp(2.0f * x, -1.0f, 1.0f);
    const float c1 = std::clamp(2.0f * x - 1.0f, 0.0f, 1.0f);
    const float c2 = std::clamp(1.0f - std::abs(2.0f * x - 1.0f), 0.0f, 1.0f);
    const float c3 = std::clamp(1.0f - 2.0f * x, 0.0f, 1.0f);
    const float d = std::clamp(2.0f * x - 1.0f, -1.0f, 1.0f);
    const float e = std::clamp(2.0f * x - 2.0f, -1.0f, 1.0f);
    const float e0 = std::max(2.0f * x - 2.0f, 0.0f);
    std::vector<GrainPlayer>& heads = bed_d->heads;
    // Each head is read even at weight 0, so its position keeps moving and it fades in mid-loop.
    // The bed must hold at least four heads.
    float sum = heads[0].next_looped((1.0f + 0.15f * c0) * pitch) * std::sqrt(c3);
    sum += heads[1].next_looped((1.0f + 0.15f * d) * pitch) * std::sqrt(c2);
    sum += heads[2].next_looped((1.0f + 0.1f * e0 + 0.15f * e) * pitch) * std::sqrt(c1);
    sum += heads[3].next_looped((0.95f + 0.1f * x) * pitch) * 0.35f * std::min(x, 1.0f);
    rumble = rumble_level.value * bed_d_filter.run(sum).low * 6.0f;
  } else {
    const float dt = rumble_hz.value / rate;
    const float p = rumble_phase;
    const float saw = 2.0f * p - 1.0f - poly_blep(p, dt);
    rumble = rumble_level.value * rumble_filter.run(saw).low;
    rumble_phase = frac(p + dt);
  }
  return m + rumble + charge.step(pitch);
}

}  // namespace kor::audio
