// The video export as a program: a staged replay run exported through the raw-file sink with a
// frame limit, byte-counted; and an export that cannot start ends the program with status 1.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <signal.h>

#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "platform/png.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;
using test::Env;
namespace fs = std::filesystem;

constexpr std::uint64_t kFrameBytes = 720ull * 1280 * 4;
constexpr std::uint64_t kSoundBytesPerFrame = 1600ull * 2 * 4;

Env export_env(const fs::path& dir, const Env& more) {
  Env env = {{"KOR_SIZE", "320x180"},    {"KOR_SCALE", "1"},          {"KOR_LOG", "info"},
             {"KOR_LOG_STYLE", "never"}, {"KOR_HEADLESS", std::nullopt}, {"KOR_CAPTURE", std::nullopt},
             {"KOR_EXPORT", (dir / "v.mp4").string()}};
  for (const auto& entry : more) {
    auto same = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == entry.first; });
    if (same != env.end()) same->second = entry.second;
    else env.push_back(entry);
  }
  return env;
}

std::vector<std::uint8_t> frame_at(const fs::path& file, std::uint64_t n) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(n * kFrameBytes));
  std::vector<std::uint8_t> out(kFrameBytes);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return in ? out : std::vector<std::uint8_t>{};
}

// The replay demo's kill, its reel exported with 30 frames before the end card: 30 + 90 + 90
// frames, and 1,600 stereo samples with each, none heard during the cold open. The export keeps
// its own 30 frames a second; the run before it goes at the match's largest step.
TEST(HeadlessExport, AStagedKillExportsThroughTheRawSink) {
  const fs::path dir = test::fresh_data_base();
  auto child = test::Child::start(export_env(dir, {{"KOR_REPLAY", "kill"},
                                                   {"KOR_BOT", "7"},
                                                   {"KOR_DT", "0.05"},
                                                   {"KOR_EXPORT_FRAMES", "30"},
                                                   {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_EQ(child->wait_exit(380s), 0) << child->output();
  const std::string out = child->output();
  const fs::path frames = dir / "v.rgba", sound = dir / "v.f32";
  ASSERT_TRUE(fs::exists(frames)) << out;
  const std::uint64_t size = fs::file_size(frames);
  EXPECT_EQ(size % kFrameBytes, 0u);
  const std::uint64_t count = size / kFrameBytes;
  EXPECT_EQ(count, 30u + 90u + 90u) << out;
  EXPECT_EQ(fs::file_size(sound), count * kSoundBytesPerFrame);
  EXPECT_NE(out.find("kor_app::export: export: " + std::to_string(count) + " frames (7.0 s) in "), std::string::npos) << out;
  EXPECT_NE(out.find("kor_app::export: export: per frame (ms): sim "), std::string::npos) << out;
  EXPECT_NE(out.find("kor_app: export: the backdrop's blur, 320x180, run 2: "), std::string::npos) << out;
  EXPECT_NE(out.find("kor_app: export: done, " + frames.string()), std::string::npos) << out;

  // The cold open, when it found its picture, is silent; the highlights after it are not.
  const bool cold_open = out.find("export: no picture for the cold open") == std::string::npos;
  std::ifstream in(sound, std::ios::binary);
  std::vector<float> samples(static_cast<std::size_t>(fs::file_size(sound) / 4));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
  if (cold_open) {
    const std::size_t silent = 21 * 1600 * 2;
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + silent, [](float s) { return s == 0.0f; }));
  }
  // A highlight frame is a picture, not a flat colour, and every pixel is opaque.
  const std::vector<std::uint8_t> px = frame_at(frames, 25);
  ASSERT_EQ(px.size(), kFrameBytes);
  std::array<std::uint64_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
  for (std::size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(px[i + 3], 255);
    for (std::size_t c = 0; c < 3; ++c) {
      lo[c] = std::min<std::uint64_t>(lo[c], px[i + c]);
      hi[c] = std::max<std::uint64_t>(hi[c], px[i + c]);
    }
  }
  EXPECT_GT(hi[1] - lo[1], 60u);
  const fs::path png = dir / "export-25.png";
  ASSERT_TRUE(platform::write_png(png.string(), 720, 1280, px));
  if (const char* keep = std::getenv("KOR_TEST_PNG_DIR"))
    fs::copy_file(png, fs::path(keep) / "export-25.png", fs::copy_options::overwrite_existing);
}

// A finished video waits on its card; Share video hands it over as its file, which the toast
// names, and a video gone from its place cannot be shared: the toast says so and the log why.
TEST(HeadlessExport, TheCardsShareHandsTheVideoOverOrSaysItCouldNot) {
  const fs::path dir = test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, 320, 180));
  test::screens_look(app);
  const fs::path video = dir / "made.mp4";
  const auto share = [&] {
    app.pending_video = video.string();
    for (int i = 0; i < 3; ++i) test::frame_once(app);  // the card settles to its content
    const auto r = app.ui->context().rect_of("export-share");
    EXPECT_TRUE(r);
    if (!r) return;
    app.ui->on_cursor(r->center().x, r->center().y);
    app.ui->on_button(0, true);
    app.ui->on_button(0, false);
    for (int i = 0; i < 3; ++i) test::frame_once(app);
  };
  std::ofstream(video) << "frames";
  share();
  ASSERT_TRUE(app.toast);
  EXPECT_EQ(app.toast->text, video.string());
  EXPECT_GT(app.toast->seconds, 4.0);
  EXPECT_TRUE(app.pending_video) << "shared, the video still waits to be closed";

  fs::remove(video);
  app.toast.reset();
  test::clear_log();
  share();
  ASSERT_TRUE(app.toast);
  EXPECT_EQ(app.toast->text, "The video could not be shared");
  EXPECT_TRUE(test::logged("export: share: " + video.string())) << "no reason in the log";
}

