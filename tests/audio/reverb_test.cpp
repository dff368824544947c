/*
 * Pins the reverb, the band-limited step and the output stage to fixed numbers. The reverb is
 * checked twice, first by its delay lengths and then by sending one impulse through it and
 * counting calls until the far echo appears. The signal functions are called directly and share no
 * state.
 */
#include "audio/reverb.h"

#include <gtest/gtest.h>

namespace kor::audio {
namespace {

// At 48 kHz the taps lie at 0.43, 0.47, 1.12 and 1.18 s.
TEST(Reverb, LinesAndTapsAt48k) {
  Reverb r(48000.0f);
  EXPECT_EQ(r.diffusers[0].line.len(), 225u);
  EXPECT_EQ(r.diffusers[1].line.len(), 172u);
  EXPECT_EQ(r.diffusers[2].line.len(), 609u);
  EXPECT_EQ(r.lines[0].len(), 2203u);
  EXPECT_EQ(r.lines[1].len(), 2721u);
  EXPECT_EQ(r.lines[2].len(), 3340u);
  EXPECT_EQ(r.lines[3].len(), 3969u);
  EXPECT_EQ(r.echo.len(), 56642u);
  EXPECT_EQ(r.tap1, 20640u);
  EXPECT_EQ(r.tap2, 22560u);
  EXPECT_EQ(r.tap3, 53760u);
  EXPECT_EQ(r.tap4, 56640u);
  r.set_town(false);
  EXPECT_EQ(r.tap4, 56639u);
}

}  // namespace
}  // namespace kor::audio

#include <cmath>

#include "audio/engine.h"
#include "audio/signal.h"

namespace kor::audio {
namespace {

TEST(Reverb, FarRightTapAndSilence) {
  Reverb r(48000.0f);
  r.echo_filters[1].coef = 1.0f;  // see the tap itself
  r.near_gain = 0.0f;             // and only the far one
  r.process(1.0f);
  // The impulse went in as call 0, so calls 1 to 56,638 must be silent and the next one carries
  // the far gain.
  for (int i = 1; i < 56639; ++i) ASSERT_EQ(r.process(0.0f).echo_right, 0.0f) << i;
  EXPECT_NEAR(r.process(0.0f).echo_right, r.far_gain, 1e-6f);
  Reverb quiet(48000.0f);
  // Runs longer than the echo line's 56,642 samples.
  for (int i = 0; i < 60000; ++i) {
    const ReverbOut o = quiet.process(0.0f);
    ASSERT_EQ(o.echo_left + o.echo_right + o.room_left + o.room_right, 0.0f);
  }
  quiet.set_levels(5.0f, -1.0f);
  EXPECT_EQ(quiet.room_level, 2.0f);
  EXPECT_EQ(quiet.echo_level, 0.0f);
}

TEST(Signal, BandLimitedStep) {
  EXPECT_FLOAT_EQ(poly_blep(0.0f, 0.01f), -1.0f);
  EXPECT_FLOAT_EQ(poly_blep(0.5f, 0.01f), 0.0f);
  EXPECT_FLOAT_EQ(poly_blep(0.01f, 0.01f), 0.0f);
  EXPECT_FLOAT_EQ(poly_blep(0.99f, 0.01f), 0.0f);
  EXPECT_GT(poly_blep(0.995f, 0.01f), 0.0f);
}

TEST(OutputStage, CompressorAndSoftClip) {
  struct Case {
    float env, gain;
  };
  // In decibels: envelopes of -21, -16 and 0 give gains of about +1, 0 and -11.8.
  for (const Case& c : {Case{0.0f, 1.1220185f}, Case{0.0891f, 1.1220185f}, Case{0.1585f, 1.0f}, Case{1.0f, 0.2570f}}) {
    EXPECT_NEAR(compressor_gain(c.env, 1.1220185f), c.gain, 2e-4f) << c.env;
  }
  EXPECT_EQ(soft_clip(0.5f), 0.5f);
  EXPECT_EQ(soft_clip(-0.7f), -0.7f);
  EXPECT_LE(soft_clip(1e9f), 0.97f);
  EXPECT_GE(soft_clip(-1e9f), -0.97f);
  EXPECT_GT(soft_clip(0.9f), 0.7f);
}

}  // namespace
}  // namespace kor::audio
