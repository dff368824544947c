// Layer building and rendering: the bounds of add_layer, the modifiers, grain choice and the
// block-exact start of layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/grains.h"
#include "audio/recipes.h"
#include "audio/voice.h"

namespace kor::audio {
namespace {

constexpr float kVoiceRate = 48000.0f;

// The builder is constructed from voice, so voice has to stay declared ahead of it. Layers added
// through b appear in this fixture's own voice, which is why the tests call on f.b and then read
// f.voice.
struct Fixture {
  Voice voice{};
  VoiceBuilder b{voice, 0x12345678u, kVoiceRate, 1.0f, {}, 1.0f, false, true};
  Fixture() {
    voice.gain_left = voice.gain_right = 0.5f;
    voice.active = true;
  }
};

// One add_layer call and its outcome. The two lengths are in samples and are compared only when
// added is true, so refused rows leave them at 0.
struct AddCase {
  const char* name;
  float delay, duration, f0, f1, gain, attack;
  bool added;
  std::uint32_t len, attack_len;
};

// At 48 kHz, 0.1 s is 4800 samples and a 0.004 s attack is 192. Accepted layers have at least 2
// samples, and the attack stays between 1 and len - 1: an attack of 1 s would be 48000 samples but
// is held to 4799. A refused call must also leave the builder's last empty, or a later modifier
// would change some other layer.
TEST(AddLayer, BoundsTable) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const AddCase cases[] = {
      {"gain at the floor", 0, 0.1f, 100, 100, 0.0002f, 0.004f, true, 4800, 192},
      {"gain under the floor", 0, 0.1f, 100, 100, 0.00019f, 0.004f, false, 0, 0},
      {"zero start frequency", 0, 0.1f, 0, 100, 0.5f, 0.004f, false, 0, 0},
      {"zero end frequency", 0, 0.1f, 100, 0, 0.5f, 0.004f, false, 0, 0},
      {"zero duration", 0, 0, 100, 100, 0.5f, 0.004f, false, 0, 0},
      {"NaN delay", kNaN, 0.1f, 100, 100, 0.5f, 0.004f, false, 0, 0},
      {"one sample", 0, 1.0f / kVoiceRate, 100, 100, 0.5f, 0.004f, true, 2, 1},
      {"two samples", 0, 2.0f / kVoiceRate, 100, 100, 0.5f, 0.0f, true, 2, 1},
      {"attack of zero", 0, 0.1f, 100, 100, 0.5f, 0.0f, true, 4800, 1},
      {"attack longer than the layer", 0, 0.1f, 100, 100, 0.5f, 1.0f, true, 4800, 4799},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    voice::add_layer(f.b, Layer{}, c.delay, c.duration, c.f0, c.f1, c.gain, c.attack);
    EXPECT_EQ(f.voice.layer_count, c.added ? 1u : 0u);
    EXPECT_EQ(f.b.last.has_value(), c.added);
    if (!c.added) continue;
    EXPECT_EQ(f.voice.layers[0].len, c.len);
    EXPECT_EQ(f.voice.layers[0].attack, c.attack_len);
  }
}

// Times become samples: a delay of 0.5 s starts at 24000 and 0.25 s lasts 12000, so the voice ends
// at 36960 with its tail. Equal start and end frequencies must give a ratio of exactly 1, since
// the ratio is applied over and over and any rounding would drift. The peak includes the fixture's
// channel gain of 0.5.
TEST(AddLayer, VoiceEndPeakAndFlatSweep) {
  Fixture f;
  voice::add_layer(f.b, Layer{}, 0.5f, 0.25f, 300, 300, 0.4f, 0.004f);
  const Layer& l = f.voice.layers[0];
  EXPECT_EQ(l.freq_ratio, 1.0f);
  EXPECT_EQ(l.start, 24000u);
  EXPECT_EQ(f.voice.end, 24000u + 12000u + 960u);  // 20 ms beyond the layer
  EXPECT_FLOAT_EQ(f.voice.peak, 0.4f * 0.5f);
  // An odd seed can never be zero.
  EXPECT_EQ(l.seed & 1u, 1u);
}

// Calls past the limit add nothing, and they must also make the following modifiers do nothing.
// Otherwise drive and flutter would land on layer 39, which belongs to an earlier call.
TEST(AddLayer, FortyLayersAtMostAndModifiersNeverReachBack) {
  Fixture f;
  for (int i = 0; i < 45; ++i) voice::tone(f.b, 0, Shape::Sine, 200, 200, 0.1f, 0.1f);
  EXPECT_EQ(f.voice.layer_count, kMaxLayers);
  const Layer before = f.voice.layers[39];
  voice::drive(f.b, 2.0f);
  voice::flutter(f.b, 0.5f, 10.0f);
  EXPECT_EQ(f.voice.layers[39].drive, before.drive);
  EXPECT_EQ(f.voice.layers[39].flutter, 0u);
}

// The modifiers act on the layer added last, here 4800 samples long with gain 0.5, and each check
// builds on the calls before it.
TEST(Modifiers, DriveAttackDecayFlutterFilter) {
  Fixture f;
  voice::noise(f.b, 0, 0.1f, kLowPass, 1000, 500, 0.0f, 0.5f, false);
  voice::drive(f.b, 2.0f);
  Layer& l = f.voice.layers[0];
  EXPECT_FLOAT_EQ(l.drive, 4.0f);
  // The shaper curve x(x² + 27) / (9x² + 27) at x = 2, which is 62/63. Gain 0.5 times drive 4
  // gives that 2, and drive_gain scales the shaped peak back to 0.5.
  const float t = 2.0f * (4.0f + 27.0f) / (36.0f + 27.0f);
  EXPECT_FLOAT_EQ(l.drive_gain, 0.5f / t);
  voice::set_attack(f.b, 0.05f);
  EXPECT_EQ(l.attack, 2400u);
  // The attack is exponential: from 1e-4, 2400 multiplications by the ratio reach the gain of 0.5.
  EXPECT_NEAR(std::pow(l.attack_ratio, 2400.0f) * 1e-4f, 0.5f, 1e-3f);
  voice::decay_to(f.b, 0.25f);
  // The decay spans what the attack leaves, 4800 - 2400 = 2400 samples, so it relies on the attack
  // set above.
  EXPECT_NEAR(std::pow(l.decay_ratio, 2400.0f), 0.25f, 1e-3f);
  voice::flutter(f.b, 0.3f, 40.0f);
  // The period is in samples: 48000 / 40 = 1200.
  EXPECT_EQ(l.flutter_period, 1200u);
  voice::set_filter(f.b, kBandPass, 2000, 10, 3.0f);
  EXPECT_EQ(l.filter, kBandPass);
  EXPECT_FLOAT_EQ(l.filter_q, 3.0f);
  EXPECT_FLOAT_EQ(l.freq, 2000.0f);
  EXPECT_NEAR(l.freq * std::pow(l.freq_ratio, 4800.0f), 20.0f, 0.05f);  // the end is at least 20 Hz
  voice::set_filter(f.b, kLowPass, 2000, 1000, 6.0f);
  // For the low pass 6 dB becomes 10^(6/20), about 1.995, while the band pass above kept its q of
  // 3 as given.
  EXPECT_NEAR(l.filter_q, 1.9952623f, 1e-5f);  // q in dB
}

// Sample 37 lies inside the first block, so a start rounded to a block edge would fail here. The
// output is interleaved, so frame i has its left sample at 2 * i.
TEST(Render, ALayerStartsExactlyAtItsSampleInsideABlock) {
  Fixture f;
  f.voice.lp1_coef = f.voice.lp2_coef = 1.0f;  // no air filter: the output is the layer
  voice::add_layer(f.b, [] {
    Layer l;
    l.source.kind = SourceKind::Noise;
    return l;
  }(), 37.0f / kVoiceRate, 0.01f, 100, 100, 0.5f, 0.0f);
  std::vector<float> stereo(2 * 128, 0.0f), send(128, 0.0f);
  voice::render_window(f.voice, 0, stereo.data(), 128, send.data(), 128, kVoiceRate);
  for (std::size_t i = 0; i < 37; ++i) EXPECT_EQ(stereo[2 * i], 0.0f) << i;
  EXPECT_NE(stereo[2 * 37], 0.0f);
}

// The voice's start and end are on the absolute clock, while layer starts count from the voice's
// start. The first window stops at 256, before the voice begins. The second plays all 48 layer
// samples but the voice lives on for its tail, until 2008. The third spans 1900 to 2156, passes
// that end and releases it.
TEST(Render, StartAfterTheBufferIsUntouchedAndTheEndReleases) {
  Fixture f;
  f.voice.start = 1000;
  f.voice.end = 1000;
  f.voice.lp1_coef = f.voice.lp2_coef = 0.5f;
  voice::tone(f.b, 0, Shape::Saw, 440, 440, 0.001f, 0.5f);
  std::vector<float> stereo(2 * 256, 0.0f), send(256, 0.0f);
  voice::render_window(f.voice, 0, stereo.data(), 256, send.data(), 256, kVoiceRate);
  EXPECT_TRUE(f.voice.active);
  EXPECT_EQ(f.voice.layers[0].pos, 0u);
  EXPECT_EQ(f.voice.end, 1000u + 48u + 960u);  // 48 samples plus 20 ms
  voice::render_window(f.voice, 1000, stereo.data(), 256, send.data(), 256, kVoiceRate);
  EXPECT_TRUE(f.voice.active);
  EXPECT_EQ(f.voice.layers[0].pos, 48u);
  voice::render_window(f.voice, 1900, stereo.data(), 256, send.data(), 256, kVoiceRate);
  EXPECT_FALSE(f.voice.active);
}

// The poisoned envelope makes the layer's output NaN from the first sample. The buffer must still
// be finite, so a bad block has to be caught before it is mixed in, not after.
TEST(Render, NaNDropsTheVoiceWithinItsBlock) {
  Fixture f;
  f.voice.lp1_coef = f.voice.lp2_coef = 0.5f;
  voice::tone(f.b, 0, Shape::Sine, 440, 440, 1.0f, 0.5f);
  f.voice.layers[0].env = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> stereo(2 * 64, 0.0f), send(64, 0.0f);
  voice::render_window(f.voice, 0, stereo.data(), 64, send.data(), 64, kVoiceRate);
  EXPECT_FALSE(f.voice.active);
  for (float v : stereo) EXPECT_TRUE(std::isfinite(v));
}

// The last sample repeats the first, so a loop of 10 samples has a period of 9. Wrapping by 10
// would put the position at -1.
TEST(Render, LoopedGrainWrapsByCountMinusOne) {
  const std::int16_t samples[10] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 0};
  Layer l;
  l.source.kind = SourceKind::Grain;
  l.source.looped = 1;
  l.source.samples = samples;
  l.source.count = 10;
  l.source.step = 1.0f;
  l.source.position = 8.0f;
  l.len = 100;
  l.attack = 1;
  l.env = 1.0f;
  std::vector<float> out(4, 0.0f);
  voice::render_block(l, out.data(), 1, kVoiceRate);
  EXPECT_FLOAT_EQ(l.source.position, 0.0f);  // 9 reached: back by 9
  voice::render_block(l, out.data() + 1, 2, kVoiceRate);
  EXPECT_FLOAT_EQ(out[2], 100.0f / 32768.0f);
}

