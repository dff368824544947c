/*
 * Builds each world sound as a stack of layers: setup picks a recipe by kind, and params_for_kind
 * gives that kind its send, reference and gain. In the recipes p is b.speed, which as a rule
 * multiplies frequencies and divides times. drive, set_filter, set_attack and flutter name no
 * layer and follow the layer they shape, so the order of calls matters. Each b.r() moves the
 * random sequence on; no call has two among its arguments, because C++ leaves their evaluation
 * order open, so further draws go into locals first.
 */
#include "audio/recipes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/grains.h"

namespace kor::audio::voice {
namespace {

using B = VoiceBuilder;
constexpr std::uint8_t LP = kLowPass, HP = kHighPass, BP = kBandPass;

// The notation's layers, arguments in the order the recipes write them.
void sine(B& b, float d, float T, float f0, float f1, float g) { tone(b, d, Shape::Sine, f0, f1, T, g); }
// Here the length comes before the frequencies, while tone takes it after them; f0 and f1 are the
// start and end of the sweep.
void saw(B& b, float d, float T, float f0, float f1, float g) { tone(b, d, Shape::Saw, f0, f1, T, g); }
void square(B& b, float d, float T, float f0, float f1, float g) { tone(b, d, Shape::Square, f0, f1, T, g); }
// In wn, bn and clk the delay and length come after the filter's values, unlike in the tone
// helpers. wn and bn differ only in the last argument they pass to noise.
void wn(B& b, std::uint8_t filt, float q, float f0, float f1, float d, float T, float g) {
  noise(b, d, T, filt, f0, f1, q, g, false);
}
void bn(B& b, std::uint8_t filt, float q, float f0, float f1, float d, float T, float g) {
  noise(b, d, T, filt, f0, f1, q, g, true);
}
void clk(B& b, float per_s, std::uint8_t filt, float q, float f0, float f1, float d, float T, float g) {
  clicks(b, d, T, filt, f0, f1, q, per_s, g);
}
// Guards the picks that are dereferenced without a test below: a kind with no rows has no grain to
// give, so each such pick needs this check for the same kind first.
bool has(const B& b, std::uint8_t kind) { return b.grains_ready && grains::count_of(kind) > 0; }
// Floors for frequencies that shrink with b.speed. At p = 0.4 a sweep meant to end at 24 Hz would
// reach 9.6 Hz, and m10 holds it at 10.
float m10(float f) { return std::max(f, 10.0f); }
float m20(float f) { return std::max(f, 20.0f); }

// A low thump, a body, a surface layer and two optional details. v shifts the pitch from step to
// step: with b.r() at 0.5 it is 1, so at p = 1 the thump falls from 54 to 24 Hz in 0.5 s, and at p
// = 1.25 it falls from 67.5 to 30 Hz in 0.4 s.
void footstep(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float v = 0.88f + 0.24f * b.r();
  sine(b, 0.0f, 0.5f / p, 54.0f * v * p, m10(24.0f * p), 0.8f * I);
  drive(b, 1.8f);
  // Recorded grains replace the filtered noise and modes of the other branch. Kinds 17 and 2 are
  // extras on top of kind 5 and are left out one by one when they have no rows.
  if (has(b, 5)) {
    const Grain g5 = *pick_grain(b, 5);
    const float t = (0.75f + 0.25f * b.r()) / p;
    const float s = (0.6f + 0.14f * b.r()) * v;
    grain_upto(b, 0.0f, g5, s, t, 0.48f * I);
    set_filter(b, LP, 1400.0f, 500.0f, 0.0f);
    const float t2 = (0.5f + 0.2f * b.r()) / p;
    sine(b, 0.0f, t2, 82.0f * v * p, 36.0f * p, 0.55f * I);
    drive(b, 2.6f);
    const float t3 = (0.5f + 0.2f * b.r()) / p;
    bn(b, LP, 0.7f, 220.0f * v * p, 70.0f, 0.0f, t3, 0.3f * I);
    const float fr = 14.0f + 6.0f * b.r();
    flutter(b, 0.5f, fr);
    drive(b, 1.6f);
    if (has(b, 17)) {
      const Grain g17 = *pick_grain(b, 17);
      const float t4 = (1.0f + 0.5f * b.r()) / p;
      const float s4 = 0.8f + 0.2f * b.r();
      grain_upto(b, 0.0f, g17, s4, t4, 0.6f * I);
      set_attack(b, 0.03f + 0.04f * b.r());
      set_filter(b, LP, 420.0f, 160.0f, 0.0f);
      flutter(b, 0.35f, 4.0f + 3.0f * b.r());
    }
    if (has(b, 2)) {
      const Grain g2 = *pick_grain(b, 2);
      const float t5 = (0.3f + 0.15f * b.r()) / p;
      const float s5 = 0.7f + 0.15f * b.r();
      grain_upto(b, 0.0f, g2, s5, t5, 0.35f * I);
      set_filter(b, LP, 260.0f, 120.0f, 0.0f);
    }
  } else {
    bn(b, LP, 0.7f, 380.0f * v * p, 70.0f, 0.0f, 0.28f / p, 0.55f * I);
    modes(b, 0.004f, 150.0f * v * p, 6, 0.14f / p, 0.09f * I);
  }
  // The flag takes precedence over open_ground, so a flagged step sounds the same on both kinds of
  // map.
  if (pl.flag != 0) {
    if (has(b, 8)) {
      const Grain g8 = *pick_grain(b, 8);
      grain_once(b, 0.0f, g8, v * (0.72f + 0.18f * b.r()), 0.42f * I);
      // A second, quieter grain follows 0.18 to 0.32 s later at p = 1, but only when the kind has
      // more than one recording, so that a lone recording is not heard twice in one step.
      if (grains::count_of(8) > 1) {
        const Grain g8b = *pick_grain(b, 8);
        const float t = (0.4f + 0.2f * b.r()) / p;
        const float d = (0.18f + 0.14f * b.r()) / p;
        const float s = 0.85f + 0.2f * b.r();
        grain_upto(b, d, g8b, s, t, 0.18f * I);
        set_filter(b, HP, 500.0f, 500.0f, 0.0f);
      }
    } else {
      wn(b, BP, 0.6f, 1100.0f, 500.0f, 0.0f, 0.5f / p, 0.35f * I);
      clk(b, 400.0f, HP, 0.7f, 3500.0f, 2500.0f, 0.03f, 0.4f / p, 0.12f * I);
      ticks(b, 3, 0.04f, 0.35f, 0.05f * I);
    }
  } else if (b.open_ground) {
    wn(b, BP, 0.6f, 900.0f * v, 380.0f, 0.0f, 0.2f / p, 0.16f * I);
    const float d = 0.12f + 0.13f * b.r();
    const float t = (0.4f + 0.3f * b.r()) / p;
    wn(b, HP, 0.5f, 3200.0f, 2600.0f, d, t, 0.025f * I);
    flutter(b, 0.6f, 18.0f);
    set_attack(b, 0.08f);
  } else {
    const float rate = 700.0f + 700.0f * b.r();
    const float t = (0.08f + 0.08f * b.r()) / p;
    clk(b, rate, BP, 0.8f, 1900.0f * v, 1200.0f, 0.0f, t, 0.3f * I);
    wn(b, BP, 3.0f, m20(1500.0f * p), 900.0f, 0.0f, 0.06f, 0.06f * I);
  }
  // The test uses up one draw whether or not the layer is added; the added layer then takes two
  // more, so later draws differ between the two cases.
  if (b.r() < 0.45f) {
    const float d = 0.06f + 0.08f * b.r();
    const float t = 0.15f + 0.15f * b.r();
    wn(b, BP, 1.2f, 3800.0f, 2600.0f, d, t, 0.02f * I);
    set_attack(b, 0.03f);
  }
  if (b.r() < 0.3f) {
    const float d = 0.08f + 0.12f * b.r();
    if (has(b, 6)) {
      const Grain g6 = *pick_grain(b, 6);
      grain_once(b, d, g6, 0.6f + 0.2f * b.r(), 0.06f * I);
      set_filter(b, HP, 300.0f, 300.0f, 0.0f);
    } else {
      modes(b, d, p * (380.0f + 180.0f * b.r()), 3, 0.08f, 0.03f * I);
    }
  }
}

// Two rising saws, the second 0.7 percent sharp, beat against each other under a thin noise band.
// T is not divided by p, so b.speed changes the pitch of the whir but not its length.
void servo_whir(B& b) {
  const float p = b.speed;
  const float F0 = 190.0f * p * (0.9f + 0.22f * b.r());
  const float F1 = m10(F0 * (1.35f + 0.35f * b.r()));
  const float T = 0.22f + 0.12f * b.r();
  saw(b, 0.0f, T, F0, F1, 0.012f);
  saw(b, 0.0f, T, 1.007f * F0, m10(1.01f * F1), 0.008f);
  wn(b, BP, 2.0f, 2600.0f, 3400.0f, 0.0f, T, 0.006f);
}

// A recorded or synthetic crack, then a low boom, brown-style noise, a metallic rattle and a late
// rolling tail. A set flag lowers v by 12 percent, which deepens the layers that use v.
void cannon_shot(const Play& pl, B& b) {
  const float p = b.speed;
  float v = 0.9f + 0.2f * b.r();
  if (pl.flag != 0) v *= 0.88f;
  const float e = 0.75f + 0.25f * b.r();
  const bool G = b.grains_ready;
  // Kinds 1 and 0 are needed together; with either one absent the synthetic crack plays alone.
  // Kinds 2 and 6 only enrich the recorded version.
  if (has(b, 1) && has(b, 0)) {
    const Grain g1 = *pick_grain(b, 1);
    const float t1 = (0.35f + 0.15f * b.r()) / p;
    const float s1 = (0.6f + 0.12f * b.r()) * v;
    grain_upto(b, 0.0f, g1, s1, t1, 0.62f * e);
    drive(b, 1.8f + 0.8f * b.r());
    const Grain g0 = *pick_grain(b, 0);
    grain_once(b, 0.0f, g0, (0.6f + 0.15f * b.r()) * v, 0.28f * e);
    if (has(b, 2)) {
      const Grain g2 = *pick_grain(b, 2);
      const float t2 = (0.25f + 0.15f * b.r()) / p;
      const float s2 = (0.95f + 0.2f * b.r()) * v;
      grain_upto(b, 0.0f, g2, s2, t2, 0.42f * e);
      set_filter(b, LP, 1800.0f, 500.0f, 0.0f);
      drive(b, 2.2f);
    }
    bn(b, LP, 0.6f, 900.0f * v * p, 140.0f, 0.0f, (0.22f + 0.1f * b.r()) / p, 0.35f * e);
    drive(b, 3.0f);
    if (has(b, 6)) {
      const Grain g6 = *pick_grain(b, 6);
      const float s6 = 0.5f + 0.15f * b.r();
      grain_once(b, 0.004f, g6, s6, 0.08f + 0.05f * b.r());
    }
    const float cr = 1200.0f + 800.0f * b.r();
    clk(b, cr, BP, 0.8f, 2400.0f, 1100.0f, 0.004f, (0.1f + 0.08f * b.r()) / p, 0.14f * e);
  } else {
    wn(b, HP, 0.7f, 2600.0f, 1800.0f, 0.0f, 0.014f, 0.5f * e);
    set_attack(b, 0.0003f);
    wn(b, BP, 0.7f, 1100.0f * v * p, 380.0f, 0.0f, (0.08f + 0.05f * b.r()) / p, 0.7f * e);
    drive(b, 2.5f);
  }
  // G asks just whether the grains are loaded, not whether kinds 1 and 0 have rows. With them
  // loaded the boom is longer, ends higher and is quieter, 0.6 against 0.85.
  sine(b, 0.0f, ((G ? 0.38f : 0.28f) + 0.2f * b.r()) / p, (G ? 78.0f : 74.0f) * v * p, m10((G ? 42.0f : 32.0f) * p),
       G ? 0.6f : 0.85f);
  // With G set the sum starts at 3.6, so the cap fixes the drive at 3; without it the drive is 1.8
  // plus the draw.
  drive(b, std::min((G ? 3.6f : 1.8f) + b.r(), 3.0f));
  bn(b, LP, 0.6f, 750.0f * v * p, 55.0f, 0.0f, (0.35f + 0.25f * b.r()) / p, 0.8f);
  drive(b, 1.6f);
  {
    const float f = v * (330.0f + 190.0f * b.r()) * p;
    const float t = (0.14f + 0.16f * b.r()) / p;
    wn(b, BP, 0.6f, f, 160.0f, 0.005f, t, 0.2f + 0.2f * b.r());
    flutter(b, 0.5f, 40.0f);
  }
  // The rattle comes 35 to 55 ms after the shot, late enough to be heard as a separate part.
  const float d = 0.035f + 0.02f * b.r();
  if (has(b, 6)) {
    const Grain g6 = *pick_grain(b, 6);
    const float s = 0.75f + 0.2f * b.r();
    grain_once(b, d, g6, s, 0.05f + 0.05f * b.r());
  } else {
    const float f0 = (340.0f + 120.0f * b.r()) * p;
    modes(b, d, f0, 5, 0.07f, 0.03f + 0.04f * b.r());
  }
  {
    const float t = (0.7f + 0.7f * b.r()) / p;
    bn(b, LP, 0.5f, 280.0f * p, 45.0f, 0.05f, t, 0.12f + 0.14f * b.r());
    flutter(b, 0.6f, 5.0f + 3.0f * b.r());
  }
  patter(b, 0.22f);
}

// Kind 11, the long burn, decides between the recorded and the synthetic version; the ignition
// grains before it are optional.
void rocket_launch(B& b) {
  const float p = b.speed;
  if (has(b, 11)) {
    const float v = 0.9f + 0.2f * b.r();
    // A draw of 0.6 or more asks for kind 0, a lower one for kind 9. The choice is made before the
    // lookup, so a kind without rows leaves the ignition out rather than falling back to the
    // other.
    if (b.r() >= 0.6f) {
      if (auto g0 = pick_grain(b, 0)) {
        grain_once(b, 0.0f, *g0, (0.42f + 0.13f * b.r()) * v, 0.3f);
        set_filter(b, LP, 3000.0f, 1500.0f, 0.0f);
      }
    } else if (auto g9 = pick_grain(b, 9)) {
      grain_once(b, 0.0f, *g9, (0.8f + 0.35f * b.r()) * v, 0.48f);
    }
    if (has(b, 10)) {
      const Grain g10 = *pick_grain(b, 10);
      const float t = (0.25f + 0.2f * b.r()) / p;
      const float s = 0.9f + 0.35f * b.r();
      grain_upto(b, 0.0f, g10, s, t, 0.16f);
      set_attack(b, 0.006f);
    }
    const Grain g11 = *pick_grain(b, 11);
    const float t = (0.8f + 0.3f * b.r()) / p;
    const float s = (0.9f + 0.25f * b.r()) * v;
    grain_upto(b, 0.01f, g11, s, t, 0.5f);
    set_attack(b, 0.03f);
    set_filter(b, LP, 7000.0f, 900.0f, 0.0f);
    flutter(b, 0.3f, 22.0f);
    sine(b, 0.0f, 0.2f / p, 95.0f * v * p, 44.0f * p, 0.3f);
    drive(b, 2.0f);
    bn(b, LP, 0.7f, 600.0f * p, 90.0f, 0.0f, 0.5f / p, 0.35f);
    flutter(b, 0.4f, 12.0f);
  } else {
    wn(b, HP, 0.7f, 2200.0f, 1400.0f, 0.0f, 0.025f, 0.3f);
    set_attack(b, 0.0003f);
    const float v = 0.9f + 0.2f * b.r();
    sine(b, 0.0f, 0.2f / p, 95.0f * v * p, 44.0f * p, 0.35f);
    drive(b, 2.0f);
    // The crackle below reuses U at 0.85 of its length, so it always dies before the main burn.
    const float U = (0.8f + 0.3f * b.r()) / p;
    wn(b, BP, 0.6f, 1500.0f * v * p, 520.0f * p, 0.0f, U, 0.45f);
    flutter(b, 0.45f, 30.0f);
    set_attack(b, 0.03f);
    clk(b, 900.0f + 900.0f * b.r(), BP, 0.8f, 2600.0f, 1500.0f, 0.01f, 0.85f * U, 0.22f);
    bn(b, LP, 0.7f, 600.0f * p, 90.0f, 0.0f, 0.5f / p, 0.45f);
    flutter(b, 0.4f, 12.0f);
  }
}

// xp leans the blast toward debris and u = 1 - xp toward the initial crack, while s scales its
// size. Flag 1 is large and deep, 3 medium, 2 small and high, and any other value keeps the
// neutral settings with x as drawn.
void explosion(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float y = 0.85f + 0.3f * b.r();
  const float x = b.r();
  // Ordinals within grain kind 2, grouped by size. The flag selects which recordings may serve as
  // the body of the blast.
  static constexpr std::array<std::uint64_t, 2> kBig{6, 7};
  static constexpr std::array<std::uint64_t, 3> kMid{4, 5, 7};
  static constexpr std::array<std::uint64_t, 4> kSmall{0, 1, 2, 3};
  static constexpr std::array<std::uint64_t, 8> kAll{0, 1, 2, 3, 4, 5, 6, 7};
  std::span<const std::uint64_t> ords = kAll;
  float s = 1.0f, xp = x, v = 1.0f;
  if (pl.flag == 1) {
    ords = kBig, s = 1.7f, xp = 0.3f + 0.4f * x, v = 0.88f;
  } else if (pl.flag == 3) {
    // With x at 0.5, xp becomes 0.825 here, so debris dominates; flag 2 would give 0.125 and a
    // blast that is nearly all crack.
    ords = kMid, s = 1.2f, xp = 0.65f + 0.35f * x, v = 0.92f;
  } else if (pl.flag == 2) {
    ords = kSmall, s = 0.7f, xp = 0.25f * x, v = 1.08f;
  }
  const float u = 1.0f - xp;
  const std::optional<Grain> body = pick_grain_of(b, 2, ords);
  float L;
  if (b.grains_ready && has(b, 0) && body) {
    const Grain g0 = *pick_grain(b, 0);
    grain_once(b, 0.0f, g0, (0.45f + 0.15f * b.r()) * v, (0.3f * u + 0.35f) * I);
    // A stronger blast plays the body slower and therefore deeper: the first factor is 0.9 at I =
    // 1 and stops falling at 0.78 from I = 1.6 on.
    grain_once(b, 0.0f, *body, (1.1f - 0.2f * std::min(I, 1.6f)) * (0.85f + 0.2f * b.r()) * v * y, 0.9f * I);
    // The synthetic noise below drops to 0.45 of its level to leave room for the recorded body.
    L = 0.45f;
  } else {
    L = body ? 0.45f : 1.0f;
    wn(b, LP, 0.0f, 12000.0f, 3000.0f, 0.0f, 0.02f * u + 0.03f, (0.3f * u + 0.4f) * I);
    set_attack(b, 0.0003f);
    drive(b, 2.0f);
  }
  sine(b, 0.0f, (1.2f + 0.8f * b.r()) / p, 52.0f * y * p, m10(19.0f * p), I);
  drive(b, 2.5f);
  {
    const float t = (1.6f + b.r()) / p;
    const float f0 = (0.8f + 0.4f * u) * (2200.0f + 2000.0f * b.r()) * p;
    const float f1 = m20(70.0f + 40.0f * b.r());
    bn(b, LP, 0.6f, f0, f1, 0.0f, t, L * I);
    flutter(b, 0.35f, 7.0f + 5.0f * b.r());
    drive(b, 1.5f);
  }
  {
    const float t = s * (0.35f + 0.35f * b.r()) / p;
    // Size lengthens this layer by s but lowers its pitch and raises its level by the root of s.
    // For s = 1.7 that is 1.7 times the length and about 1.3 times the level.
    const float f0 = p * (600.0f + 400.0f * b.r()) / std::sqrt(s);
    wn(b, BP, 0.5f, f0, 250.0f, 0.01f, t, 0.7f * L * I * std::sqrt(s));
    flutter(b, 0.6f, 30.0f);
  }
  {
    // The click rate is held to b.rate, one a sample at most.
    const float cr = std::min((300.0f + 400.0f * b.r()) * s, b.rate);
    const float f0 = 1200.0f + 600.0f * b.r();
    const float t = (0.8f + 0.8f * b.r()) * s / p;
    clk(b, cr, BP, 0.7f, f0, 700.0f, 0.05f, t, 0.35f * I);
  }
  const float d0 = (0.25f + 0.2f * b.r()) / p;
  // Open ground gets a soft high wash; elsewhere the blast throws separate pieces. d0 delays both
  // until the first crack has passed.
  if (b.open_ground) {
    wn(b, HP, 0.5f, 3400.0f, 2200.0f, d0, (1.5f + b.r()) / p, (0.05f + 0.04f * xp) * I);
    flutter(b, 0.6f, 16.0f);
    set_attack(b, 0.2f);
  } else {
    const float cr = (0.5f + xp) * (30.0f + 30.0f * b.r());
    clk(b, cr, BP, 1.0f, 1800.0f, 1100.0f, d0, (1.2f + 0.8f * b.r()) / p, (0.3f + 0.3f * xp) * I);
    // The cast truncates: xp = 0.5 gives 5 pieces, and flag 2, with xp at 0.25 or less, gives 2 or
    // 3.
    const int pieces = static_cast<int>(2.0f + 6.0f * xp);
    for (int i = 0; i < pieces; ++i) {
      const float g0 = 0.02f + 0.06f * b.r();
      // Pieces are spread over 1.4 s after d0, shortened by p like the rest of the blast.
      const float d = d0 + 1.4f * b.r() / p;
      if (has(b, 7)) {
        const Grain g7 = *pick_grain(b, 7);
        grain_once(b, d, g7, 0.9f + 0.5f * b.r(), 1.6f * g0 * I);
      } else {
        wn(b, BP, 1.0f, 500.0f + 900.0f * b.r(), 300.0f, d, 0.04f, g0 * I);
      }
    }
  }
  // Flag 2 is meant to have its stones every time, other blasts have them half the time.
  const float chance = pl.flag == 2 ? 1.0f : 0.5f;
  if (b.r() < chance) {
    // One stone for a draw below 0.5, otherwise two.
    const int stones = static_cast<int>(2.0f * b.r()) + 1;
    for (int i = 0; i < stones; ++i) {
      const float d = (0.15f + 1.05f * b.r()) / p;
      if (has(b, 3)) {
        const Grain g3 = *pick_grain(b, 3);
        const float t = (0.05f + 0.04f * b.r()) / p;
        const float sp = 1.0f + 0.4f * b.r();
        grain_upto(b, d, g3, sp, t, (0.04f + 0.05f * b.r()) * I);
      } else {
        const float f0 = (500.0f + 600.0f * b.r()) * p;
        const float t = 0.08f + 0.12f * b.r();
        modes(b, d, f0, 4, t, (0.02f + 0.03f * b.r()) * I);
      }
    }
  }
  // The deep tail is the longest layer, 2.8 to 5 s at p = 1, and keeps the blast sounding after
  // the debris has settled.
  bn(b, LP, 0.7f, 260.0f * p, 35.0f, 0.03f, (2.8f + 2.2f * b.r()) / p, 0.45f * I);
  flutter(b, 0.5f, 2.5f + 2.5f * b.r());
  patter(b, 0.5f * I);
}

// The flag splits this into two unrelated sounds: a hard, ringing hit when set, and a dull hit on
// the ground when clear. The ground case then depends on open_ground as a footstep does.
void projectile_hit(const Play& pl, B& b) {
  const float p = b.speed;
  if (pl.flag != 0) {
    const float v = 0.8f + 0.4f * b.r();
    if (has(b, 5) && has(b, 3)) {
      const Grain g5 = *pick_grain(b, 5);
      const float t = (0.16f + 0.1f * b.r()) / p;
      const float s = (1.0f + 0.3f * b.r()) * v;
      grain_upto(b, 0.0f, g5, s, t, 0.5f);
      set_filter(b, LP, 1800.0f, 600.0f, 0.0f);
      const Grain g3 = *pick_grain(b, 3);
      const float t3 = (0.04f + 0.03f * b.r()) / p;
      const float s3 = (0.75f + 0.2f * b.r()) * v;
      grain_upto(b, 0.0f, g3, s3, t3, 0.3f);
      // With grains the modes are short and faint, since the recordings carry the ring; the
      // synthetic branch uses nine of them at 0.2 to make up for it.
      modes(b, 0.0f, 140.0f * v * p, 4, (0.05f + 0.03f * b.r()) / p, 0.06f);
    } else {
      wn(b, BP, 0.8f, 2400.0f * v, 1200.0f, 0.0f, 0.025f, 0.4f);
      set_attack(b, 0.0003f);
      modes(b, 0.0f, 260.0f * v * p, 9, (0.16f + 0.1f * b.r()) / p, 0.2f);
    }
    sine(b, 0.0f, 0.15f / p, 150.0f * v * p, 70.0f * p, 0.25f);
    drive(b, 1.5f);
    clk(b, 2000.0f, HP, 0.7f, 3200.0f, 2000.0f, 0.0f, 0.1f + 0.1f * b.r(), 0.12f);
    // About one hit in five adds a ricochet: a sine falls from h to between 0.5 and 0.7 of h, and
    // a narrow noise band falls with it over the same time.
    if (b.r() < 0.22f) {
      const float h = p * (2200.0f + 1600.0f * b.r());
      const float f1 = (0.5f + 0.2f * b.r()) * h;
      const float T = 0.3f + 0.25f * b.r();
      sine(b, 0.02f, T, h, f1, 0.035f);
      wn(b, BP, 6.0f, h, 0.6f * h, 0.02f, T, 0.05f);
    }
  } else {
    const float v = 0.85f + 0.3f * b.r();
    sine(b, 0.0f, 0.18f / p, 90.0f * v * p, 40.0f * p, 0.2f);
    bn(b, LP, 0.7f, 900.0f * v * p, 110.0f, 0.0f, 0.22f / p, 0.4f);
    if (b.open_ground) {
      wn(b, BP, 0.7f, 1100.0f, 600.0f, 0.0f, 0.08f, 0.12f);
      const float d = 0.1f + 0.1f * b.r();
      const float t = 0.5f + 0.3f * b.r();
      wn(b, HP, 0.5f, 3000.0f, 2400.0f, d, t, 0.035f);
      flutter(b, 0.6f, 20.0f);
      set_attack(b, 0.1f);
    } else {
      clk(b, 1500.0f, BP, 0.8f, 2200.0f, 1500.0f, 0.0f, 0.08f, 0.2f);
      // Two to five bits of grit; a draw of 0.5 gives four.
      const int n = 2 + static_cast<int>(4.0f * b.r());
      for (int i = 0; i < n; ++i) {
        const float d = 0.08f + 0.37f * b.r();
        const float f0 = 1400.0f + 1200.0f * b.r();
        wn(b, BP, 1.2f, f0, 900.0f, d, 0.03f, 0.01f + 0.025f * b.r());
      }
    }
  }
}

// W stands for size and shapes every main part: heavier impacts are lower, longer and louder at
// the bottom.
void impact(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const bool F = pl.flag != 0;
  // The upper limit also keeps h positive: 300 - 190 * 1.4 is 34 Hz, while a W near 1.58 would
  // bring it to zero.
  const float W = std::clamp(pl.size, 0.0f, 1.4f);
  const float e = 0.85f + 0.3f * b.r();
  float h = (300.0f - 190.0f * W) * e * p;
  sine(b, 0.0f, (0.2f + 0.3f * W) / p, 0.4f * h, m10(0.18f * h), (0.25f + 0.45f * W) * I);
  drive(b, 1.6f);
  const float Bt = (0.18f + 0.2f * W) / p;
  bn(b, LP, 0.6f, 650.0f * e * p, 80.0f, 0.0f, Bt, 0.45f * I);
  // Ring time of the modes. At W = 1 and p = 1 it is 0.28 s with the flag and 0.16 s without, so
  // flagged impacts ring longer.
  const float k = (W + 1.0f) * (F ? 0.14f : 0.08f) / p;
  const std::uint8_t main_kind = F ? 5 : 4;
  if (has(b, main_kind)) {
    // Playback speed falls with size, from a base of 1.25 at W = 0 to 0.48 at W = 1.4, so one set
    // of recordings covers light and heavy bodies.
    const float t = (1.25f - 0.55f * W) * (0.85f + 0.25f * b.r());
    const float gg = (0.32f + 0.22f * W) * I;
    const Grain gm = *pick_grain(b, main_kind);
    if (F) {
      grain_upto(b, 0.0f, gm, 1.15f * t, Bt, gg);
      set_filter(b, LP, 1800.0f, 600.0f, 0.0f);
      if (has(b, 3)) {
        const Grain g3 = *pick_grain(b, 3);
        grain_upto(b, 0.0f, g3, 0.9f * t, 0.06f / p, 0.18f * I);
      }
    } else {
      grain_once(b, 0.0f, gm, t, gg);
    }
    if (has(b, 7)) {
      const Grain g7 = *pick_grain(b, 7);
      const float d = 0.04f * b.r();
      const float s = (1.3f - 0.5f * W) * (0.8f + 0.4f * b.r());
      grain_once(b, d, g7, s, (0.09f + 0.09f * b.r()) * I);
    }
    // Recorded impacts get four short, faint modes; the branches without a grain use 11 or 7
    // longer ones because the modes are then the main sound.
    modes(b, 0.002f, h, 4, 0.7f * k, 0.04f * I);
  } else if (F) {
    modes(b, 0.002f, h, 11, k, 0.14f * I);
    wn(b, BP, 0.7f, 1800.0f * e, 1000.0f, 0.0f, 0.05f, 0.2f * I);
    set_attack(b, 0.0003f);
  } else {
    modes(b, 0.002f, h, 7, k, 0.11f * I);
    if (b.open_ground) {
      wn(b, BP, 0.6f, 800.0f * e, 400.0f, 0.0f, 0.16f, 0.15f * I);
      wn(b, HP, 0.5f, 3200.0f, 2600.0f, 0.1f, 0.4f + 0.3f * b.r(), 0.025f * I);
      set_attack(b, 0.08f);
    } else {
      const float cr = 800.0f + 700.0f * b.r();
      clk(b, cr, BP, 0.8f, 1700.0f, 1000.0f, 0.0f, 0.08f + 0.07f * b.r(), 0.22f * I);
    }
  }
  // A little over half the impacts bounce once more. h is raised by up to 30 percent first, so the
  // second, weaker hit sounds lighter than the first.
  if (b.r() < 0.55f) {
    const float d = (0.08f + 0.22f * b.r()) / p;
    h *= 1.0f + 0.3f * b.r();
    sine(b, d, 0.12f, 0.4f * h, 0.2f * h, 0.2f * I);
    modes(b, d, h, 4, 0.6f * k, 0.06f * I);
  }
}

// Each strike is three resonators at 1, 2.76 and 5.4 times f, the ratios of a freely vibrating
// bar. Their ring times are divided by the roots of those ratios, 1.661 and 2.324, and their
// levels by 2 and 4, so the high partials fade first.
void clink(B& b) {
  const float p = b.speed;
  const int strikes = b.open_ground ? 1 : 2 + static_cast<int>(2.0f * b.r());
  const float f = (1100.0f + 600.0f * b.r()) * p;
  float gap = 0.09f + 0.06f * b.r();
  float level = 0.03f;
  const float T = b.open_ground ? 0.025f : 0.05f + 0.07f * b.r();
  // Keeps the highest partial below half the sample rate. At 48000 Hz the cap is 21600 Hz, while
  // 5.4 * 1700 * 1.03 is about 9460 Hz at p = 1, so it matters at low rates or high speeds.
  const float cap = 0.45f * b.rate;
  float delay = 0.0f;
  for (int i = 0; i < strikes; ++i) {
    resonator(b, delay, std::min(f * (0.97f + 0.06f * b.r()), cap), T, level);
    resonator(b, delay, std::min(2.76f * f * (0.97f + 0.06f * b.r()), cap), T / 1.6613247f, level / 2.0f);
    resonator(b, delay, std::min(5.4f * f * (0.97f + 0.06f * b.r()), cap), T / 2.32379f, level / 4.0f);
    wn(b, BP, 1.0f, 700.0f, 400.0f, delay, 0.03f, 0.8f * level);
    // Strikes crowd together as they weaken. A first gap of 0.12 s with a factor of 0.6 puts three
    // strikes at 0, 0.12 and 0.192 s.
    delay += gap;
    gap *= 0.5f + 0.2f * b.r();
    level *= 0.4f + 0.2f * b.r();
  }
}

// A creaking saw leads to a snap at D, and the crackle, twigs and low noise are all timed from D.
// b.speed is not used, so every tree falls at the same tempo.
void tree_fall(B& b) {
  const float T1 = 0.3f + 0.3f * b.r();
  const float f0 = 70.0f + 50.0f * b.r();
  saw(b, 0.0f, T1, f0, m10(f0 * (0.7f + 0.6f * b.r())), 0.025f);
  flutter(b, 0.8f, 25.0f);
  set_attack(b, 0.6f * T1);
  // D lies at 40 to 70 percent of the creak, so the trunk breaks while the creak is still
  // sounding. With T1 at 0.45 s and a draw of 0.5, D is about 0.25 s.
  const float D = T1 * (0.4f + 0.3f * b.r());
  wn(b, BP, 0.6f, 1500.0f + 700.0f * b.r(), 900.0f, D, 0.06f, 0.5f);
  set_attack(b, 0.0003f);
  wn(b, BP, 4.0f, 320.0f + 130.0f * b.r(), 260.0f, D, 0.18f, 0.2f);
  sine(b, D, 0.15f, 160.0f, 80.0f, 0.15f);
  {
    const float cr = 300.0f + 500.0f * b.r();
    clk(b, cr, BP, 0.7f, 2200.0f, 1200.0f, D, 0.6f + 0.4f * b.r(), 0.45f);
    flutter(b, 0.7f, 9.0f);
  }
  const int twigs = 2 + static_cast<int>(4.0f * b.r());
  for (int i = 0; i < twigs; ++i) {
    const float d = D + 0.05f + 0.75f * b.r();
    wn(b, HP, 1.0f, 1800.0f, 900.0f, d, 0.035f, 0.12f + 0.18f * b.r());
  }
  bn(b, BP, 1.5f, 520.0f, 260.0f, D, 0.9f, 0.1f);
}

void thud(const Play& pl, B& b) {
  const float I = pl.intensity;
  const float e = 0.85f + 0.3f * b.r();
  sine(b, 0.0f, 0.55f, 64.0f * e, 28.0f, 0.7f * I);
  drive(b, 1.8f);
  bn(b, LP, 0.6f, 700.0f * e, 80.0f, 0.0f, 0.5f, 0.5f * I);
  const float cr = 150.0f + 200.0f * b.r();
  clk(b, cr, BP, 0.8f, 2400.0f, 1400.0f, 0.0f, 0.3f + 0.3f * b.r(), 0.25f * I);
  wn(b, BP, 0.7f, 3200.0f, 1400.0f, 0.0f, 0.5f + 0.3f * b.r(), 0.06f * I);
  flutter(b, 0.5f, 14.0f);
}

void shatter(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  if (has(b, 8)) {
    const float u = 0.85f + 0.3f * b.r();
    const Grain g8 = *pick_grain(b, 8);
    // Stronger breaks play slower and deeper: before u the speed is 0.75 at I = 1 and stops at 0.7
    // from I = 1.2.
    grain_once(b, 0.0f, g8, (1.0f - 0.25f * std::min(I, 1.2f)) * u, 0.34f * I);
    if (grains::count_of(8) > 1) {
      const Grain g8b = *pick_grain(b, 8);
      const float t = (0.5f + 0.3f * b.r()) / p;
      const float d = (0.25f + 0.2f * b.r()) / p;
      const float s = 0.9f + 0.2f * b.r();
      grain_upto(b, d, g8b, s, t, 0.12f * I);
      set_filter(b, HP, 400.0f, 400.0f, 0.0f);
    }
    sine(b, 0.0f, 0.3f / p, 70.0f * u * p, 40.0f * p, 0.3f * I);
    drive(b, 1.6f);
  } else {
    wn(b, BP, 0.5f, (0.85f + 0.3f * b.r()) * 1400.0f * p, 400.0f, 0.0f, 0.7f / p, 0.45f * I);
    const float cr = 300.0f + 400.0f * b.r();
    clk(b, cr, HP, 0.7f, 3800.0f, 2500.0f, 0.03f, (0.5f + 0.4f * b.r()) / p, 0.15f * I);
    wn(b, HP, 0.5f, 4000.0f, 2500.0f, 0.05f, 0.9f / p, 0.06f * I);
    // Three to five ticks between 0.1 and 0.6 s stand for falling shards; their gain stops growing
    // at I = 1.
    ticks(b, 3 + static_cast<int>(3.0f * b.r()), 0.1f, 0.6f, 0.05f * std::min(I, 1.0f));
  }
}

void flock_takeoff(const Play& pl, B& b) {
  std::uint32_t n = pl.count;
  // Level grows with the flock up to 15 birds: 5 give 0.06, 15 or more give 0.18. An empty flock
  // gets a silent layer and no calls.
  const float k = 0.12f * std::min(static_cast<float>(n) / 10.0f, 1.5f);
  {
    // The layer is filled in by hand because the helpers above have no tremolo. Its rate is in
    // cycles per sample, hence the division by b.rate, and the random phase keeps two flocks from
    // beating in step.
    Layer l = template_layer();
    l.source.kind = SourceKind::Noise;
    l.filter = BP;
    l.filter_q = 0.8f;
    l.tremolo_rate = (13.0f + 4.0f * b.r()) / b.rate;
    l.tremolo_phase = b.r();
    add_layer(b, l, 0.0f, 1.6f, 2100.0f, 2100.0f, k, 0.05f);
  }
  if (n > 3) {
    const float pulse = 15.0f + 4.0f * b.r();
    const float d = 0.02f + 0.08f * b.r();
    pulsed_noise(b, d, 1.5f, 2500.0f, 0.9f, pulse, 0.7f * k);
    // Larger flocks are heard through k and the pulsed noise; individual calls stop at six, which
    // limits the layers one voice needs.
    n = std::min<std::uint32_t>(n, 6);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const float f0 = 1500.0f + 600.0f * b.r();
    saw(b, 0.05f + 0.8f * b.r(), 0.14f, f0, 850.0f, 0.035f);
  }
}

void bird_chirp(B& b) {
  const float f = 2800.0f + 1500.0f * b.r();
  // Two to four notes. The inner min covers a draw of exactly 1, which would otherwise give five.
  const int c = 2 + std::min(static_cast<int>(3.0f * b.r()), 2);
  float d = 0.0f;
  for (int i = 0; i < c; ++i) {
    const float fi = f * (0.97f + 0.06f * b.r());
    sine(b, d, 0.07f, fi, m10(1.3f * fi), 0.025f);
    d += 0.1f + 0.05f * b.r();
  }
}

// The low sine falls while the noise band rises from 500 to 1500 Hz, which together suggest the
// push and then the lift. The crackle and low noise start 20 ms later, behind the push.
void jump(B& b) {
  const float p = b.speed;
  const float v = 0.9f + 0.2f * b.r();
  sine(b, 0.0f, 0.3f / p, 80.0f * v * p, m10(36.0f * p), 0.6f);
  drive(b, 2.0f);
  wn(b, LP, 0.6f, 2600.0f, 600.0f, 0.0f, 0.08f, 0.35f);
  wn(b, BP, 0.7f, 500.0f * v * p, m20(1500.0f * p), 0.02f, 0.55f / p, 0.45f);
  flutter(b, 0.4f, 28.0f);
  clk(b, 1200.0f, BP, 0.8f, 2400.0f, 1600.0f, 0.02f, 0.45f / p, 0.15f);
  bn(b, LP, 0.6f, 700.0f * p, 120.0f, 0.02f, 0.6f / p, 0.4f);
}

// Four layers share the length T and the attack a, so they swell and fade as one. At p = 1 that is
// 0.34 s with a 0.1 s rise, and the nearly level frequencies keep the burst steady.
void jet_burst(const Play& pl, B& b) {
  const float p = b.speed;
  // The floor of 0.3 keeps even the weakest burst audible.
  const float U = std::clamp(pl.intensity, 0.3f, 1.0f);
  const float e = 0.95f + 0.1f * b.r();
  const float T = 0.34f / p;
  const float a = 0.1f / p;
  bn(b, LP, 0.7f, 420.0f * e * p, m20(380.0f * e * p), 0.0f, T, 0.55f * U);
  flutter(b, 0.35f, 16.0f + 6.0f * b.r());
  set_attack(b, a);
  wn(b, BP, 0.8f, 1900.0f * e * p, m20(1800.0f * e * p), 0.0f, T, 0.16f * U);
  flutter(b, 0.3f, 30.0f + 10.0f * b.r());
  set_attack(b, a);
  const float cr = 500.0f + 300.0f * b.r();
  clk(b, cr, HP, 0.7f, 3200.0f * p, m20(3000.0f * p), 0.0f, T, 0.05f * U);
  set_attack(b, a);
  sine(b, 0.0f, T, 52.0f * e * p, m10(50.0f * e * p), 0.25f * U);
  drive(b, 1.8f);
  set_attack(b, a);
}

// A thump and two noise bands are common to all landings; the flag then chooses the top layers.
// Those layers last 0.7 to 0.85 of T and so end before the base noise.
void landing(const Play& pl, B& b) {
  const float p = b.speed;
  const float U = std::clamp(pl.intensity, 0.3f, 1.2f);
  const float k = 0.9f + 0.2f * b.r();
  const float T = (0.95f + 0.2f * b.r()) / p;
  sine(b, 0.0f, 0.45f / p, 72.0f * k * p, m10(30.0f * p), 0.55f * U);
  drive(b, 2.2f);
  bn(b, LP, 0.7f, 300.0f * k * p, m20(110.0f * p), 0.0f, T, 0.5f * U);
  set_attack(b, 0.12f / p);
  flutter(b, 0.5f, 14.0f + 6.0f * b.r());
  drive(b, 1.6f);
  wn(b, BP, 0.9f, 650.0f * k * p, m20(280.0f * p), 0.02f, 0.9f * T, 0.26f * U);
  set_attack(b, 0.1f / p);
  flutter(b, 0.6f, 24.0f + 8.0f * b.r());
  // Flag 1 adds a narrow, fluttering band and ringing modes, flag 2 a bright hiss with light
  // crackle, and any other value low, gritty clicks.
  if (pl.flag == 1) {
    wn(b, BP, 4.0f, 2600.0f * k * p, 1700.0f * p, 0.03f, 0.8f * T, 0.1f * U);
    set_attack(b, 0.08f / p);
    flutter(b, 0.55f, 35.0f + 10.0f * b.r());
    clk(b, 1400.0f, HP, 0.7f, 2800.0f * p, 2200.0f * p, 0.02f, 0.8f * T, 0.12f * U);
    modes(b, 0.01f, (170.0f + 30.0f * b.r()) * p, 5, 0.5f / p, 0.05f * U);
  } else if (pl.flag == 2) {
    wn(b, HP, 0.7f, 2400.0f * p, 1300.0f * p, 0.0f, T, 0.14f * U);
    set_attack(b, 0.1f / p);
    flutter(b, 0.4f, 12.0f);
    clk(b, 500.0f, BP, 0.8f, 1400.0f * p, 800.0f * p, 0.02f, 0.7f * T, 0.08f * U);
  } else {
    clk(b, 900.0f, BP, 0.8f, 900.0f * k * p, 420.0f * p, 0.02f, 0.85f * T, 0.22f * U);
    clk(b, 120.0f, LP, 0.7f, 260.0f * p, 140.0f * p, 0.05f, 0.7f * T, 0.25f * U);
  }
}

// Everything sweeps upward, the saw and sine to three times their starting pitch. The main noise
// takes 0.17 s of its 0.24 s to rise, so its peak comes late, as with something swinging past.
void whoosh(B& b) {
  const float p = b.speed;
  const float k = 0.9f + 0.2f * b.r();
  const float T = 0.24f / p;
  saw(b, 0.0f, T, 140.0f * k * p, m10(420.0f * k * p), 0.018f);
  sine(b, 0.0f, T, 70.0f * k * p, m10(210.0f * k * p), 0.07f);
  wn(b, HP, 0.7f, 3000.0f * p, m20(4500.0f * p), 0.0f, 0.12f / p, 0.03f);
  wn(b, BP, 0.9f, 380.0f * k * p, m20(1700.0f * k * p), 0.04f, T, 0.16f);
  set_attack(b, 0.17f / p);
}

// With the flag set the blow lands on something that rings: long modes of 0.9 s carry it and the
// recipe returns early. Without it the blow is a deep thump with a driven noise body.
void kick_hit(const Play& pl, B& b) {
  const float p = b.speed;
  if (pl.flag != 0) {
    wn(b, BP, 0.8f, 3000.0f, 2000.0f, 0.0f, 0.02f, 0.45f);
    set_attack(b, 0.0003f);
    sine(b, 0.0f, 0.22f / p, 95.0f * p, 50.0f * p, 0.45f);
    drive(b, 2.0f);
    modes(b, 0.0f, (240.0f + 40.0f * b.r()) * p, 9, 0.9f, 0.28f);
    modes(b, 0.003f, (850.0f + 150.0f * b.r()) * p, 6, 0.35f, 0.1f);
    patter(b, 0.12f);
    return;
  }
  wn(b, BP, 0.8f, 2200.0f, 1300.0f, 0.0f, 0.025f, 0.55f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.45f / p, (0.92f + 0.16f * b.r()) * 88.0f * p, 36.0f * p, 0.9f);
  drive(b, 2.6f);
  bn(b, LP, 0.6f, 750.0f * p, 80.0f, 0.0f, 0.35f / p, 0.6f);
  drive(b, 1.8f);
  flutter(b, 0.35f, 11.0f);
  // The grain takes over the body, so its modes last 0.16 s instead of 0.5 s and would otherwise
  // blur it.
  if (has(b, 5)) {
    const Grain g5 = *pick_grain(b, 5);
    const float t = (0.3f + 0.1f * b.r()) / p;
    grain_upto(b, 0.0f, g5, 0.8f + 0.15f * b.r(), t, 0.5f);
    set_filter(b, LP, 1400.0f, 500.0f, 0.0f);
    modes(b, 0.0f, (110.0f + 25.0f * b.r()) * p, 6, 0.16f, 0.2f);
    modes(b, 0.006f, (380.0f + 80.0f * b.r()) * p, 4, 0.05f, 0.07f);
  } else {
    modes(b, 0.0f, (110.0f + 25.0f * b.r()) * p, 8, 0.5f, 0.26f);
    modes(b, 0.006f, (380.0f + 80.0f * b.r()) * p, 5, 0.16f, 0.1f);
  }
  clk(b, 1500.0f, BP, 0.8f, 1700.0f, 1100.0f, 0.0f, (0.08f + 0.06f * b.r()) / p, 0.16f);
  patter(b, 0.18f);
}

// Start and end frequencies are equal and b.speed is not used, so the beep always has the same
// pitch.
void beep(B& b) {
  square(b, 0.0f, 0.05f, 1750.0f, 1750.0f, 0.05f);
  sine(b, 0.0f, 0.06f, 1750.0f, 1750.0f, 0.12f);
}

// Three falling tones start 0.28 s apart and last 0.24 s each, leaving gaps of 0.04 s. The hiss
// lasts 2.2 s and carries on well past them.
void overheat_alarm(B& b) {
  for (float d : {0.0f, 0.28f, 0.56f}) {
    saw(b, d, 0.24f, 980.0f, 520.0f, 0.05f);
    sine(b, d, 0.24f, 980.0f, 520.0f, 0.12f);
  }
  wn(b, HP, 0.7f, 4500.0f, 2500.0f, 0.05f, 2.2f, 0.18f);
}

// The second, higher blip starts at 45 ms, after the first has ended at 18 ms, so the two are
// heard as a rising pair.
void lock_blip(B& b) {
  square(b, 0.0f, 0.018f, 2300.0f, 2300.0f, 0.04f);
  square(b, 0.045f, 0.022f, 3100.0f, 3100.0f, 0.035f);
  wn(b, HP, 0.7f, 5000.0f, 5000.0f, 0.0f, 0.03f, 0.05f);
}

// L sets the length of the whole fall, and most later layers are given as fractions of it. With I
// = 1, a draw of 0.5 and p = 1 it is 0.975 * 5, about 4.9 s.
void collapse(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float e = 0.85f + 0.3f * b.r();
  const float L = (0.85f + 0.25f * b.r()) * (2.0f * I + 3.0f) / p;
  wn(b, BP, 0.7f, 1600.0f * e * p, 900.0f, 0.0f, 0.05f, 0.35f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.45f / p, 70.0f * e * p, m10(34.0f * p), 0.4f);
  drive(b, 2.0f);
  bn(b, LP, 0.7f, 220.0f * p, 45.0f, 0.05f, L, 0.45f + 0.3f * I);
  flutter(b, 0.55f, 3.0f + 3.0f * b.r());
  set_attack(b, 0.5f / p);
  drive(b, 1.6f);
  bn(b, LP, 0.6f, 650.0f * e * p, 90.0f, 0.1f, 0.8f * L, 0.3f);
  flutter(b, 0.6f, 7.0f + 4.0f * b.r());
  set_attack(b, 0.3f / p);
  {
    const float cr = 200.0f + 300.0f * b.r();
    clk(b, cr, BP, 0.8f, 1500.0f * e, 800.0f, 0.08f, 0.7f * L, 0.28f);
    flutter(b, 0.5f, 6.0f);
  }
  clk(b, 60.0f + 100.0f * b.r(), HP, 0.7f, 3500.0f, 2200.0f, 0.3f, 0.5f * L, 0.1f);
  // Three boulders at I = 0 and eight at I = 1.
  const int boulders = 3 + static_cast<int>(5.0f * I);
  for (int i = 0; i < boulders; ++i) {
    const float d = (0.25f + (1.55f + 1.2f * I) * b.r()) / p;
    const float w = 0.3f + 0.3f * b.r();
    const float f0 = (46.0f + 16.0f * b.r()) * p;
    // The sine and the noise after it share d, and the noise takes half of w, so they are heard as
    // one boulder.
    sine(b, d, (0.5f + 0.4f * b.r()) / p, f0, m10(24.0f * p), w);
    drive(b, 2.2f);
    bn(b, LP, 0.6f, 900.0f * p, 120.0f, d, 0.4f / p, 0.5f * w);
  }
  // Dust hiss from 0.35 to 0.95 of L; the slow attack brings it in behind the rocks.
  wn(b, HP, 0.5f, 2600.0f, 1800.0f, 0.35f * L, 0.6f * L, 0.04f);
  set_attack(b, 0.25f * L);
  patter(b, 0.3f * I + 0.4f);
}

// A low, fluttering saw and a noise band swell together over T, with snaps scattered across them
// and crackle starting at half of T.
void structure_groan(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float T = (0.5f + 0.4f * b.r()) / p;
  const float f = (38.0f + 20.0f * b.r()) * p;
  saw(b, 0.0f, T, f, m10(f * (0.75f + 0.45f * b.r())), 0.06f + 0.06f * I);
  flutter(b, 0.8f, 14.0f + 8.0f * b.r());
  set_attack(b, 0.4f * T);
  bn(b, LP, 0.8f, 260.0f * p, 70.0f, 0.0f, T, 0.18f + 0.12f * I);
  flutter(b, 0.6f, 5.0f);
  set_attack(b, 0.3f * T);
  const int snaps = 2 + static_cast<int>(3.0f * I);
  for (int i = 0; i < snaps; ++i) {
    const float f0 = 1400.0f + 1000.0f * b.r();
    // Snaps fall between 0.05 s and 1.1 T, so a late one can sound just after the groan has ended.
    const float d = 0.05f + (1.1f * T - 0.05f) * b.r();
    wn(b, BP, 0.7f, f0, 900.0f, d, 0.025f, 0.15f + 0.15f * b.r());
    set_attack(b, 0.0003f);
  }
  const float cr = 150.0f + 250.0f * b.r();
  clk(b, cr, BP, 0.8f, 1800.0f, 1100.0f, 0.5f * T, 0.3f + 0.3f * b.r(), 0.12f + 0.1f * I);
  wn(b, HP, 0.5f, 3000.0f, 2000.0f, 0.4f * T, 0.6f + 0.4f * b.r(), 0.03f);
  set_attack(b, 0.2f);
}

void charge_up(B& b) {
  const float p = b.speed;
  const float h = (0.9f + 0.2f * b.r()) * 150.0f * p;
  saw(b, 0.0f, 0.55f / p, h, m10(3.2f * h), 0.03f);
  set_attack(b, 0.35f / p);
  sine(b, 0.0f, 0.55f / p, 0.5f * h, m10(1.6f * h), 0.08f);
  set_attack(b, 0.35f / p);
  wn(b, HP, 0.7f, 2800.0f * p, m20(5200.0f * p), 0.05f, 0.45f / p, 0.05f);
  modes(b, 0.5f / p, 220.0f * p, 5, 0.12f, 0.08f);
}

// A struck click, a driven sub and ringing modes. On open ground the crackle drops from 0.12 to
// 0.04, since there is less around to rattle.
void clank(B& b) {
  const float p = b.speed;
  wn(b, BP, 0.8f, 1800.0f, 900.0f, 0.0f, 0.03f, 0.5f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.5f / p, 70.0f * p, m10(30.0f * p), 0.9f);
  drive(b, 2.5f);
  bn(b, LP, 0.6f, 600.0f * p, 60.0f, 0.0f, 0.6f / p, 0.7f);
  flutter(b, 0.4f, 9.0f);
  modes(b, 0.0f, 180.0f * p, 6, 0.25f, 0.2f);
  clk(b, 900.0f, BP, 0.8f, 2000.0f, 1200.0f, 0.02f, 0.4f / p, b.open_ground ? 0.04f : 0.12f);
}

// The second sine, near 200 Hz, keeps the boom audible where the deep one from 110 to 45 Hz is too
// low to be heard. patter adds the late tail.
void gun_boom(B& b) {
  const float p = b.speed;
  wn(b, HP, 0.7f, 1500.0f, 900.0f, 0.0f, 0.02f, 0.3f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.35f / p, 110.0f * p, m10(45.0f * p), 0.8f);
  drive(b, 2.2f);
  sine(b, 0.0f, 0.2f / p, 230.0f * p, m10(170.0f * p), 0.22f);
  bn(b, LP, 0.6f, 500.0f * p, 70.0f, 0.0f, 0.5f / p, 0.5f);
  flutter(b, 0.35f, 7.0f);
  patter(b, 0.3f);
}

// The flight is sampled at its start and at t: doppler gives distance and pitch factor at both
// ends, and the filters sweep from one to the other. Narrow filters of 40 and 36 turn the
// recording into two whistling bands, the second at 1.52 times the first.
void shell_whistle(const Play& pl, B& b) {
  const float p = b.speed;
  const float t = std::clamp(pl.flight_time, 0.3f, 2.0f);
  const auto [d0, D0] = doppler(b.listener, pl.position, pl.velocity, pl.gravity, 0.0f);
  const auto [d1, D1] = doppler(b.listener, pl.position, pl.velocity, pl.gravity, t);
  // Ratio of the levels at the end and at the start of the flight, with 70 being the reference
  // that params_for_kind gives this kind. Coming in from 140 to 70 gives 5 / 2 = 2.5, so the
  // whistle grows as the shell nears.
  const float level = (1.0f + (d0 / 70.0f) * (d0 / 70.0f)) / (1.0f + (d1 / 70.0f) * (d1 / 70.0f));
  if (b.grains_ready && grains::count_of(13) > 1) {
    // Ordinal 1 is the second recording of kind 13, which is why the test asks for more than one
    // row.
    const Grain g = *grains::pick(13, 1);
    const float T = t / p;
    const float F0 = (0.9f + 0.2f * b.r()) * 2100.0f * p;
    // Lowers the pitch by 18 to 30 percent on top of the Doppler shift, as if the shell were
    // slowing down.
    const float A = 0.7f + 0.12f * b.r();
    grain(b, 0.0f, g, 1.1f + 0.3f * b.r(), T, 1.1f);
    set_attack(b, 0.25f * T);
    set_filter(b, BP, F0 * D0, F0 * A * D1, 40.0f);
    decay_to(b, level);
    grain(b, 0.0f, g, 1.1f + 0.3f * b.r(), T, 0.38f);
    set_attack(b, 0.3f * T);
    set_filter(b, BP, 1.52f * F0 * D0, 1.52f * F0 * A * D1, 36.0f);
    decay_to(b, level);
    grain(b, 0.0f, g, 1.2f + 0.3f * b.r(), T, 0.03f);
    set_attack(b, 0.4f * T);
    set_filter(b, HP, 1800.0f * D0, 1300.0f * D1, 0.0f);
    decay_to(b, level);
  } else {
    const float h = (0.92f + 0.16f * b.r()) * 2300.0f * p;
    sine(b, 0.0f, 1.05f / p, h, 0.32f * h, 0.07f);
    set_attack(b, 0.8f / p);
    wn(b, BP, 0.8f, 0.8f * h, 0.3f * h, 0.0f, 1.05f / p, 0.04f);
    set_attack(b, 0.8f / p);
  }
}

// A short click starts the modes, and 10 ms later a faint sine falls from h to 0.45 h, which gives
// the ping its glancing end.
void armour_ping(B& b) {
  const float p = b.speed;
  wn(b, BP, 0.8f, 3000.0f, 2000.0f, 0.0f, 0.02f, 0.3f);
  set_attack(b, 0.0003f);
  modes(b, 0.0f, (800.0f + 200.0f * b.r()) * p, 6, 0.18f, 0.14f);
  const float h = (2800.0f + 800.0f * b.r()) * p;
  sine(b, 0.01f, 0.32f / p, h, m10(0.45f * h), 0.05f);
}

// Pitch hardly moves and all three layers share the length and the 0.12 s attack, so this is a
// steady hum. The saw flutters at a quarter of its own frequency, 24 Hz for h = 96, which roughens
// it.
void servo_hum(B& b) {
  const float p = b.speed;
  const float T = 0.42f / p;
  const float h = (0.97f + 0.06f * b.r()) * 96.0f * p;
  saw(b, 0.0f, T, h, h, 0.02f);
  set_attack(b, 0.12f);
  flutter(b, 0.5f, h / 4.0f);
  wn(b, BP, 0.6f, 700.0f * p, m20(700.0f * p), 0.0f, T, 0.02f);
  set_attack(b, 0.12f);
  flutter(b, 0.6f, 38.0f);
  sine(b, 0.0f, T, 640.0f * p, m10(650.0f * p), 0.006f);
  set_attack(b, 0.12f);
}

// Falling chirps make the crack: three sines start at f, 0.72 f and 0.8 f and drop to a tenth of
// that or less. The later ones are quieter and act as echoes of the first.
void ice_crack(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float k = 0.85f + 0.35f * b.r();
  wn(b, HP, 0.7f, 3000.0f * k, 2000.0f, 0.0f, 0.012f, 0.35f * I);
  set_attack(b, 0.0002f);
  const float T = (0.28f + 0.22f * b.r()) / p;
  const float f = k * (2200.0f + 1200.0f * b.r()) * p;
  sine(b, 0.003f, T, f, m10(f * (0.06f + 0.04f * b.r())), 0.07f * I);
  sine(b, 0.018f, 1.3f * T, 0.72f * f, m10(0.05f * f), 0.045f * I);
  {
    const float d = 0.15f + 0.17f * b.r();
    sine(b, d, 0.9f * T, 0.8f * f, m10(0.07f * f), 0.025f * I);
  }
  {
    const float cr = std::min(400.0f + 400.0f * b.r(), b.rate);
    clk(b, cr, BP, 0.8f, 2400.0f, 1500.0f, 0.0f, (0.08f + 0.1f * b.r()) / p, 0.08f * I);
  }
  // Only strong cracks have a low boom. Its gain counts from 0.5, not 0.6, so it enters at about
  // 0.045 rather than at zero and reaches 0.225 at I = 1.
  if (I > 0.6f) {
    sine(b, 0.0f, 0.5f / p, 62.0f * p, 34.0f * p, 0.45f * (I - 0.5f));
    drive(b, 1.6f);
  }
}

void ice_break(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  wn(b, HP, 0.7f, 2600.0f, 1800.0f, 0.0f, 0.02f, 0.5f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.6f / p, 72.0f * p, m10(30.0f * p), 0.55f + 0.25f * I);
  drive(b, 2.0f);
  {
    const float cr = 500.0f + 400.0f * b.r();
    clk(b, cr, BP, 0.8f, 2200.0f, 1400.0f, 0.0f, (0.5f + 0.3f * b.r()) / p, 0.28f);
  }
  wn(b, BP, 0.6f, 700.0f * p, m20(300.0f * p), 0.05f, 0.9f / p, 0.3f);
  set_attack(b, 0.08f);
  for (int i = 0; i < 4; ++i) {
    const float f = (500.0f + 600.0f * b.r()) * p;
    const float d = 0.1f + 0.6f * b.r();
    resonator(b, d, f, 0.04f + 0.05f * b.r(), 0.05f);
  }
  const float h = (2000.0f + 1000.0f * b.r()) * p;
  sine(b, 0.01f, 0.45f / p, h, m10(0.08f * h), 0.05f);
  ticks(b, 5, 0.3f, 1.0f, 0.05f);
}

// The attacks take up most of the 1.6 s, so hiss, crackle and hum build toward the end instead of
// dying away. The hum enters at 0.2 s and also ends at about 1.6 s when p is 1.
void spark_hiss(B& b) {
  const float p = b.speed;
  wn(b, HP, 0.7f, 3800.0f * p, m20(6000.0f * p), 0.0f, 1.6f / p, 0.07f);
  set_attack(b, 1.2f / p);
  clk(b, 500.0f + 400.0f * b.r(), BP, 0.9f, 3200.0f, 4200.0f, 0.0f, 1.6f / p, 0.22f);
  set_attack(b, 1.3f / p);
  const float h = (0.98f + 0.04f * b.r()) * 100.0f * p;
  saw(b, 0.2f, 1.4f / p, h, m10(1.05f * h), 0.025f);
  set_attack(b, 1.0f / p);
}

void thunder(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  wn(b, HP, 0.6f, 4200.0f, 1800.0f, 0.0f, 0.05f, 0.9f * I);
  set_attack(b, 0.0002f);
  drive(b, 2.5f);
  clk(b, 900.0f + 600.0f * b.r(), BP, 0.7f, 2200.0f, 900.0f, 0.0f, 0.3f / p, 0.4f * I);
  sine(b, 0.0f, 1.2f / p, 60.0f * p, m10(26.0f * p), 0.6f);
  drive(b, 2.2f);
  const float T = (2.4f + b.r()) / p;
  bn(b, LP, 0.6f, 900.0f * p, 70.0f, 0.04f, T, 0.85f);
  set_attack(b, 0.12f);
  flutter(b, 0.55f, 3.0f + 2.0f * b.r());
  drive(b, 1.6f);
  bn(b, LP, 0.5f, 260.0f * p, 50.0f, 0.3f, 0.8f * T, 0.55f);
  set_attack(b, 0.4f);
  flutter(b, 0.6f, 2.0f);
}

// The attacks of 2.2 and 2.0 s in layers of 2.7 s make this a swell that peaks near its end.
// Flutter at 5.5 and 3.1 Hz never falls into step for long, which keeps the rumble uneven.
void eruption_rumble(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  sine(b, 0.0f, 2.7f / p, 34.0f * p, m10(46.0f * p), 0.5f + 0.3f * I);
  set_attack(b, 2.2f / p);
  flutter(b, 0.5f, 5.5f);
  drive(b, 2.4f);
  bn(b, LP, 0.7f, 160.0f * p, m20(260.0f * p), 0.0f, 2.7f / p, 0.55f);
  set_attack(b, 2.0f / p);
  flutter(b, 0.45f, 3.1f);
  clk(b, 40.0f + 40.0f * b.r(), BP, 0.7f, 1500.0f, 2400.0f, 0.6f / p, 2.0f / p, 0.1f);
  set_attack(b, 1.2f / p);
}

// The flag makes the larger eruption: H grows from 3.6 to 5.5 s at p = 1 and Y lifts the gains
// from 0.8 to 1.
void eruption_blast(const Play& pl, B& b) {
  const float p = b.speed;
  const bool F = pl.flag != 0;
  const float Y = F ? 1.0f : 0.8f;
  const float H = (F ? 5.5f : 3.6f) / p;
  wn(b, BP, 0.7f, 900.0f, 300.0f, 0.0f, 0.06f, 0.8f * Y);
  set_attack(b, 0.0005f);
  drive(b, 2.6f);
  sine(b, 0.0f, 1.4f / p, 48.0f * p, m10(22.0f * p), 0.9f * Y);
  drive(b, 2.8f);
  bn(b, LP, 0.6f, 520.0f * p, m20(140.0f * p), 0.05f, H, 0.7f * Y);
  set_attack(b, 0.25f);
  flutter(b, 0.5f, 2.5f + 1.5f * b.r());
  drive(b, 1.8f);
  wn(b, BP, 0.6f, 1300.0f * p, m20(700.0f * p), 0.1f, 0.9f * H, 0.18f * Y);
  set_attack(b, 0.3f);
  flutter(b, 0.6f, 7.0f);
  clk(b, 60.0f + 60.0f * b.r(), BP, 0.7f, 1100.0f, 600.0f, 0.1f, 0.8f * H, 0.2f * Y);
  // Three late, soft thumps between 1.2 and 2.6 s suggest falling rock.
  for (int i = 0; i < 3; ++i) {
    const float d = (1.2f + 1.4f * b.r()) / p;
    sine(b, d, 0.3f / p, 70.0f * p, m10(32.0f * p), 0.25f * Y);
  }
}

void steam_hiss(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float T = (0.5f + 0.7f * I) / p;
  wn(b, HP, 0.6f, 3200.0f * p, m20(2400.0f * p), 0.0f, T, 0.25f + 0.2f * I);
  set_attack(b, 0.04f);
  clk(b, std::min(600.0f + 500.0f * b.r(), b.rate), BP, 0.8f, 4200.0f, 3000.0f, 0.0f, 0.8f * T, 0.1f);
}

// A burst of clicks and a short noise tap, with three small resonators placed at random within
// 0.12 s so that no two ticks match.
void metal_tick(B& b) {
  const float p = b.speed;
  const float cr = 1400.0f + 800.0f * b.r();
  clk(b, cr, BP, 0.9f, 2600.0f, 1800.0f, 0.0f, (0.12f + 0.08f * b.r()) / p, 0.3f);
  wn(b, BP, 0.7f, 1800.0f * p, m20(900.0f * p), 0.0f, 0.05f, 0.12f);
  for (int i = 0; i < 3; ++i) {
    const float f = (2400.0f + 1800.0f * b.r()) * p;
    resonator(b, 0.02f + 0.1f * b.r(), f, 0.03f, 0.03f);
  }
}

// A rising sweep under six blips of constant pitch. Sweep and blips derive from the same f, so
// they stay in tune with each other.
void targeting_beeps(B& b) {
  const float p = b.speed;
  const float f = (1500.0f + 150.0f * b.r()) * p;
  sine(b, 0.0f, 0.8f / p, f, m10(1.6f * f), 0.05f);
  set_attack(b, 0.35f);
  square(b, 0.0f, 0.8f / p, 0.5f * f, m10(0.8f * f), 0.012f);
  set_attack(b, 0.5f);
  // The gaps shrink from 0.2 to 0.08 s while the gains climb, so the blips hurry toward the lock.
  // Both arrays need the same length as the loop.
  static constexpr float kDelays[] = {0.0f, 0.2f, 0.37f, 0.51f, 0.62f, 0.7f};
  static constexpr float kGains[] = {0.05f, 0.06f, 0.07f, 0.08f, 0.09f, 0.1f};
  const float blip = m10(1.33f * f);
  for (int i = 0; i < 6; ++i) sine(b, kDelays[i] / p, 0.03f / p, blip, blip, kGains[i]);
}

// A click and a short falling sine make the thump; the hiss and crackle share T and start 20 ms
// later, as air let out after the stroke.
void pneumatic_thump(B& b) {
  const float p = b.speed;
  wn(b, BP, 0.8f, m20(1500.0f * p), 900.0f, 0.0f, 0.03f, 0.25f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.08f / p, 180.0f * p, m10(90.0f * p), 0.12f);
  const float T = (0.25f + 0.15f * b.r()) / p;
  wn(b, HP, 0.6f, 3200.0f * p, m20(2200.0f * p), 0.02f, T, 0.04f);
  clk(b, 900.0f + 500.0f * b.r(), BP, 0.8f, 2600.0f, 1800.0f, 0.02f, T, 0.03f);
}

// One ringing strike, then five clicks from the table below, each a noise tap of 6 ms with two
// faint modes at a freshly drawn pitch.
void ratchet(B& b) {
  const float p = b.speed;
  wn(b, BP, 0.8f, 2400.0f, 1400.0f, 0.0f, 0.02f, 0.3f);
  set_attack(b, 0.0003f);
  modes(b, 0.0f, (520.0f + 160.0f * b.r()) * p, 6, 0.16f / p, 0.12f);
  sine(b, 0.0f, 0.1f / p, 130.0f * p, m10(80.0f * p), 0.12f);
  // The gaps widen from 35 to 59 ms as the gains fall, so the ratchet slows down and comes to
  // rest.
  static constexpr float kDelays[] = {0.07f, 0.105f, 0.148f, 0.199f, 0.258f};
  static constexpr float kGains[] = {0.16f, 0.14f, 0.12f, 0.10f, 0.08f};
  for (int i = 0; i < 5; ++i) {
    const float d = kDelays[i] / p;
    wn(b, BP, 0.8f, 3200.0f * p, 1500.0f, d, 0.006f, kGains[i]);
    modes(b, d, (1300.0f + 300.0f * b.r()) * p, 2, 0.02f, 0.03f);
  }
}

// Load is heard as pitch and level together: the base goes from 90 Hz at I = 0 to 160 Hz at I = 1,
// and the gains double. The sine an octave below thickens the saw.
void motor_whine(const Play& pl, B& b) {
  const float p = b.speed, I = pl.intensity;
  const float f = (0.95f + 0.1f * b.r()) * (90.0f + 70.0f * I) * p;
  saw(b, 0.0f, 0.42f / p, f, m10(1.08f * f), 0.016f + 0.016f * I);
  set_attack(b, 0.12f);
  flutter(b, 0.4f, 11.0f);
  sine(b, 0.0f, 0.4f / p, 0.5f * f, m10(0.46f * f), 0.03f + 0.03f * I);
  set_attack(b, 0.1f);
  clk(b, std::min(300.0f + 500.0f * I, b.rate), BP, 0.8f, 1900.0f, 1200.0f, 0.0f, 0.42f / p, 0.02f + 0.02f * I);
}

// The saw drops from 2 s to 0.7 s in pitch within 0.3 s, like a string losing its tension. The
// modes at 0.5 s come after a short silence, as the loose end striking something.
void wire_snap(B& b) {
  const float p = b.speed;
  const float s = (260.0f + 80.0f * b.r()) * p;
  saw(b, 0.0f, 0.3f / p, 2.0f * s, m10(0.7f * s), 0.05f);
  set_attack(b, 0.0005f);
  wn(b, HP, 0.7f, 3000.0f, 2000.0f, 0.0f, 0.05f, 0.12f);
  modes(b, 0.5f / p, 2.6f * s, 4, 0.12f, 0.04f);
}

// A 10 ms tick, a driven noise body and a small falling sine; the faint modes follow 20 ms later
// so that they do not mask the tick.
void servo_clack(B& b) {
  const float p = b.speed;
  wn(b, HP, 0.7f, 3400.0f, 2400.0f, 0.0f, 0.01f, 0.22f);
  set_attack(b, 0.0003f);
  const float k = 0.9f + 0.22f * b.r();
  wn(b, BP, 0.7f, 1800.0f * k * p, 900.0f, 0.0f, (0.04f + 0.03f * b.r()) / p, 0.18f);
  drive(b, 1.6f);
  sine(b, 0.0f, 0.08f / p, 150.0f * k * p, m10(90.0f * p), 0.12f);
  modes(b, 0.02f, (700.0f + 200.0f * b.r()) * p, 3, 0.04f, 0.02f);
}

// The main tear comes first, then a second noise tap 50 to 120 ms later and three small ringing
// pieces between 0.08 and 0.35 s.
void part_torn(B& b) {
  const float p = b.speed;
  wn(b, BP, 0.8f, 2200.0f, 1300.0f, 0.0f, 0.03f, 0.4f);
  set_attack(b, 0.0003f);
  sine(b, 0.0f, 0.25f / p, 110.0f * p, m10(50.0f * p), 0.3f);
  drive(b, 1.8f);
  modes(b, 0.0f, (380.0f + 100.0f * b.r()) * p, 7, 0.2f / p, 0.1f);
  wn(b, BP, 0.7f, 900.0f * p, 500.0f, 0.05f + 0.07f * b.r(), 0.08f, 0.25f);
  {
    const float cr = 600.0f + 400.0f * b.r();
    clk(b, cr, HP, 0.7f, 4200.0f, 3000.0f, 0.02f, (0.4f + 0.3f * b.r()) / p, 0.06f);
  }
  for (int i = 0; i < 3; ++i) {
    const float d = 0.08f + 0.27f * b.r();
    modes(b, d, (500.0f + 400.0f * b.r()) * p, 3, 0.06f, 0.03f);
  }
}

// W runs from a light gun to a heavy one: pitch range, length, drive and level all grow with it. L
// keeps a fifth of the level at W = 0, and the drive caps of 3 are reached early, at W = 0.5 for
// the low sine.
void muzzle_blast(const Play& pl, B& b) {
  const float p = b.speed;
  const float W = std::clamp(pl.intensity, 0.0f, 1.0f);
  const float L = 0.2f + 0.8f * W;
  const float bb = 0.95f + 0.1f * b.r();
  wn(b, HP, 0.7f, (2600.0f + 2400.0f * W) * p, m20(1800.0f * p), 0.0f, (0.02f + 0.03f * W) / p, 0.55f * L);
  set_attack(b, 0.0003f);
  drive(b, std::min(1.6f + 1.4f * W, 3.0f));
  const float Tc = (0.08f + 0.22f * W) / p;
  saw(b, 0.0f, Tc, (1100.0f + 2600.0f * W) * bb * p, m10((160.0f + 90.0f * W) * bb * p), 0.12f * L);
  set_filter(b, LP, (2500.0f + 6000.0f * W) * p, m20(500.0f * p), 0.0f);
  drive(b, std::min(1.5f + 1.5f * W, 3.0f));
  sine(b, 0.0f, 0.7f * Tc, (2400.0f + 3000.0f * W) * bb * p, m10(700.0f * bb * p), 0.04f * L);
  clk(b, std::min(900.0f + 2600.0f * W, b.rate), BP, 0.8f, (2800.0f + 2200.0f * W) * p, m20(1500.0f * p), 0.0f,
      (0.06f + 0.25f * W) / p, 0.22f * L);
  wn(b, BP, 0.7f, (1400.0f + 1600.0f * W) * p, 380.0f, 0.003f, (0.12f + 0.4f * W) / p, 0.3f * L);
  drive(b, std::min(1.4f + 1.2f * W, 3.0f));
  sine(b, 0.0f, (0.1f + 0.47f * W) / p, (95.0f + 20.0f * W) * bb * p, m10(38.0f * p), 0.15f + 0.5f * W);
  drive(b, std::min(1.8f + 2.4f * W, 3.0f));
  bn(b, LP, 0.6f, (600.0f + 300.0f * W) * p, 60.0f, 0.0f, (0.12f + 0.53f * W) / p, 0.1f + 0.35f * W);
  drive(b, 1.4f);
  patter(b, 0.06f + 0.16f * W);
  // The flag stacks a full heavy shot on top, with fixed gains that do not depend on W, and a
  // second patter for a denser tail.
  if (pl.flag != 0) {
    wn(b, HP, 0.6f, 4200.0f * p, 1600.0f * p, 0.0f, 0.05f, 0.85f);
    set_attack(b, 0.0002f);
    drive(b, 2.6f);
    clk(b, 1100.0f + 500.0f * b.r(), BP, 0.7f, 2400.0f * p, 800.0f * p, 0.0f, 0.35f / p, 0.38f);
    sine(b, 0.0f, 1.0f / p, 64.0f * bb * p, 26.0f * p, 0.8f);
    drive(b, 3.0f);
    if (has(b, 2)) {
      const Grain g2 = *pick_grain(b, 2);
      const float t = (0.5f + 0.2f * b.r()) / p;
      grain_upto(b, 0.0f, g2, (0.8f + 0.15f * b.r()) * bb, t, 0.5f);
      set_filter(b, LP, 2400.0f, 400.0f, 0.0f);
      drive(b, 2.0f);
    }
    bn(b, LP, 0.6f, 800.0f * p, 70.0f, 0.03f, (1.4f + 0.4f * b.r()) / p, 0.6f);
    set_attack(b, 0.06f);
    flutter(b, 0.5f, 4.0f + 2.0f * b.r());
    drive(b, 1.6f);
    sine(b, 0.02f, 0.9f / p, 1900.0f * bb * p, 1100.0f * bb * p, 0.035f);
    flutter(b, 0.4f, 11.0f);
    patter(b, 0.3f);
  }
}

// Built like the muzzle blast, with brighter noise and a high, sizzling band that starts 10 ms in.
// L starts at 0.25, so weak strikes keep a quarter of the level.
void lance_strike(const Play& pl, B& b) {
  const float p = b.speed;
  const bool F = pl.flag != 0;
  const float W = std::clamp(pl.intensity, 0.0f, 1.0f);
  const float L = 0.25f + 0.75f * W;
  const float bb = 0.94f + 0.12f * b.r();
  wn(b, HP, 0.7f, (3000.0f + 2000.0f * W) * p, m20(1500.0f * p), 0.0f, (0.015f + 0.03f * W) / p, 0.6f * L);
  set_attack(b, 0.0002f);
  drive(b, std::min(2.0f + 1.5f * W, 3.0f));
  clk(b, std::min(700.0f + 2400.0f * W, b.rate), BP, 0.8f, (2400.0f + 1800.0f * W) * p, m20(1300.0f * p), 0.0f,
      (0.08f + 0.35f * W) / p, 0.25f * L);
  saw(b, 0.0f, (0.06f + 0.2f * W) / p, (620.0f + 500.0f * W) * bb * p, m10((110.0f + 40.0f * W) * bb * p), 0.08f * L);
  set_filter(b, LP, (2000.0f + 4000.0f * W) * p, m20(400.0f * p), 0.0f);
  drive(b, 1.6f);
  wn(b, BP, 0.6f, (5200.0f + 1500.0f * W) * p, m20(2500.0f * p), 0.01f, (0.15f + 0.5f * W) / p, 0.12f * L);
  set_attack(b, 0.02f);
  sine(b, 0.0f, (0.08f + 0.3f * W) / p, (110.0f + 10.0f * W) * bb * p, m10(45.0f * p), 0.2f + 0.5f * W);
  drive(b, std::min(2.0f + 2.0f * W, 3.0f));
  bn(b, LP, 0.6f, (900.0f + 400.0f * W) * p, 80.0f, 0.0f, (0.1f + 0.4f * W) / p, 0.1f + 0.35f * W);
  if (W > 0.45f && has(b, 2)) {
    const Grain g2 = *pick_grain(b, 2);
    const float t = (0.25f + 0.4f * W) / p;
    const float s = (1.05f + 0.2f * b.r()) * bb;
    // The grain enters at 0.15 just above W = 0.45 and grows to 0.65 at W = 1; the flag adds
    // another 0.15.
    grain_upto(b, 0.0f, g2, s, t, 0.15f + 0.5f * (W - 0.45f) / 0.55f + (F ? 0.15f : 0.0f));
    set_filter(b, LP, 3000.0f, 400.0f, 0.0f);
    drive(b, 1.6f);
  }
  if (F) {
    sine(b, 0.0f, 0.7f / p, 58.0f * bb * p, 28.0f * p, 0.6f);
    drive(b, 2.6f);
    bn(b, LP, 0.6f, 700.0f * p, 70.0f, 0.02f, (0.9f + 0.3f * b.r()) / p, 0.4f);
    set_attack(b, 0.04f);
  }
  patter(b, 0.08f + 0.2f * W + (F ? 0.1f : 0.0f));
}

}  // namespace

VoiceParams params_for_kind(const Play& pl) {
  const float I = pl.intensity;
  const bool F = pl.flag != 0;
  auto P = [&](float send, float reference, float gain) { return VoiceParams{pl.position, send, reference, gain}; };
  switch (pl.kind) {
    case 0: return P(0.25f, 35.0f, 0.9f * I);
    case 1: return P(0.1f, 30.0f, 0.02f);
    case 2: return P(0.5f, F ? 55.0f : 45.0f, 0.7f);
    case 3: return P(0.45f, 50.0f, 0.5f);
    case 4: return P(0.9f, 80.0f, I);
    case 5: return P(0.3f, 35.0f, 0.45f);
    case 6: return P(0.3f, 30.0f + 15.0f * pl.size, 0.5f * I);
    case 7: return P(0.05f, 18.0f, 0.03f);
    case 8: return P(0.4f, 45.0f, 0.25f);
    case 9: return P(0.4f, 45.0f, 0.7f * I);
    case 10: return P(0.3f, 40.0f, 0.45f * I);
    case 11: return P(0.2f, 40.0f, 0.1f);
    case 12: return P(0.3f, 50.0f, 0.025f);
    case 13: return P(0.4f, 60.0f, 0.7f);
    case 14: return P(0.3f, 55.0f, 0.3f + 0.25f * I);
    case 15: return P(0.35f, 50.0f, 0.6f * std::min(I, 1.0f));
    case 16: return P(0.15f, 35.0f, 0.15f);
    case 17: return P(0.45f, 55.0f, 0.85f);
    case 18: return P(0.05f, 400.0f, 0.3f);
    case 19: return P(0.1f, 400.0f, 0.4f);
    case 20: return P(0.05f, 400.0f, 0.18f);
    case 21: return P(0.9f, 90.0f + 40.0f * I, 0.9f);
    case 22: return P(0.7f, 60.0f, 0.35f + 0.25f * I);
    case 23: return P(0.2f, 40.0f, 0.3f);
    case 24: return P(0.6f, 55.0f, 0.8f);
    case 25: return P(0.7f, 75.0f, 0.6f);
    case 26: return P(0.2f, 70.0f, 0.25f);
    case 27: return P(0.4f, 45.0f, 0.35f);
    case 28: return P(0.1f, 28.0f, 0.06f);
    case 29: return P(0.6f, 70.0f, 0.2f + 0.3f * I);
    case 30: return P(0.7f, 70.0f, 0.6f + 0.2f * I);
    case 31: return P(0.2f, 45.0f, 0.3f);
    case 32: return P(0.95f, 260.0f, 0.75f + 0.2f * I);
    case 33: return P(0.6f, 90.0f, 0.35f + 0.3f * I);
    case 34: return P(0.9f, F ? 220.0f : 140.0f, F ? 0.95f : 0.8f);
    case 35: return P(0.2f, 30.0f, 0.15f + 0.2f * I);
    case 36: return P(0.1f, 22.0f, 0.08f);
    case 37: return P(0.15f, 35.0f, 0.16f);
    case 38: return P(0.2f, 30.0f, 0.2f);
    case 39: return P(0.25f, 40.0f, 0.34f);
    case 40: return P(0.15f, 30.0f, 0.14f + 0.12f * I);
    case 41: return P(0.3f, 35.0f, 0.2f);
    case 42: return P(0.3f, 30.0f, 0.18f);
    case 43: return P(0.4f, 40.0f, 0.22f);
    case 44: return P(F ? 0.8f : 0.35f + 0.35f * I, F ? 140.0f : 40.0f + 40.0f * I, F ? 0.95f : 0.2f + 0.6f * I);
    // Covers kind 45, the last one a Play may carry.
    default:
      return P(0.5f + 0.35f * I, 40.0f + 60.0f * I + (F ? 30.0f : 0.0f), 0.18f + 0.55f * I + (F ? 0.15f : 0.0f));
  }
}

// A recipe only adds layers to b; position, send and gain come from params_for_kind. Kind 45 takes
// the default branch, as it does there.
void setup(const Play& pl, VoiceBuilder& b) {
  switch (pl.kind) {
    case 0: return footstep(pl, b);
    case 1: return servo_whir(b);
    case 2: return cannon_shot(pl, b);
    case 3: return rocket_launch(b);
    case 4: return explosion(pl, b);
    case 5: return projectile_hit(pl, b);
    case 6: return impact(pl, b);
    case 7: return clink(b);
    case 8: return tree_fall(b);
    case 9: return thud(pl, b);
    case 10: return shatter(pl, b);
    case 11: return flock_takeoff(pl, b);
    case 12: return bird_chirp(b);
    case 13: return jump(b);
    case 14: return jet_burst(pl, b);
    case 15: return landing(pl, b);
    case 16: return whoosh(b);
    case 17: return kick_hit(pl, b);
    case 18: return beep(b);
    case 19: return overheat_alarm(b);
    case 20: return lock_blip(b);
    case 21: return collapse(pl, b);
    case 22: return structure_groan(pl, b);
    case 23: return charge_up(b);
    case 24: return clank(b);
    case 25: return gun_boom(b);
    case 26: return shell_whistle(pl, b);
    case 27: return armour_ping(b);
    case 28: return servo_hum(b);
    case 29: return ice_crack(pl, b);
    case 30: return ice_break(pl, b);
    case 31: return spark_hiss(b);
    case 32: return thunder(pl, b);
    case 33: return eruption_rumble(pl, b);
    case 34: return eruption_blast(pl, b);
    case 35: return steam_hiss(pl, b);
    case 36: return metal_tick(b);
    case 37: return targeting_beeps(b);
    case 38: return pneumatic_thump(b);
    case 39: return ratchet(b);
    case 40: return motor_whine(pl, b);
    case 41: return wire_snap(b);
    case 42: return servo_clack(b);
    case 43: return part_torn(b);
    case 44: return muzzle_blast(pl, b);
    default: return lance_strike(pl, b);
  }
}

// A struck body as n resonators at fixed uneven ratios, plus a 12 ms noise tap for the strike.
// Each partial is detuned by up to 5 percent and varied in length and level, so repeated hits
// differ.
void modes(VoiceBuilder& b, float delay, float f0, int n, float duration, float gain) {
  static constexpr float kRatios[] = {1.0f, 1.59f, 2.14f, 2.3f, 2.65f, 2.92f, 3.16f, 3.5f, 3.6f, 4.15f, 4.6f, 5.1f};
  // The table has 12 ratios; a larger n would read past it. With n = 0 the noise tap alone is
  // left.
  n = std::clamp(n, 0, 12);
  for (int i = 0; i < n; ++i) {
    const float ri = kRatios[i];
    const float f = std::min(f0 * ri * (0.95f + 0.1f * b.r()), 0.45f * b.rate);
    // Higher partials ring shorter: at ratio 5.1 the power gives about 0.38 of the given duration
    // before the random factor.
    const float t = duration * std::pow(ri, -0.6f) * (0.7f + 0.6f * b.r());
    const float g = gain * (0.35f + 0.65f * b.r()) / (1.0f + 0.35f * static_cast<float>(i));
    resonator(b, delay, f, t, g);
  }
  noise(b, delay, 0.012f, kBandPass, 6.0f * f0, std::max(4.0f * f0, 20.0f), 1.0f, 0.8f * gain, false);
  set_attack(b, 0.0003f);
}

// Low, late noise after a loud sound, as debris or echo from the surroundings. Open ground has a
// single layer that comes later and at 0.35 of the level.
void patter(VoiceBuilder& b, float x) {
  x *= b.map_level;
  int layers = 2;
  float lo = 0.25f, hi = 0.8f;
  if (b.open_ground) {
    x *= 0.35f;
    layers = 1;
    lo = 0.9f, hi = 1.6f;
  }
  float gaps = 0.0f;
  for (int k = 0; k < layers; ++k) {
    // The gaps add up, so the second layer always follows the first. With draws of 0.5 they start
    // at 0.525 and 1.05 s at speed 1.
    gaps += lo + (hi - lo) * b.r();
    const float d = gaps / b.speed;
    const float t = (0.25f + 0.25f * b.r()) / b.speed;
    const float g = (0.12f + 0.16f * b.r()) * x;
    noise(b, d, t, kLowPass, 700.0f * b.speed, 120.0f, 0.5f, g, true);
    set_attack(b, 0.03f);
  }
}

// Short sines that each rise to 1.7 times their start, placed at random between from and to, so
// they may overlap or come in any order. from and to are not scaled by b.speed, though the pitch
// is.
void ticks(VoiceBuilder& b, int n, float from, float to, float gain) {
  for (int i = 0; i < n; ++i) {
    const float d = from + (to - from) * b.r();
    const float t = 0.03f + 0.04f * b.r();
    const float f = (500.0f + 600.0f * b.r()) * b.speed;
    const float g = (0.5f + 0.5f * b.r()) * gain;
    tone(b, d, Shape::Sine, f, std::max(1.7f * f, 10.0f), t, g);
  }
}

// Returns the distance and the pitch factor at time t for a body on a ballistic path, with gravity
// acting along y. The distance is held to at least 1, which also keeps the division below from
// reaching zero.
std::pair<float, float> doppler(Vec3f listener, Vec3f position, Vec3f velocity, float gravity, float t) {
  const Vec3f point{position.x + velocity.x * t, position.y + velocity.y * t - gravity * t * t / 2.0f,
                    position.z + velocity.z * t};
  const float dx = listener.x - point.x, dy = listener.y - point.y, dz = listener.z - point.z;
  const float distance = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f);
  // Speed toward the listener, positive when approaching: 100 gives a factor of 343 / 243, about
  // 1.41, and -100 about 0.77. The clamp keeps c well away from 343, where the factor would blow
  // up, and so bounds it between about 0.63 and 2.4.
  const float c = std::clamp(((velocity.y - gravity * t) * dy + velocity.x * dx + velocity.z * dz) / distance, -200.0f,
                             200.0f);
  return {distance, 343.0f / (343.0f - c)};
}

}  // namespace kor::audio::voice
