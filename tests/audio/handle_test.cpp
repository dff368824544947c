// The Audio handle and its channel, world events as plays, the device formats, and a short
// live run on SDL's disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <unistd.h>

#include <mutex>

#include "audio/audio.h"
#include "audio/output.h"
#include "base/log.h"
#include "sim/common/world_event.h"
#include "support.h"
#include "support/wait.h"

namespace kor::audio {
namespace {

using test::kRate;

Play beep_at(float x, float z) {
  Play p;
  p.kind = 18;
  p.position = {x, 0.0f, z};
  return p;
}

TEST(Handle, OfflineKeepsFullVolumeAndMutedPlaysQueueNothing) {
  std::unique_ptr<Audio> a = Audio::offline(kRate);
  a->set_volume(0.2f);
  EXPECT_FLOAT_EQ(a->volume(), 1.0f);
  a->set_muted(true);
  EXPECT_TRUE(a->is_muted());
  a->play(beep_at(0, 10));
  a->cue();
  std::vector<float> out(2 * 9600);
  a->render_offline(out);
  EXPECT_EQ(test::peak_of(out), 0.0f);
  a->set_muted(false);
  a->cue();
  a->render_offline(out);
  EXPECT_GT(test::peak_of(out), 0.0f);
}

TEST(Handle, MoreThanAChannelOfCommandsAreAllAppliedInOrder) {
  // 1,500 listener moves, then a sound where the last one stands: it arrives after 5 ms only
  // when every move was applied, in order.
  std::unique_ptr<Audio> a = Audio::offline(kRate);
  for (int i = 0; i < 1500; ++i) a->listen({static_cast<float>(i), 0, 0}, {1, 0, 0}, 0.82f);
  a->play(beep_at(1499.0f, 0.0f));
  std::vector<float> out(2 * 1024);
  a->render_offline(out);
  EXPECT_EQ(test::first_sound(out), 240u);
}

TEST(Handle, RenderOfflineMixesAnyLength) {
  std::unique_ptr<Audio> a = Audio::offline(kRate);
  a->play(beep_at(0, 0));
  std::vector<float> odd(1100);
  a->render_offline(odd);
  EXPECT_EQ(test::first_sound(odd), 240u);
  std::vector<float> export_frame(2 * 48000 / 30);
  a->render_offline(export_frame);
  EXPECT_GT(test::peak_of(export_frame), 0.0f);
}

TEST(Channel, FullChannelRefusesAndDrainsInOrder) {
  auto ch = std::make_unique<CommandChannel>();
  for (std::size_t i = 0; i < CommandChannel::kCapacity; ++i) ASSERT_TRUE(ch->try_send(cmd::Volume{float(i)}));
  EXPECT_FALSE(ch->try_send(cmd::Volume{-1.0f}));
  for (std::size_t i = 0; i < CommandChannel::kCapacity; ++i) {
    const std::optional<Command> c = ch->try_receive();
    ASSERT_TRUE(c);
    ASSERT_EQ(std::get<cmd::Volume>(*c).level, float(i));
  }
  EXPECT_FALSE(ch->try_receive());
  EXPECT_TRUE(ch->try_send(cmd::Cue{}));
}

TEST(Channel, TwoSendersLoseNothing) {
  auto ch = std::make_unique<CommandChannel>();
  std::vector<int> seen(2, 0);
  std::atomic<int> done{0};
  auto sender = [&](float who) {
    for (int i = 0; i < 20000;) {
      if (ch->try_send(cmd::Weather{who, float(i)})) ++i;
    }
    done.fetch_add(1);
  };
  std::thread t1(sender, 0.0f), t2(sender, 1.0f);
  std::vector<float> last{-1.0f, -1.0f};
  int received = 0;
  while (received < 40000) {
    if (std::optional<Command> c = ch->try_receive()) {
      const cmd::Weather w = std::get<cmd::Weather>(*c);
      const std::size_t who = static_cast<std::size_t>(w.wind);
      ASSERT_GT(w.front, last[who]);  // each sender's order is kept
      last[who] = w.front;
      ++received;
    }
  }
  t1.join();
  t2.join();
  EXPECT_FALSE(ch->try_receive());
}

TEST(WorldSound, FieldsByKind) {
  const Play step = Play::from_world_sound(WorldEvent::sound_amount(0, 1, 2, 3, 0.7f, 1));
  EXPECT_EQ(step.kind, 0);
  EXPECT_EQ(step.flag, 1);
  EXPECT_FLOAT_EQ(step.position.z, 3.0f);
  EXPECT_FLOAT_EQ(step.intensity, 0.7f);
  const Play hit = Play::from_world_sound(WorldEvent::sound(6, 0, 0, 0, 1).put_f32(16, 0.8f).put_f32(20, 1.2f));
  EXPECT_FLOAT_EQ(hit.intensity, 0.8f);
  EXPECT_FLOAT_EQ(hit.size, 1.2f);
  const Play birds = Play::from_world_sound(WorldEvent::sound(11, 0, 0, 0).put_u32(16, 9));
  EXPECT_EQ(birds.count, 9u);
  const Play shell = Play::from_world_sound(
      WorldEvent::sound(26, 5, 6, 7).put_point(16, 1, 2, 3).put_f32(28, 9.8f).put_f32(32, 1.5f));
  EXPECT_FLOAT_EQ(shell.velocity.y, 2.0f);
  EXPECT_FLOAT_EQ(shell.gravity, 9.8f);
  EXPECT_FLOAT_EQ(shell.flight_time, 1.5f);
  // Kinds without a flag or an intensity copy neither.
  const Play beep = Play::from_world_sound(WorldEvent::sound_amount(18, 0, 0, 0, 0.9f, 1));
  EXPECT_EQ(beep.flag, 0);
  EXPECT_EQ(beep.intensity, 0.0f);
  const Play thud = Play::from_world_sound(WorldEvent::sound_amount(9, 0, 0, 0, 0.9f, 1));
  EXPECT_EQ(thud.flag, 0);
  EXPECT_FLOAT_EQ(thud.intensity, 0.9f);
}

TEST(DeviceFormats, ConversionTable) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(to_i16(1.5f), 32767);
  EXPECT_EQ(to_i16(-1.5f), -32768);
  EXPECT_EQ(to_i16(0.5f), 16384);
  EXPECT_EQ(to_i16(kNaN), 0);
  EXPECT_EQ(to_i16(-0.99999f), -32767);  // truncated toward zero
  EXPECT_EQ(to_u16(0.0f), 32768);
  EXPECT_EQ(to_i32(1.0f), 2147483647);
  EXPECT_EQ(to_i32(-1.0f), -2147483647 - 1);
  EXPECT_EQ(to_i32(kNaN), 0);
}

TEST(DeviceFormats, ChannelLayouts) {
  const float frame[2] = {0.6f, 0.2f};
  float mono;
  write_frames(platform::SampleFormat::F32, 1, frame, 1, reinterpret_cast<std::uint8_t*>(&mono));
  EXPECT_FLOAT_EQ(mono, 0.4f);
  float six[6];
  write_frames(platform::SampleFormat::F32, 6, frame, 1, reinterpret_cast<std::uint8_t*>(six));
  EXPECT_FLOAT_EQ(six[0], 0.6f);
  EXPECT_FLOAT_EQ(six[1], 0.2f);
  for (int c = 2; c < 6; ++c) EXPECT_EQ(six[c], 0.0f);
  std::uint16_t four[4];
  write_frames(platform::SampleFormat::U16, 4, frame, 1, reinterpret_cast<std::uint8_t*>(four));
  EXPECT_EQ(four[2], 32768);
  EXPECT_EQ(four[3], 32768);
  double wide[2];
  write_frames(platform::SampleFormat::F64, 2, frame, 1, reinterpret_cast<std::uint8_t*>(wide));
  EXPECT_DOUBLE_EQ(wide[0], static_cast<double>(0.6f));
}

TEST(DeviceCallbackTest, MixesInPiecesAndLeavesAPartialFrame) {
  CommandChannel channel;
  DeviceCallback cb{std::make_unique<Engine>(kRate), &channel, 3, platform::SampleFormat::I16};
  ASSERT_TRUE(channel.try_send(cmd::Play{beep_at(0, 0)}));
  // 1,000 frames of three channels and one stray sample.
  std::vector<std::int16_t> buf(3 * 1000 + 1, 12345);
  cb.fill(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size() * 2);
  EXPECT_EQ(cb.engine->clock, 1000u);
  EXPECT_EQ(buf.back(), 12345);
  EXPECT_EQ(buf[2], 0);
  bool sound = false;
  for (std::size_t i = 0; i + 1 < buf.size(); i += 3) sound = sound || buf[i] != 0;
  EXPECT_TRUE(sound);  // the play was applied before mixing
}

// The disk driver's file, gone when the test ends however it ends.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

TEST(Device, DiskDriverReceivesSound) {
  const std::string path = ::testing::TempDir() + "/kor_audio_disk_" + std::to_string(getpid()) + ".raw";
  const RemovedAtEnd removed{path};
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  std::unique_ptr<Audio> a = Audio::open();
  if (!a) GTEST_SKIP() << "no disk audio driver";
  EXPECT_EQ(a->mode(), Audio::Mode::Device);
  a->listen({0, 0, 0}, {1, 0, 0}, 0.82f);
  a->play(beep_at(0, 5));
  a->cue();
  std::vector<float> silent(64, 1.0f);
  a->render_offline(silent);
  EXPECT_EQ(test::peak_of(silent), 0.0f);  // a device handle renders nothing offline
  // The driver writes as the device plays; on a busy machine its first buffers may be mixed before
  // the beep is, so wait for the beep itself.
  const auto written = [&] {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  };
  EXPECT_TRUE(kor::test::eventually([&] {
    const auto samples = written();
    return samples.size() >= 4096 && test::peak_of(samples) > 1e-3f;
  }));
  a->pause();
  EXPECT_FALSE(a->running());
  a->start();
  EXPECT_TRUE(a->running());
  a.reset();
  const std::vector<float> samples = written();
  ASSERT_GE(samples.size(), 1024u);
  EXPECT_TRUE(test::all_finite(samples));
  EXPECT_GT(test::peak_of(samples), 1e-3f);
  EXPECT_LE(test::peak_of(samples), 0.97f);
}

std::atomic<int> g_stream_errors{0};
void count_stream_error(std::string_view) { ++g_stream_errors; }

// The warnings of the audio target, for the stream error's line.
class Warnings : public log::Logger {
 public:
  bool enabled(log::Level level, std::string_view) const override { return level <= log::Level::Warn; }
  void log(const log::Record& r) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(r.target) + ": " + std::string(r.message));
  }
  void flush() override {}
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST(Device, ARemovedOutputDeviceIsReportedOnceAndTheHandleGoesOn) {
  auto owned = std::make_unique<Warnings>();
  Warnings* warnings = owned.get();
  const bool logging = log::install(std::move(owned));
  const std::string path = ::testing::TempDir() + "/kor_audio_removed_" + std::to_string(getpid()) + ".raw";
  const RemovedAtEnd removed{path};
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "5", 1);
  const std::optional<platform::OutputConfig> config = platform::default_output_config();
  if (!config) GTEST_SKIP() << "no disk audio driver";
  auto silence = [](void*, std::uint8_t* buffer, std::size_t bytes) { std::memset(buffer, 0, bytes); };
  Result<platform::OutputStream> stream = platform::OutputStream::build(*config, silence, nullptr, &count_stream_error);
  ASSERT_TRUE(stream) << stream.error().message;
  ASSERT_TRUE(stream->play());
  // The event loop reports removals by device id; only the stream's own device reaches it, once.
  for (int round = 0; round < 2; ++round)
    for (std::uint32_t id = 1; id < 64; ++id) platform::output_device_removed(id);
  EXPECT_EQ(g_stream_errors.load(), 1);
  EXPECT_TRUE(stream->pause());
  stream = fail("closed");  // closing a stream whose device went is quiet

  // The game's handle: the error is logged, and it keeps taking commands and closes cleanly.
  std::unique_ptr<Audio> a = Audio::open();
  ASSERT_TRUE(a);
  for (std::uint32_t id = 1; id < 64; ++id) platform::output_device_removed(id);
  for (int i = 0; i < 5000; ++i) a->play(beep_at(0, 5));  // more than the channel holds
  a->set_muted(true);
  a->pause();
  a->start();
  a.reset();
  if (!logging) GTEST_SKIP() << "another logger was installed first";
  std::lock_guard lock(warnings->mutex);
  EXPECT_NE(std::find(warnings->lines.begin(), warnings->lines.end(),
                      "kor_audio: audio: stream error: the output device was removed"),
            warnings->lines.end());
}

// Where the default driver lists no output device (ALSA without a sound card), there is no
// handle and no stream is tried: no warning either, only the line at info that the game runs
// without sound.
TEST(Device, NoOutputDeviceMeansNoHandleQuietly) {
  auto owned = std::make_unique<Warnings>();
  Warnings* warnings = owned.get();
  const bool logging = log::install(std::move(owned));
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  std::unique_ptr<Audio> a = Audio::open();
  if (a) GTEST_SKIP() << "this machine has an output device";
  EXPECT_FALSE(platform::default_output_config()) << "no device, no configuration";
  if (!logging) GTEST_SKIP() << "another logger was installed first";
  std::lock_guard lock(warnings->mutex);
  EXPECT_TRUE(warnings->lines.empty()) << warnings->lines.front();
}

}  // namespace
}  // namespace kor::audio
