// Every sound kind renders finite, audible sound within the output limit, with the grain bank
// and through the synthetic branches without it.
#include <gtest/gtest.h>

#include <string>

#include "audio/recipes.h"
#include "support.h"

namespace kor::audio {
namespace {

using test::kRate;

// Sets every field some kind may read, so that one function serves them all and no kind falls
// silent for want of an intensity or a count.
Play sample_play(std::uint8_t kind) {
  Play p;
  p.kind = kind;
  p.position = {4.0f, 0.0f, 12.0f};
  p.intensity = 1.0f;
  p.size = 0.8f;
  p.count = 8;
  // This kind moves: in 1.5 s at -120 per second, z goes from 200 to 20.
  if (kind == 26) {
    p.position = {60.0f, 20.0f, 200.0f};
    p.velocity = {-20.0f, 10.0f, -120.0f};
    p.gravity = 9.8f;
    p.flight_time = 1.5f;
  }
  return p;
}

struct Rendered {
  std::vector<float> samples;
  std::uint64_t layers;
};

// Setting grains_ready by hand selects the grain or the synthetic branch, and must come before
// start_voice, which builds the layers.
Rendered render_kind(const Play& p, bool grains) {
  auto e = std::make_unique<Engine>(kRate);
  e->grains_ready = grains;
  e->start_voice(p);
  const std::uint64_t layers = e->voices[0].layer_count;
  std::vector<float> all;
  // The cap is 8 seconds of stereo samples, so a voice that never ends cannot hang the test.
  while (e->voices[0].active && all.size() < 2 * 8 * kRate) {
    std::vector<float> piece = test::render(*e, 4096);
    all.insert(all.end(), piece.begin(), piece.end());
  }
  return {std::move(all), layers};
}

class EveryKind : public ::testing::TestWithParam<int> {};

TEST_P(EveryKind, RendersFiniteAudibleBoundedSound) {
  const std::uint8_t kind = static_cast<std::uint8_t>(GetParam());
  for (bool grains : {true, false}) {
    SCOPED_TRACE(grains ? "with grains" : "synthetic");
    const Rendered r = render_kind(sample_play(kind), grains);
    EXPECT_GE(r.layers, 1u);
    EXPECT_LE(r.layers, kMaxLayers);
    EXPECT_TRUE(test::all_finite(r.samples));
    const float peak = test::peak_of(r.samples);
    EXPECT_LE(peak, 0.97f);
    EXPECT_GT(peak, 1e-3f);
    EXPECT_GT(r.samples.size(), 0u);
    if (grains) test::maybe_write_wav("kind_" + std::to_string(kind), r.samples, kRate);
  }
}

// The range excludes its upper end, so it covers 0 to kSoundKinds - 1 and takes in a new kind as
// soon as the constant grows.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, ::testing::Range(0, static_cast<int>(kSoundKinds)));

TEST(Kinds, SlowMotionLowersPitchedKindsAndKeepsCues) {
  // p = sqrt(0.3 / 0.82): a kind with p stretches, a cue does not.
  auto voice_end = [](std::uint8_t kind, float time_scale) {
    auto e = std::make_unique<Engine>(kRate);
    e->listener.time_scale = time_scale;
    Play p = sample_play(kind);
    p.position = {0.0f, 0.0f, 0.0f};
    e->start_voice(p);
    // Subtracting the start removes the arrival delay, leaving the length of the sound itself.
    return e->voices[0].end - e->voices[0].start;
  };
  // p is about 0.605, so the sound lasts about 1.65 times as long, safely above the 3 / 2 tested.
  EXPECT_GT(voice_end(16, 0.3f), voice_end(16, 0.82f) * 3 / 2);
  EXPECT_EQ(voice_end(18, 0.3f), voice_end(18, 0.82f));
}

TEST(Kinds, ManyDebrisPiecesStopAtFortyLayers) {
  auto e = std::make_unique<Engine>(kRate);
  Play p = sample_play(4);
  p.flag = 1;
  p.intensity = 1.6f;
  for (int i = 0; i < 30; ++i) {
    e->start_voice(p);
    // Nothing is rendered and 30 voices fit the pool, so voice i sits in slot i.
    ASSERT_LE(e->voices[static_cast<std::size_t>(i)].layer_count, kMaxLayers);
  }
}

}  // namespace
}  // namespace kor::audio
