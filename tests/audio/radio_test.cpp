// The radio line: spoken lines through the engine, its commands, and the speaker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "audio/audio.h"
#include "audio/speaker.h"
#include "audio/speech.h"
#include "pack_support.h"
#include "support.h"
#include "support/wait.h"

namespace kor::audio {
namespace {

using test::kRate;

// Panics instead of returning null, so the tests can use the reference without a check of their
// own.
const VoicePack& builtin() {
  const VoicePack* p = speech::builtin_pack();
  if (p == nullptr) panic("test: no built-in voice pack");
  return *p;
}

// A pack of its own, so its clips start undecoded; kept for the program's life like any pack,
// reachable to the end (the list is never destroyed).
const VoicePack& fresh_pack(int clips) {
  struct Kept {
    test::Bytes bytes;
    std::unique_ptr<VoicePack> pack;
  };
  // A deque leaves its elements in place when one is added at the end, so references handed out
  // earlier stay valid when a later test asks for another pack.
  static auto* kept = new std::deque<Kept>;
  std::vector<test::PieceSpec> pieces;
  for (int i = 0; i < clips; ++i) pieces.push_back({"clip " + std::to_string(i), i, -1});
  // The bytes go into their lasting place first and are parsed from there, not from a temporary.
  Kept& k = kept->emplace_back(Kept{test::make_pack(pieces), nullptr});
  k.pack = std::move(*VoicePack::parse(k.bytes));
  return *k.pack;
}

// Decodes each clip before building the payload, because these tests feed the engine directly with
// no speaker thread to do it.
cmd::Say say_of(const VoicePack& pack, std::vector<std::uint16_t> clips) {
  for (std::uint16_t c : clips) (void)pack.clip_samples(c);
  return speaker::payload(pack, clips);
}

// Mixes in blocks of 512 floats, which is 256 stereo frames, so the result is rounded up to a
// multiple of 256. That is at most 5.3 ms too long at 48 kHz, inside the 10 ms the length test
// allows. The limit counts frames and makes a line that never ends fail the comparison instead of
// hanging.
std::size_t frames_until_idle(Engine& e, std::size_t limit) {
  std::array<float, 512> buf{};
  std::size_t frames = 0;
  while (e.line.sounding() && frames < limit) {
    e.mix(buf);
    frames += buf.size() / 2;
  }
  return frames;
}

TEST(RadioLine, LastsAsLongAsItsClipsWithGapsSquelchAndTail) {
  const VoicePack& pack = builtin();
  const std::vector<std::vector<std::uint16_t>> lines = {{0}, {3, 160}, {10, 11, 12}};
  for (const auto& clips : lines) {
    Engine e(kRate);
    e.apply(say_of(pack, clips));
    ASSERT_TRUE(e.line.sounding());
    const double want = pack.line_seconds(clips) * kRate;
    const double got = static_cast<double>(frames_until_idle(e, 20 * kRate));
    EXPECT_NEAR(got, want, 0.01 * kRate) << clips.size() << " clips";
  }
}

TEST(RadioLine, SoundsInTheRadioBandThroughTheOfflineHandle) {
  const VoicePack& pack = builtin();
  std::unique_ptr<Audio> a = Audio::offline(kRate);
  const auto clips = pack.clips_for_text("A buried wreck, two o'clock. Shoot the sand off it.");
  ASSERT_TRUE(clips);
  a->say(pack, *clips);
  // The seconds become a whole number of frames before doubling, so the buffer holds complete
  // stereo pairs. The extra 0.2 s leaves room for silence after the line.
  std::vector<float> out(2 * static_cast<std::size_t>(pack.line_seconds(*clips) * kRate + 0.2f * kRate));
  a->render_offline(out);
  test::maybe_write_wav("radio_line", out, kRate);
  ASSERT_TRUE(test::all_finite(out));
  EXPECT_LE(test::peak_of(out), 0.97f);
  // The second quarter of the buffer lies well inside the line, away from its start and its end.
  const std::vector<float> speech(out.begin() + out.size() / 4, out.begin() + out.size() / 2);
  EXPECT_GT(test::rms_of(speech), 0.02);
  // The last 50 ms: 2 * 48000 / 20 = 4,800 floats, or 2,400 frames.
  const std::vector<float> after(out.end() - 2 * kRate / 20, out.end());
  EXPECT_LT(test::rms_of(after), 0.002);  // the tail has ended
}

TEST(RadioLine, SayWithTenClipsSpeaksTheFirstEight) {
  const VoicePack& pack = fresh_pack(10);
  std::unique_ptr<Audio> a = Audio::offline(kRate);
  std::vector<std::uint16_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  a->say(pack, ten);
  // The pack is fresh, so only the call to say can have decoded these clips. It covers all ten,
  // even the two that the payload then leaves out.
  for (std::uint16_t i = 0; i < 10; ++i) EXPECT_NE(pack.decoded(i), nullptr) << i;
  EXPECT_EQ(speaker::payload(pack, ten).count, 8);
  EXPECT_EQ(speaker::payload(pack, ten).pack, &pack);
  EXPECT_EQ(speaker::payload(builtin(), ten).pack, nullptr);
}

TEST(RadioLine, CommandsFollowTheirRules) {
  const VoicePack& pack = builtin();
  // The echo length follows the sample rate: 256 * 44100 / 48000 = 235.2, cut to 235.
  EXPECT_EQ(Radio(48000.0f).echo.size(), 256u);
  EXPECT_EQ(Radio(44100.0f).echo.size(), 235u);

  Engine e(kRate);
  e.apply(cmd::Say{});
  EXPECT_FALSE(e.line.sounding());
  e.apply(cmd::LineHit{0.5f});
  EXPECT_EQ(e.line.hit_amount, 0.0f);  // nothing sounds

  // Of several hits the strongest counts: after 0.6, neither 0.3 nor a NaN changes the amount.
  // Nothing is mixed in between, so the value can be compared exactly.
  e.apply(say_of(pack, {1}));
  e.apply(cmd::LineHit{0.6f});
  e.apply(cmd::LineHit{0.3f});
  e.apply(cmd::LineHit{std::nanf("")});
  EXPECT_EQ(e.line.hit_amount, 0.6f);
  e.apply(cmd::LineDamage{std::nanf("")});
  EXPECT_EQ(e.line.damage, 0.0f);
  // Damage is clamped to 1, while the NaN before it left the old value standing.
  e.apply(cmd::LineDamage{3.0f});
  EXPECT_EQ(e.line.damage, 1.0f);

  // A second line while one sounds: the first fades out in 30 ms, then the latest starts.
  e.apply(say_of(pack, {2}));
  // Replaces the waiting line {2}, which is never heard: only one line can wait.
  e.apply(say_of(pack, {4}));
  // 1,490 frames, just over 31 ms, so the 30 ms fade (1,440 frames) is over and the waiting line
  // has taken its place.
  test::render(e, kRate * 31 / 1000 + 2);
  EXPECT_TRUE(e.line.sounding());
  EXPECT_EQ(e.line.current.clips[0], 4);
  EXPECT_FALSE(e.line.queued);

  // Hush during the squelch: silent within 30 ms, no clip played.
  e.apply(cmd::Hush{});
  test::render(e, kRate * 31 / 1000 + 2);
  EXPECT_FALSE(e.line.sounding());
}

TEST(RadioLine, FullDamageNarrowsTheChannel) {
  Engine e(kRate);
  e.apply(say_of(builtin(), {5, 6, 7, 8}));
  e.apply(cmd::LineDamage{1.0f});
  // Power moves towards its target gradually; three seconds bring it within 0.02 of 1. The line
  // has four clips so that it is still sounding by then.
  test::render(e, 3 * kRate);
  ASSERT_TRUE(e.line.sounding());
  EXPECT_NEAR(e.line.power, 1.0f, 0.02f);
  // The expected filters are tuned from the power the line has now, not from an ideal 1, so the
  // coefficients can match closely. At a power of exactly 1 the cutoffs would be 350, 3,000 and
  // 4,200 Hz.
  Svf high, low, last;
  high.tune_k(310.0f * e.line.power + 40.0f, 1.4144272f, kRate);
  low.tune_k(16000.0f * std::pow(0.1875f, e.line.power), 1.4144272f, kRate);
  last.tune_k(16000.0f * std::pow(0.2625f, e.line.power), 1.4144272f, kRate);
  EXPECT_FLOAT_EQ(e.line.damage_filters[0].a1, high.a1);
  EXPECT_FLOAT_EQ(e.line.damage_filters[2].a1, low.a1);
  EXPECT_FLOAT_EQ(e.line.damage_filters[4].a1, last.a1);
  EXPECT_LT(e.line.duck, 0.64f);
}

// The speaker, with a sink for the caller's sends and a channel for the thread's.
struct SpeakerRig {
  // The channel and the flag stand before the speaker because it is given their addresses: they
  // are built before it and destroyed after it.
  CommandChannel channel;
  std::atomic<bool> running{true};
  std::vector<Command> sent;
  std::unique_ptr<Speaker> speaker = Speaker::spawn(&channel, &running);
  void say(const VoicePack& p, std::vector<std::uint16_t> c) {
    // The sink appends to a plain vector without a lock, so it must run on the calling thread.
    speaker->say([&](const Command& cm) { sent.push_back(cm); }, p, c);
  }
  void hush() {
    speaker->hush([&](const Command& cm) { sent.push_back(cm); });
  }
  // Waits until the thread is idle with nothing queued.
  void settle() {
    kor::test::eventually(
        [&] {
          // Both conditions are read under one lock. An empty queue alone is not enough, since the
          // thread may still be working on the job it took last.
          std::lock_guard lock(const_cast<SpeakerState&>(speaker->state()).lock);
          return speaker->state().jobs.empty() && !speaker->state().busy;
        },
        kor::test::kHang, std::chrono::milliseconds(1));
  }
  // Empties the channel, so a second call returns only what came since. Call settle first, or
  // lines still being decoded are missed.
  std::vector<cmd::Say> received() {
    std::vector<cmd::Say> out;
    while (auto c = channel.try_receive()) {
      if (auto* s = std::get_if<cmd::Say>(&*c)) out.push_back(*s);
    }
    return out;
  }
};

TEST(Speaker, DecodesOffTheCallerAndSendsInOrder) {
  const VoicePack& pack = fresh_pack(4);
  SpeakerRig rig;
  rig.say(pack, {0, 1});
  rig.say(pack, {2});
  rig.settle();
  EXPECT_TRUE(rig.sent.empty());  // both needed decoding
  const std::vector<cmd::Say> got = rig.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].count, 2);
  EXPECT_EQ(got[1].clips[0], 2);
  EXPECT_NE(pack.decoded(1), nullptr);

  // Decoded before and the speaker idle: straight from the calling thread.
  rig.say(pack, {0, 1, 2});
  // This line went to the caller's sink instead of the channel, as its three clips were decoded by
  // the two lines before.
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(std::get<cmd::Say>(rig.sent[0]).count, 3);
}

TEST(Speaker, HushCancelsWhatItHoldsAndLaterLinesStillGo) {
  const VoicePack& pack = fresh_pack(6);
  SpeakerRig rig;
  rig.say(pack, {0, 1, 2});
  rig.say(pack, {3});
  rig.hush();
  rig.settle();
  EXPECT_TRUE(rig.received().empty());
  // Only the hush passed through the caller's sink: both lines needed decoding and had been left
  // to the thread.
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<cmd::Hush>(rig.sent[0]));
  rig.say(pack, {4});
  rig.settle();
  EXPECT_EQ(rig.received().size(), 1u);

  rig.running = false;  // the stream paused while decoding: the line is dropped
  rig.say(pack, {5});
  rig.settle();
  EXPECT_TRUE(rig.received().empty());
}

}  // namespace
}  // namespace kor::audio