// A refused pick must not draw from rng, or every later random choice of the voice would shift.
TEST(GrainChoice, NoneWithoutGrainsAndTheRandomStateStays) {
  Fixture f;
  f.b.grains_ready = false;
  const std::uint32_t rng = f.b.rng;
  EXPECT_FALSE(voice::pick_grain(f.b, 15));
  f.b.grains_ready = true;
  EXPECT_FALSE(voice::pick_grain(f.b, 16));
  EXPECT_EQ(f.b.rng, rng);
  // Ordinals count within a kind: for kind 2, ordinals 4, 5 and 7 are table entries 12, 13 and 15,
  // so that kind begins at entry 8.
  const std::array<std::uint64_t, 3> ords{4, 5, 7};
  for (int i = 0; i < 20; ++i) {
    const std::optional<Grain> g = voice::pick_grain_of(f.b, 2, ords);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->start == grains::kTable[12].start || g->start == grains::kTable[13].start ||
                g->start == grains::kTable[15].start);
  }
  // An ordinal past the kind's grains still yields a grain of that kind, not one of a neighbour.
  const std::array<std::uint64_t, 1> beyond{40};
  EXPECT_EQ(voice::pick_grain_of(f.b, 2, beyond)->kind, 2);
}

// The pitch factor is 343 / (343 - closing speed): 100 m/s closing gives about 1.41, and receding
// gives 0.77. In the second case one second of flight also moves the shell from 100 to 200 m.
// Unclamped, 900 m/s would make the divisor negative.
TEST(Recipes, DopplerOfAClosingShell) {
  const auto [d0, k0] = voice::doppler({0, 0, 0}, {0, 0, 100}, {0, 0, -100}, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(d0, 100.0f);
  EXPECT_FLOAT_EQ(k0, 343.0f / (343.0f - 100.0f));
  const auto [d1, k1] = voice::doppler({0, 0, 0}, {0, 0, 100}, {0, 0, 100}, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(d1, 200.0f);
  EXPECT_FLOAT_EQ(k1, 343.0f / 443.0f);
  const auto [d2, k2] = voice::doppler({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -900}, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(d2, 1.0f);                       // at least a metre
  EXPECT_FLOAT_EQ(k2, 343.0f / (343.0f - 200.0f));  // closing speed clamped
}

// A flock of 2 makes 3 layers and one of 10 makes 8. A flock of 40 makes no more than 8, so a
// large one cannot use up the voice's layers.
TEST(Recipes, FlockCountShapesTheLayers) {
  auto layers_for = [](std::uint32_t count) {
    Fixture f;
    Play p;
    p.kind = 11;
    p.count = count;
    voice::setup(p, f.b);
    return f.voice.layer_count;
  };
  EXPECT_EQ(layers_for(2), 1u + 2u);
  EXPECT_EQ(layers_for(10), 1u + 1u + 6u);
  EXPECT_EQ(layers_for(40), 1u + 1u + 6u);
}

TEST(Recipes, SameStateSameLayersOtherwiseDifferent) {
  Play p;
  p.kind = 2;
  Fixture a, b, c;
  // Set before setup, because the layers take their seeds from this state as they are built.
  c.b.rng = 0x0badf00du;
  voice::setup(p, a.b);
  voice::setup(p, b.b);
  voice::setup(p, c.b);
  ASSERT_EQ(a.voice.layer_count, b.voice.layer_count);
  EXPECT_EQ(a.voice.layers[0].seed, b.voice.layers[0].seed);
  EXPECT_EQ(a.b.rng, b.b.rng);
  EXPECT_NE(a.voice.layers[0].seed, c.voice.layers[0].seed);
}

}  // namespace
}  // namespace kor::audio

namespace kor::audio {
namespace {

// The window as the layers' definition reads: block by block, one layer after the other.
void reference_window(Voice& v, std::uint64_t clock, float* stereo, std::size_t frames, float rate) {
  // Offsets into this window: with start 1000 and clock 900, output begins at frame 100.
  const std::uint64_t first = v.start > clock ? v.start - clock : 0;
  const std::uint64_t last = std::min<std::uint64_t>(clock + frames, v.end) - clock;
  for (std::uint64_t at = first; at < last; at += 64) {
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(64, last - at));
    float scratch[64] = {};
    // The block's first sample counted from the voice's start, the scale layer starts use.
    const std::uint64_t r = clock + at - v.start;
    for (std::uint64_t li = 0; li < v.layer_count; ++li) {
      Layer& l = v.layers[li];
      if (l.pos >= l.len) continue;
      // A layer that starts within this block is written from offset o on; one that starts later
      // is skipped and keeps its pos.
      const std::uint64_t o = l.start > r ? l.start - r : 0;
      if (o >= len) continue;
      voice::render_block(l, scratch + o, std::min<std::uint64_t>(l.len - l.pos, len - o), rate);
    }
    for (std::size_t i = 0; i < len; ++i) {
      // Two one-pole low passes in a row. Their state stays in the voice, so it carries over from
      // block to block and window to window.
      v.lp1 += (scratch[i] - v.lp1) * v.lp1_coef;
      v.lp2 += (v.lp1 - v.lp2) * v.lp2_coef;
      stereo[2 * (at + i)] += v.lp2 * v.gain_left;
      stereo[2 * (at + i) + 1] += v.lp2 * v.gain_right;
    }
  }
}

// The comparison is exact, and float addition depends on order, so render_window must sum the
// layers in the same order and blocks as the reference. Windows of 1000 frames end on a short
// block of 40, which tests the carry between calls.
TEST(Render, WindowSumsLayersInLayerOrder) {
  for (std::uint8_t kind : {0, 2, 4, 11, 17, 21, 26, 44}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Fixture f;
    f.voice.lp1_coef = f.voice.lp2_coef = 0.3f;
    Play p;
    p.kind = kind;
    p.intensity = 1.0f;
    p.size = 0.6f;
    p.count = 9;
    p.velocity = {0, 5, -40};
    p.gravity = 9.8f;
    p.flight_time = 1.2f;
    p.position = {0, 0, 80};
    voice::setup(p, f.b);
    // Copied before any rendering, since rendering advances the layers and filters in place.
    Voice copy = f.voice;
    std::vector<float> got(2 * 4000, 0.0f), want(2 * 4000, 0.0f), send(4000, 0.0f);
    for (std::uint64_t clock = 0; clock < 4000; clock += 1000) {
      voice::render_window(f.voice, clock, got.data() + 2 * clock, 1000, send.data(), 1000, kVoiceRate);
      reference_window(copy, clock, want.data() + 2 * clock, 1000, kVoiceRate);
    }
    ASSERT_EQ(got, want);
  }
}

}  // namespace
}  // namespace kor::audio
