// The engine's commands, the placement of new voices and the pool's stealing rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/engine.h"
#include "support.h"

namespace kor::audio {
namespace {

using test::kRate;
// Feeds the fallback cases: each command that gets a NaN must land on a fixed, finite value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using test::engine;

Play beep_at(float x, float y, float z) {
  Play p;
  p.kind = 18;  // two fixed tones, no random choices
  p.position = {x, y, z};
  return p;
}

// Counts the occupied slots over the whole pool, since a freed voice leaves a gap and the others
// keep their index.
std::size_t active_count(const Engine& e) {
  std::size_t n = 0;
  for (const Voice& v : e.voices) n += v.active ? 1 : 0;
  return n;
}

TEST(EngineCommands, ListenerKeepsPanningSane) {
  auto e = engine();
  // A zero right vector has no direction, so it falls back to +x, and a time scale of 0.001 is
  // raised to 0.01. That keeps the division by time scale in the arrival delay finite.
  e->apply(cmd::Listener{{1, 2, 3}, {0, 0, 0}, 0.001f});
  EXPECT_FLOAT_EQ(e->listener.right.x, 1.0f);
  EXPECT_FLOAT_EQ(e->listener.time_scale, 0.01f);
  // Each field is checked on its own: the NaN position is dropped, the right vector of length 2 is
  // still taken and normalized to z = 1, and the NaN time scale becomes 0.82.
  e->apply(cmd::Listener{{kNaN, 0, 0}, {0, 0, 2}, kNaN});
  EXPECT_FLOAT_EQ(e->listener.position.x, 1.0f);  // the old position stays
  EXPECT_FLOAT_EQ(e->listener.right.z, 1.0f);
  EXPECT_FLOAT_EQ(e->listener.time_scale, 0.82f);
}

TEST(EngineCommands, LevelsAndClamps) {
  auto e = engine();
  // The level is squared on its way to the gain: 0.5 gives 0.5 * 0.5 = 0.25.
  e->apply(cmd::Volume{0.5f});
  EXPECT_FLOAT_EQ(e->master_level.target, 0.25f);
  // The NaN fallback differs by command: full level here and for the acoustics, but zero for the
  // weather front and the charge.
  e->apply(cmd::Volume{kNaN});
  EXPECT_FLOAT_EQ(e->master_level.target, 1.0f);
  e->apply(cmd::Volume{1.7f});
  EXPECT_FLOAT_EQ(e->master_level.target, 1.0f);
  e->apply(cmd::Acoustics{3.0f, -1.0f});
  EXPECT_FLOAT_EQ(e->reverb.room_level, 2.0f);
  EXPECT_FLOAT_EQ(e->reverb.echo_level, 0.0f);
  EXPECT_FLOAT_EQ(e->map_level, 0.0f);
  e->apply(cmd::Acoustics{kNaN, kNaN});
  EXPECT_FLOAT_EQ(e->reverb.room_level, 1.0f);
  EXPECT_FLOAT_EQ(e->map_level, 1.0f);
  e->apply(cmd::Weather{2.0f, kNaN});
  EXPECT_FLOAT_EQ(e->weather_wind, 1.0f);
  EXPECT_FLOAT_EQ(e->weather_front, 0.0f);
  e->apply(cmd::Charge{kNaN});
  EXPECT_FLOAT_EQ(e->charge.charge_level, 0.0f);
  e->apply(cmd::Charge{0.4f});
  EXPECT_FLOAT_EQ(e->charge.charge_level, 0.4f);
}

TEST(EngineCommands, MuteStopsNewSoundsAndRestoresItsLevel) {
  auto e = engine();
  e->apply(cmd::Mute{true});
  // Compared after the muted commands to show that they return before drawing a random number, so
  // muting does not shift the later random choices.
  const std::uint32_t rng = e->rng;
  e->apply(cmd::Play{beep_at(0, 0, 5)});
  e->apply(cmd::Cue{});
  EXPECT_EQ(active_count(*e), 0u);
  EXPECT_EQ(e->rng, rng);
  EXPECT_FLOAT_EQ(e->mute_level.target, 0.0f);
  e->apply(cmd::Mute{false});
  EXPECT_FLOAT_EQ(e->mute_level.target, 0.85f);
  e->apply(cmd::Play{beep_at(0, 0, 5)});
  EXPECT_EQ(active_count(*e), 1u);
}

TEST(EngineCommands, MapSwitchesActOnlyOnChange) {
  auto e = engine();
  e->apply(cmd::Town{true});
  EXPECT_EQ(e->reverb.tap1, static_cast<std::uint64_t>(0.058f * 48000.0f));
  // 7 is a marker no preset uses. Applying the town preset again would put about 2784 (0.058 s at
  // 48 kHz) back in its place.
  e->reverb.tap1 = 7;  // a re-sent Town must not touch the reverb
  e->apply(cmd::Town{true});
  EXPECT_EQ(e->reverb.tap1, 7u);
  // City to Desert: Town off (open preset), OpenGround on.
  e->apply(cmd::Town{false});
  e->apply(cmd::OpenGround{true});
  EXPECT_EQ(e->reverb.tap1, 20640u);
  EXPECT_FLOAT_EQ(e->reverb.echo_input, 0.3f);
  // A reference filter tuned with the expected arguments supplies the coefficient, so the test
  // need not repeat the tuning formula.
  Svf want;
  want.tune_k(4800.0f, 0.8912509f, 48000.0f);
  EXPECT_FLOAT_EQ(e->bed_filters[0].a1, want.a1);
  want.tune_k(13000.0f, 0.8912509f, 48000.0f);
  EXPECT_FLOAT_EQ(e->bed_filters[3].a1, want.a1);
}

TEST(EngineCommands, TunnelInTownReturnsToTheTownPreset) {
  auto e = engine();
  e->apply(cmd::Town{true});
  e->apply(cmd::Tunnel{true});
  EXPECT_EQ(e->reverb.tap1, static_cast<std::uint64_t>(0.034f * 48000.0f));
  EXPECT_FLOAT_EQ(e->reverb.room_input, 0.24f);
  // Town is not sent again here, so the engine itself must remember that it is on and choose the
  // town preset over the open one when the tunnel ends.
  e->apply(cmd::Tunnel{false});
  EXPECT_EQ(e->reverb.tap1, static_cast<std::uint64_t>(0.058f * 48000.0f));
  EXPECT_FLOAT_EQ(e->reverb.room_input, 0.12f);
  EXPECT_FLOAT_EQ(e->reverb.echo_input, 1.0f);
}

// One case of the arrival delay: metres ahead of the listener, the listener's time scale, and the
// expected start in frames at 48 kHz.
struct Placement {
  float distance;
  float time_scale;
  std::uint64_t delay;
};

// The delay is (distance / 343 / time_scale + 0.005) * 48000, truncated. For 343 m at 0.82 that is
// 58536.6 + 240, so 58776. At distance 0 only the fixed 5 ms, 240 frames, remain, whatever the
// time scale.
TEST(VoiceStart, DelayFollowsDistanceAndTimeScale) {
  for (const Placement& c : {Placement{0.0f, 0.82f, 240}, Placement{343.0f, 0.82f, 58776},
                             Placement{686.0f, 1.0f, 96240}, Placement{0.0f, 0.1f, 240}}) {
    auto e = engine();
    e->listener.time_scale = c.time_scale;
    e->start_voice(beep_at(0, 0, c.distance));
    // The start is an absolute clock value. It equals the delay only because a fresh engine's
    // clock stands at 0.
    EXPECT_EQ(e->voices[0].start, c.delay) << c.distance << " m at " << c.time_scale;
  }
}

TEST(VoiceStart, PanAttenuationAndAirFilter) {
  auto e = engine();
  // Attenuation is 1.6 / (1 + (d / 400)^2), which is 0.8 at 400 m, and a centred source gets
  // cos(pi / 4) of it on each side. The air filter's cutoff is 18000 / (400 / 70 + 1), about 2681
  // Hz.
  e->start_voice(beep_at(0, 0, 400.0f));  // ahead at the reference distance
  const Voice& ahead = e->voices[0];
  EXPECT_NEAR(ahead.gain_left, std::cos(kPi / 4) * 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(ahead.gain_left, ahead.gain_right);
  EXPECT_FLOAT_EQ(ahead.lp1_coef, pole_coef(18000.0f / (400.0f / 70.0f + 1.0f), 48000.0f));
  e->start_voice(beep_at(60.0f, 0, 0));  // far right
  const Voice& right = e->voices[1];
  // Dividing by the attenuation, 1.6 / 1.0225 or about 1.565, leaves the pan alone. The squares of
  // 0.078 and 0.997 add up to about 1, so power is constant, and the far ear still hears a little.
  const float a = 1.6f / (1.0f + (60.0f / 400.0f) * (60.0f / 400.0f));
  EXPECT_NEAR(right.gain_left / a, 0.078f, 1e-3f);
  EXPECT_NEAR(right.gain_right / a, 0.997f, 1e-3f);
  e->start_voice(beep_at(0, 0, 0));
  EXPECT_NEAR(e->voices[2].gain_left, std::cos(kPi / 4) * 1.6f, 1e-6f);
  EXPECT_FLOAT_EQ(e->voices[2].lp1_coef, pole_coef(18000.0f, 48000.0f));
  // The formula would give 18000 / 72.4, about 249 Hz, so this case reaches the 400 Hz floor.
  e->start_voice(beep_at(0, 0, 5000.0f));
  EXPECT_FLOAT_EQ(e->voices[3].lp1_coef, pole_coef(400.0f, 48000.0f));
}

TEST(VoiceStart, NonFinitePositionStartsNothing) {
  auto e = engine();
  e->start_voice(beep_at(0, std::numeric_limits<float>::infinity(), 0));
  e->start_voice(beep_at(kNaN, 0, 0));
  EXPECT_EQ(active_count(*e), 0u);
}

TEST(VoicePool, StealingKeepsTheLoudestVoices) {
  auto e = engine();
  // Fills the 96 slots in order at 100 m to 1050 m, so slot 95 holds the farthest and quietest
  // voice. Nothing is rendered, so no voice ends and the clock stays at 0.
  for (int i = 0; i < 96; ++i) e->start_voice(beep_at(0, 0, 100.0f + 10.0f * static_cast<float>(i)));
  ASSERT_EQ(active_count(*e), 96u);
  const float farthest_peak = e->voices[95].peak;
  // Quieter than every sounding voice: dropped.
  e->start_voice(beep_at(0, 0, 5000.0f));
  EXPECT_FLOAT_EQ(e->voices[95].peak, farthest_peak);
  // Louder: replaces the quietest, the farthest one.
  e->start_voice(beep_at(0, 0, 50.0f));
  EXPECT_GT(e->voices[95].peak, farthest_peak);
  // The start proves that the new voice took the slot: 50 m gives frame 8773, far earlier than the
  // old voice's 1050 m would.
  EXPECT_EQ(e->voices[95].start, static_cast<std::uint64_t>((50.0f / 343.0f / 0.82f + 0.005f) * 48000.0f));
  // Among equally quiet voices the lowest-numbered goes first.
  auto f = engine();
  for (int i = 0; i < 96; ++i) f->start_voice(beep_at(0, 0, 300.0f));
  f->start_voice(beep_at(0, 0, 20.0f));
  EXPECT_GT(f->voices[0].peak, f->voices[1].peak);
  EXPECT_FLOAT_EQ(f->voices[1].peak, f->voices[95].peak);
}

TEST(VoicePool, AVoiceIsFreedInTheBufferWhereItEnds) {
  auto e = engine();
  e->start_voice(beep_at(0, 0, 0));
  const std::uint64_t end = e->voices[0].end;
  // Stops 64 frames short of the end. The next 128 frames then cross it, and the slot must be free
  // once they are mixed.
  test::render(*e, static_cast<std::size_t>(end) - 64);
  EXPECT_TRUE(e->voices[0].active);
  test::render(*e, 128);
  EXPECT_FALSE(e->voices[0].active);
}

TEST(Mixer, PauseFadesToExactZerosAndFreezesTime) {
  auto e = engine();
  Play p;
  p.kind = 4;
  p.intensity = 1.0f;
  p.position = {0, 0, 10};
  e->start_voice(p);
  // At 10 m the sound starts at frame 1946, so 4800 frames make sure it is audible before the
  // pause.
  test::render(*e, 4800);
  e->apply(cmd::Pause{true});
  const std::vector<float> fade = test::render(*e, 9600);
  EXPECT_GT(test::peak_of(std::vector<float>(fade.begin(), fade.begin() + 200)), 0.0f);
  // Read only after the 9600 fade frames, because the clock may still run while the fade does.
  const std::uint64_t clock = e->clock;
  const std::vector<float> silent = test::render(*e, 4800);
  EXPECT_EQ(test::peak_of(silent), 0.0f);
  EXPECT_EQ(e->clock, clock);
  // tau 12 ms falls below 1e-4 after about 5,300 frames; from the next chunk on, exact zeros.
  EXPECT_EQ(test::peak_of(std::vector<float>(fade.begin() + 2 * 5440, fade.end())), 0.0f);
  // No new voice is started, so whatever is heard now is the old one going on from where it was
  // frozen.
  e->apply(cmd::Pause{false});
  const std::vector<float> back = test::render(*e, 4800);
  EXPECT_GT(test::peak_of(back), 0.0f);
  EXPECT_GT(e->clock, clock);
}

TEST(Mixer, OutputStaysWithinTheClipLimitAndDropsNonFiniteVoices) {
  auto e = engine();
  Play p;
  p.kind = 4;
  p.flag = 1;
  p.intensity = 1.6f;
  for (int i = 0; i < 20; ++i) {
    p.position = {static_cast<float>(i % 3) - 1.0f, 0, 1.0f};
    e->start_voice(p);
  }
  // A voice whose layer goes non-finite is dropped within its block.
  e->voices[0].layers[0].env = std::numeric_limits<float>::infinity();
  const std::vector<float> out = test::render(*e, 48000);
  EXPECT_TRUE(test::all_finite(out));
  EXPECT_LE(test::peak_of(out), 0.97f);
  EXPECT_FALSE(e->voices[0].active);
  e->apply(cmd::Volume{0.5f});
  e->start_voice(p);
  const std::vector<float> quiet = test::render(*e, 24000);
  // Skips the first 24000 samples, 12000 stereo frames or 0.25 s, while the level glides to its
  // target. The bound 0.97 * 0.25 = 0.2425 holds only if the volume is applied after the clipping.
  EXPECT_LE(test::peak_of(std::vector<float>(quiet.begin() + 24000, quiet.end())), 0.97f * 0.25f + 1e-6f);
}

TEST(Mixer, SilentUntilSomethingSounds) {
  auto e = engine();
  const std::vector<float> out = test::render(*e, 48000);
  EXPECT_EQ(test::peak_of(out), 0.0f);
  // The clock counts mixed frames even when no voice is active; only a pause stops it.
  EXPECT_EQ(e->clock, 48000u);
}

}  // namespace
}  // namespace kor::audio