TEST(HeadlessExport, AnExportThatCannotStartEndsTheProgram) {
  // A replay with highlights but a target whose folder is a file: the sink's error. Nothing is
  // exported, so the run before it goes at the largest step the match takes, over the screens'
  // look.
  const fs::path dir = test::fresh_data_base();
  std::ofstream(dir / "blocker") << "a file, not a folder";
  auto child = test::Child::start(export_env(dir, {{"KOR_REPLAY", "kill"},
                                                   {"KOR_BOT", "7"},
                                                   {"KOR_DT", "0.05"},
                                                   {"KOR_LOOK", test::screens_look_switch()},
                                                   {"KOR_EXPORT", (dir / "blocker" / "v.mp4").string()}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(380s), 1) << child->output();
  EXPECT_NE(child->output().find("kor_app: export: "), std::string::npos) << child->output();
  EXPECT_FALSE(fs::exists(dir / "blocker" / "v.f32"));
}

// KOR_EXPORT_HOLD stops the export at that share: the game goes on drawing its card, writes no
// more frames and waits to be told to stop; SIGTERM then ends it with 0, the files left as far as
// they were written.
TEST(HeadlessExport, AHeldExportStandsStillUntilTheGameIsToldToStop) {
  const fs::path dir = test::fresh_data_base();
  auto child = test::Child::start(export_env(dir, {{"KOR_REPLAY", "kill"},
                                                   {"KOR_BOT", "7"},
                                                   {"KOR_DT", "0.05"},
                                                   {"KOR_EXPORT_FRAMES", "30"},
                                                   {"KOR_EXPORT_HOLD", "0.9"},
                                                   {"KOR_PERF", "1"},
                                                   {"KOR_LOOK", test::screens_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  const auto held = child->wait_for_after("kor_app::export: export: held at ", 0, 3 * test::kHang);
  ASSERT_TRUE(held) << child->output();
  // Two of the frame lines KOR_PERF logs every 2 s, after the hold: the game draws on, the video
  // does not grow.
  const auto first = child->wait_for_after("kor_app: frame ", *held);
  ASSERT_TRUE(first) << child->output();
  const std::uint64_t size = fs::file_size(dir / "v.rgba");
  const auto second = child->wait_for_after("kor_app: frame ", *first + 1);
  ASSERT_TRUE(second) << child->output();
  EXPECT_TRUE(child->running());
  EXPECT_EQ(fs::file_size(dir / "v.rgba"), size) << "no frame after the hold";
  EXPECT_GT(size, 0u);
  const std::string out = child->output();
  EXPECT_EQ(test::lines_with(out, "export: held at ").size(), 1u) << "said once";
  EXPECT_EQ(out.find("export: done"), std::string::npos) << out;
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_NE(child->output().find("SIGTERM: closing"), std::string::npos) << child->output();
  EXPECT_TRUE(fs::exists(dir / "v.rgba"));
  EXPECT_TRUE(fs::exists(dir / "v.f32"));
}

// The export held at its start; a device loss (one every 30 s, so that each is made again) takes
// its targets and frames in flight, and it starts over on the new device and holds again. The
// program goes on until told to stop; the export moved neither the quality nor tune.ron and
// raised no alert. The run before it goes at the match's largest step over the screens' look,
// so that the first loss comes four times as late as a quiet machine begins the export and three
// times as late as a busy one. (A machine so slow that the first loss comes during the run,
// which pauses it, skips the case.)
TEST(HeadlessExport, ALossStartsTheExportOverOnTheNewDevice) {
  const fs::path dir = test::fresh_data_base();
  auto child = test::Child::start(export_env(dir, {{"KOR_REPLAY", "kill"},
                                                   {"KOR_BOT", "7"},
                                                   {"KOR_DT", "0.05"},
                                                   {"KOR_EXPORT_HOLD", "0"},
                                                   {"KOR_LOOK", test::screens_look_switch()},
                                                   {"KOR_LOSE", "20,50,80,110,140,170,200,230,260,290"}}));
  ASSERT_TRUE(child) << child.error().message;
  const std::string start_line = "kor_app::export: export: 1 highlights", loss_line = "kor_app: device lost: ";
  test::eventually([&] {
    const std::string out = child->output();
    return !child->running() || out.find(start_line) != std::string::npos || out.find(loss_line) != std::string::npos;
  });
  if (const std::string first = child->output(); first.find(loss_line) < first.find(start_line))
    GTEST_SKIP() << "the first listed loss came before the export";
  const auto started = child->wait_for_after(start_line, 0);
  ASSERT_TRUE(started) << child->output();
  const std::string tune = test::slurp(dir / "Velmora" / "tune.ron");
  const auto held = child->wait_for_after("kor_app::export: export: held at 0 %", *started);
  ASSERT_TRUE(held) << child->output();
  const auto lost = child->wait_for_after(loss_line + "faked: destroyed", *held);
  ASSERT_TRUE(lost) << child->output();
  EXPECT_TRUE(child->wait_for_after("kor_app: export: the device went after 0 frames", *lost)) << child->output();
  const auto made = child->wait_for_after("kor_app: device made again in ", *lost);
  ASSERT_TRUE(made) << child->output();
  ASSERT_TRUE(child->wait_for_after("kor_app::export: export: held at 0 %", *made)) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(out.find("error kor_app: export: "), std::string::npos) << "no failure: " << out;
  EXPECT_EQ(out.find("panicked"), std::string::npos) << out;
  const std::string during = out.substr(*started);
  for (const char* moved : {"perfmon: Hitch", "perfmon: Sustained", "perfmon: Pacing", "kor_app::adaptive: ",
                            "kor_app::autoq: ", "quality picked"})
    EXPECT_EQ(during.find(moved), std::string::npos) << moved << "\n" << during;
  EXPECT_EQ(test::slurp(dir / "Velmora" / "tune.ron"), tune);
}

}  // namespace
}  // namespace kor::app
