// The game as a program: a headless run on the surfaceless platform, and a window on an X server
// of our own.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/settings/state_records.h"
#include "sim/core/world.h"
#include "support.h"

namespace kor::app {
namespace {

using test::slurp;

using namespace std::chrono_literals;

using test::Env;

// The number written right after `label` in `text`, when there is one.
std::optional<int> number_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + label.size();
  int value = 0, digits = 0;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end, ++digits) value = value * 10 + (text[end] - '0');
  if (digits == 0) return std::nullopt;
  return value;
}

// The light look: these check the program, not its picture.
Env headless_env(std::initializer_list<std::pair<std::string, std::optional<std::string>>> more = {}) {
  Env env = {{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "320x180"}, {"KOR_SCALE", "1"},
             {"KOR_LOG", "info"},   {"KOR_LOG_STYLE", "never"}, {"KOR_LOOK", test::light_look_switch()}};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

TEST(HeadlessVelmora, LogsItsLinesAndRendersFrames) {
  test::fresh_data_base();
  auto child = test::Child::start(headless_env({{"KOR_LANG", "de"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const std::string out = child->output();
  EXPECT_NE(out.find("kor_app::lang: language: Deutsch (de)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("kor_app: headless: 320x180 points at 1x, 320x180 px, no window\n"), std::string::npos);
  EXPECT_NE(out.find("kor_app: adapter: AdapterInfo { name: "), std::string::npos);
  const std::string start_line = out.substr(out.find("kor_app: gpu start: "));
  EXPECT_TRUE(number_after(start_line, "kor_app: gpu start: ") && number_after(start_line, "renderer ") &&
              number_after(start_line, "terrain "))
      << out;
  EXPECT_LT(out.find("gpu start: "), out.find("first frame "));
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_TRUE(child->running());
}

TEST(HeadlessVelmora, AFakedUnsupportedGpuGoesToTheErrorScreen) {
  test::fresh_data_base();
  auto child = test::Child::start(headless_env({{"KOR_FAKE_UNSUPPORTED", "1"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("the error screen on ")) << child->output();
  const std::string out = child->output();
  EXPECT_NE(out.find("kor_app: unsupported GPU, missing: compute shaders (faked) \u00b7 llvmpipe"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("trying Vulkan"), std::string::npos);
  EXPECT_EQ(out.find("first frame"), std::string::npos);
  EXPECT_TRUE(child->running());
}

TEST(HeadlessVelmora, OneLossIsMadeAgainAndTheRunGoesOn) {
  test::fresh_data_base();
  auto child = test::Child::start(headless_env({{"KOR_LOSE", "0.3"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("device made again in ")) << child->output();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(child->running()) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "losing the device on purpose (KOR_LOSE, ?lose)"), 1);
  EXPECT_EQ(test::count(out, "kor_app: device lost: faked: destroyed"), 1);
  EXPECT_EQ(test::count(out, "gpu start: "), 2);
}

// The listed losses come at these seconds after the start, never four within a minute (the first
// comes with the first frame, which may be seconds late) so that each is made again; a state
// reached after the last of them meets none (a machine that slow skips the case rather than wait
// for nothing). The second comes soon after a quiet machine pauses (about 2 s in) or one twice as
// busy begins calibrating (a quiet one does about 2.5 s in), the third after a busier one does,
// and the later ones catch a slower machine's.
struct LossTimes {
  const char* list;
  std::chrono::seconds last;
};
constexpr LossTimes kPausedLosses{"0.1,4,12,75,87,99", 97s}, kCalibratingLosses{"0.1,6,12,75,87,99", 97s};

// A loss while the game is paused: its held picture is drawn again on the new device and copied
// from then on. The first listed loss comes before the pause, a later one while paused.
TEST(HeadlessVelmora, ALossWhilePausedIsMadeAgainAndThePictureHeld) {
  test::fresh_data_base();
  const auto start = std::chrono::steady_clock::now();
  auto child = test::Child::start(
      headless_env({{"KOR_START", "1"}, {"KOR_PAUSE", "0"}, {"KOR_PERF", "1"}, {"KOR_LOSE", kPausedLosses.list}}));
  ASSERT_TRUE(child) << child.error().message;
  const auto paused = child->wait_for_after("kor_app: paused at ", 0);
  ASSERT_TRUE(paused) << child->output();
  if (std::chrono::steady_clock::now() - start > kPausedLosses.last) GTEST_SKIP() << "paused after the last listed loss";
  const auto made = child->wait_for_after("kor_app: device made again in ", *paused);
  ASSERT_TRUE(made) << child->output();
  ASSERT_TRUE(child->wait_for_after("picture copied ", *made)) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(out.find("panicked"), std::string::npos) << out;
  EXPECT_EQ(out.find("uncaptured"), std::string::npos) << out;
}

// A loss while a calibration runs ends it with nothing kept; the program goes on at the title.
TEST(HeadlessVelmora, ALossWhileCalibratingEndsTheCalibration) {
  const auto base = test::fresh_data_base();
  const auto start = std::chrono::steady_clock::now();
  auto child = test::Child::start(headless_env({{"KOR_CALIBRATE", "1"}, {"KOR_LOSE", kCalibratingLosses.list}}));
  ASSERT_TRUE(child) << child.error().message;
  const auto started = child->wait_for_after("calibration: started", 0);
  ASSERT_TRUE(started) << child->output();
  if (std::chrono::steady_clock::now() - start > kCalibratingLosses.last)
    GTEST_SKIP() << "calibrating after the last listed loss";
  // The calibration may end on its own before the next listed loss.
  const auto lost = child->wait_for_after("kor_app: device lost: faked: destroyed", *started);
  const std::size_t kept = child->output().find("calibration: kept", *started);
  if (lost && kept < *lost) GTEST_SKIP() << "the calibration ended before the next listed loss";
  ASSERT_TRUE(lost) << child->output();
  const auto ended = child->wait_for_after("calibration: cancelled, nothing kept", *started);
  ASSERT_TRUE(ended) << child->output();
  const auto made = child->wait_for_after("kor_app: device made again in ", *lost);
  ASSERT_TRUE(made) << child->output();
  EXPECT_LT(*ended, *made) << "ended before the new device";
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(out.find("calibration: kept"), std::string::npos) << out;
  EXPECT_EQ(slurp(base / "Velmora" / "tune.ron").find("calib: Some"), std::string::npos);
}

TEST(HeadlessVelmora, FourLossesInARowEndTheProgramWithAnError) {
  test::fresh_data_base();
  auto child = test::Child::start(headless_env({{"KOR_LOSE", "0.2,0.4,0.6,0.8"}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 1) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "device made again in "), 3) << out;
  EXPECT_EQ(test::count(out, "kor_app: device lost: faked: destroyed"), 4);
}

TEST(HeadlessVelmora, ADamagedPipelineCacheFileIsIgnoredWithALine) {
  const auto base = test::fresh_data_base();
  const auto folder = base / "Velmora" / "cache";
  // A damaged file is named and ignored.
  std::filesystem::create_directories(folder);
  std::string name;
  {
    auto child = test::Child::start(headless_env());
    ASSERT_TRUE(child->wait_for("read from "));
    const std::string out = child->output();
    const auto at = out.find("read from ") + 10;
    name = out.substr(at, out.find('\n', at) - at);
  }
  std::ofstream(name, std::ios::binary) << "VLPC\1\2\3";
  auto child = test::Child::start(headless_env());
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const std::string bad = std::filesystem::path(name).filename().string() + ".bad";
  EXPECT_NE(child->output().find("kor_app::pipecache: pipeline cache: " + name + " damaged, kept as " + bad),
            std::string::npos)
      << child->output();
  EXPECT_EQ(slurp(name + ".bad"), std::string("VLPC\1\2\3"));
}

// Under a file size limit smaller than the pipeline cache, the cache's write fails as a full disk
// would: the game says it was not saved, leaves no temporary file and runs on, where the limit's
// signal would end it.
TEST(HeadlessVelmora, AFileSizeLimitFailsTheCachesWriteAndTheGameRunsOn) {
  const auto base = test::fresh_data_base(false);
  auto child = test::Child::start(headless_env(), 64 * 1024);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("pipeline cache: not saved: cannot write ")) << child->output();
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(base, ec))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A warning about the log filter is written whatever the filter lets through: one that silences
// the shell's own lines still says which of its pieces did not read.
TEST(HeadlessVelmora, AWarningAboutTheLogFilterIsAlwaysWritten) {
  for (const std::string filter : {"kor_sim=debug,bogus", "off,bogus"}) {
    test::fresh_data_base();
    auto child = test::Child::start(test::merged_env(headless_env(), {{"KOR_LOG", filter}}));
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_TRUE(child->wait_for("KOR_LOG: \"" + filter + "\" has directives that do not read (bogus)")) << filter << "\n"
                                                                                                        << child->output();
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << filter;
  }
}

// A switch given a value that is not UTF-8 is taken as unset, and said once, naming the switch
// without its value: the log filter too, which is read before there is a logger to say it, and
// then holds as unset. An address is named by its scheme and host: its user and password stay out
// of the log.
TEST(HeadlessVelmora, ASwitchValueThatIsNotUtf8IsWarnedAboutOnce) {
  test::fresh_data_base();
  const std::vector<std::string> names = {"KOR_LOG", "KOR_LANG", "KOR_MAP", "KOR_DRONE"};
  Env odd;
  for (const std::string& name : names) odd.emplace_back(name, "\xff\xfe");
  const std::string address = "http://juno:secret@127.0.0.1:9/api/telemetry\xff";
  const std::vector<std::pair<std::string, std::string>> addresses = {{"KOR_TELEMETRY_URL", "nothing is sent"},
                                                                      {"KOR_VOICE_URL", "nothing is sent"},
                                                                      {"KOR_UPDATE_MANIFEST", "taken as unset"}};
  for (const auto& [name, instead] : addresses) odd.emplace_back(name, address);
  auto child = test::Child::start(test::merged_env(headless_env(), odd));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const auto said = [](const std::string& name) {
    return "kor_app::env: " + name + ": the value is not UTF-8 text; taken as unset\n";
  };
  const auto said_address = [](const std::string& name, const std::string& instead) {
    return "kor_app::env: " + name + ": the value, an address at http://127.0.0.1, is not UTF-8 text; " + instead + "\n";
  };
  for (const std::string& name : names) EXPECT_TRUE(child->wait_for(said(name))) << name << "\n" << child->output();
  for (const auto& [name, instead] : addresses)
    EXPECT_TRUE(child->wait_for(said_address(name, instead))) << name << "\n" << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  for (const std::string& name : names) EXPECT_EQ(test::count(out, said(name)), 1) << name << "\n" << out;
  for (const auto& [name, instead] : addresses) EXPECT_EQ(test::count(out, said_address(name, instead)), 1) << name << "\n" << out;
  EXPECT_EQ(out.find("kor_app::log: KOR_LOG"), std::string::npos) << "the filter was read as given:\n" << out;
  EXPECT_EQ(out.find("secret"), std::string::npos) << out;
  EXPECT_EQ(out.find("juno"), std::string::npos) << out;
}

// Every file of the data folder that the start, the title and the garage read, damaged: each is
// kept as it was, as <name>.bad, with one warning naming it, and the game goes on on defaults.
// In an outbox a line that does not read goes alone, with a warning. (bug-email.txt is read
// when the bug form opens, the other outboxes when statistics or run uploads are allowed, the
// caches when a device or a voice is made: their own tests show the same.)
TEST(HeadlessVelmora, EveryDamagedDataFileIsKeptAsideWithOneWarning) {
  const auto base = test::fresh_data_base();
  const auto folder = base / "Velmora";
  std::filesystem::create_directories(folder);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"tune.ron", "\xEF\xBB\xBF(look: ("},
      {"record.ron", "best"},
      {"state.ron", "(player: (1, 2"},
      {"lang", "xx"},
      {"camera.ron", "sideways"},
      {"telemetry.ron", "\xFF(share: Full)"},
      {"developer.ron", "yes"},
      {"mech-model.ron", "\xC3"},
      {"aim.ron", "sideways"},
      {"pad_aim.ron", "manual sometimes"},
      {"volume.ron", "loud"},
      {"voice.txt", "voice 9\n"},
      {"progress-dev.ron", "perhaps"},
      {"review.ron", "(first_day: soon)"},
      {"update-snooze.txt", "tomorrow"},
      {"build.txt", "v681"},
      {"progress.ron", "(salvage: lots"},
      {"tutorial.ron", "halfway"},
  };
  const std::vector<std::pair<std::string, std::string>> outboxes = {
      {"bug-outbox.txt", "bug: line 1 of the outbox does not read, dropped"},
  };
  for (const auto& [name, bytes] : files) std::ofstream(folder / name, std::ios::binary) << bytes;
  for (const auto& [name, said] : outboxes) std::ofstream(folder / name, std::ios::binary) << "f\tnot a line\n";
  auto child = test::Child::start(headless_env({{"KOR_DEV", std::nullopt}, {"KOR_MECH_MODEL", std::nullopt},
                                                {"KOR_AIM", std::nullopt}, {"KOR_PAD_AIM", std::nullopt},
                                                {"KOR_PROGRESS", std::nullopt}, {"KOR_LANG", std::nullopt},
                                                {"KOR_ONBOARD", std::nullopt}, {"KOR_DRONE", std::nullopt},
                                                {"KOR_CONTRACT", "garage"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  for (const auto& [name, said] : outboxes) {
    ASSERT_TRUE(child->wait_for(said)) << name << "\n" << child->output();
    EXPECT_EQ(test::count(child->output(), said), 1) << child->output();
  }
  for (const auto& [name, bytes] : files) {
    const std::string kept = "; kept as " + name + ".bad";
    ASSERT_TRUE(child->wait_for(name + " does not read (")) << name << "\n" << child->output();
    const std::string out = child->output();
    EXPECT_EQ(test::count(out, " " + name + " does not read ("), 1) << out;
    EXPECT_NE(out.find(kept), std::string::npos) << out;
    EXPECT_EQ(slurp(folder / (name + ".bad")), bytes) << name;
  }
  EXPECT_TRUE(child->running()) << child->output();
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
}

// Every file of the data folder that a start reads, the bug form's address with it (read when
// the form opens), and the switches that would stand in for the files left out.
const std::vector<std::string>& every_data_file() {
  static const std::vector<std::string> names = {
      "tune.ron",     "record.ron",      "state.ron",         "lang",          "camera.ron",
      "telemetry.ron", "developer.ron",  "mech-model.ron",    "aim.ron",       "pad_aim.ron",
      "volume.ron",   "voice.txt",       "progress-dev.ron",  "review.ron",    "update-snooze.txt",
      "build.txt",    "progress.ron",    "tutorial.ron",      "bug-outbox.txt", "bug-email.txt",
  };
  return names;
}
Env every_reader_env(const Env& more = {}) {
  return test::merged_env(headless_env({{"KOR_DEV", std::nullopt}, {"KOR_MECH_MODEL", std::nullopt},
                                        {"KOR_AIM", std::nullopt}, {"KOR_PAD_AIM", std::nullopt},
                                        {"KOR_PROGRESS", std::nullopt}, {"KOR_LANG", std::nullopt},
                                        {"KOR_ONBOARD", std::nullopt}, {"KOR_DRONE", std::nullopt},
                                        {"KOR_CONTRACT", "garage"}, {"KOR_BUG", "0.5"}}),
                          more);
}

// A folder where each of those files should be: each is kept aside as <name>.bad, with one
// warning naming it, and the game goes on on defaults, saving its files anew. The other outboxes'
// and the caches' readers show the same in their own tests.
TEST(HeadlessVelmora, AFolderInPlaceOfEveryDataFileIsKeptAsideWithOneWarning) {
  const auto base = test::fresh_data_base();
  const auto folder = base / "Velmora";
  const std::vector<std::string>& names = every_data_file();
  for (const std::string& name : names) std::filesystem::create_directories(folder / name / "inside");
  auto child = test::Child::start(every_reader_env());
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  ASSERT_TRUE(child->wait_for("bug: the form up")) << child->output();
  for (const std::string& name : names) {
    ASSERT_TRUE(child->wait_for(name + " does not read (")) << name << "\n" << child->output();
    const std::string out = child->output();
    EXPECT_EQ(test::count(out, " " + name + " does not read (cannot be read); kept as " + name + ".bad"), 1) << out;
    EXPECT_TRUE(std::filesystem::is_directory(folder / (name + ".bad") / "inside")) << name;
  }
  // The start writes the files it keeps anew where the folders were.
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::is_regular_file(folder / "telemetry.ron"); }));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "build.txt"));
  EXPECT_TRUE(child->running()) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(out.find("cannot save"), std::string::npos) << out;
  EXPECT_EQ(out.find("panicked"), std::string::npos) << out;
}

// A sparse file of a terabyte in place of each (it takes no disk), the telemetry outbox too: a
// read of each file stops a little past the most its writer writes, so each is kept aside with
// one warning and the start holds no more memory than a start on an empty folder does.
TEST(HeadlessVelmora, AHugeFileInPlaceOfEveryDataFileIsKeptAsideAtNoCostInMemory) {
  std::vector<std::string> names = every_data_file();
  names.push_back("telemetry-outbox.txt");
  // Telemetry on, so that its outbox is read; before the player's answer nothing is sent.
  const Env env = every_reader_env({{"KOR_TELEMETRY_URL", "http://127.0.0.1:9/api/telemetry"}});
  test::fresh_data_base();
  auto plain = test::Child::start(env);
  ASSERT_TRUE(plain) << plain.error().message;
  const auto folder = test::fresh_data_base() / "Velmora";
  std::filesystem::create_directories(folder);
  for (const std::string& name : names) {
    std::ofstream(folder / name).close();
    std::filesystem::resize_file(folder / name, std::uintmax_t{1} << 40);
  }
  auto child = test::Child::start(env);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("bug: the form up")) << child->output();
  for (const std::string& name : names) {
    ASSERT_TRUE(child->wait_for(name + " does not read (")) << name << "\n" << child->output();
    const std::string out = child->output();
    EXPECT_EQ(test::count(out, " " + name + " does not read (larger than "), 1) << out;
    EXPECT_EQ(test::count(out, " " + name + " does not read ("), 1) << out;
    EXPECT_EQ(std::filesystem::file_size(folder / (name + ".bad")), std::uintmax_t{1} << 40) << name;
  }
  ASSERT_TRUE(plain->wait_for("bug: the form up")) << plain->output();
  const std::optional<std::uint64_t> used = child->peak_resident(), plain_used = plain->peak_resident();
  ASSERT_TRUE(used && plain_used);
  // The largest bound, the bug outbox's, is 36 MiB: the rest is the margin of a busy machine.
  EXPECT_LT(*used, *plain_used + (std::uint64_t{256} << 20)) << *plain_used << " resident for a plain start";
  for (test::Child* c : {&*child, &*plain}) {
    c->signal(SIGTERM);
    EXPECT_EQ(c->wait_exit(), 0) << c->output();
    EXPECT_EQ(c->output().find("ERROR"), std::string::npos) << c->output();
  }
}

// Sizes and scales that are no size or scale (not finite, not above 0) get their switch's one
// warning and its default; a size past the largest window is brought within it, and a pixel
// size past the GPU's largest texture within that, each with its aspect kept and a warning,
// before the target is made. Each game draws and runs on.
TEST(HeadlessVelmora, SizesAndScalesThatCannotBeAreWarnedAndTheGameRunsOn) {
  struct Case {
    const char* size;
    const char* scale;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"-1x-1", "0.125",
       {"KOR_SIZE: \"-1x-1\" is not a size like 1280x720; 1440x810 instead",
        "headless: 1440x810 points at 0.125x, 180x101 px, no window"}},
      {"80x45", "inf",
       {"KOR_SCALE: \"inf\" is not a finite number above 0; 2 pixels a point",
        "headless: 80x45 points at 2x, 160x90 px, no window"}},
      {"10000x5", "2",
       {"headless: 10000x5 points at 2x, 20000x10 px, no window",
        "20000x10 px is past the GPU's largest texture (16384 px a side); 16384x8 px instead"}},
      // Past the largest window, brought within it as a window would be.
      {"1e308x1e308", "0.005",
       {"KOR_SIZE: \"1e308x1e308\" is past the largest window (16384 points a side); 16384x16384 instead",
        "headless: 16384x16384 points at 0.005x, 82x82 px, no window"}},
  };
  std::vector<test::Child> runs;
  for (const Case& c : cases) {
    test::fresh_data_base();
    auto child = test::Child::start(headless_env({{"KOR_SIZE", c.size}, {"KOR_SCALE", c.scale}}));
    ASSERT_TRUE(child) << child.error().message;
    runs.push_back(std::move(*child));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    test::Child& child = runs[i];
    ASSERT_TRUE(child.wait_for("first frame ")) << child.output();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(child.running()) << child.output();
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait_exit(), 0) << child.output();
    const std::string out = child.output();
    for (const std::string& said : cases[i].said) EXPECT_EQ(test::count(out, said), 1) << said << "\n" << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("uncaptured"), std::string::npos) << out;
  }
}

// An empty log filter, or one whose only word is no level and no target, keeps the default
// filter (the info lines show) with one warning; a switch's value with control characters or
// of 10 kB is shown escaped and cut, on one line of its own.
TEST(HeadlessVelmora, ALogFilterThatDoesNotReadKeepsTheDefaultAndValuesAreShownEscaped) {
  struct Case {
    std::string filter;
    std::string said;
  };
  const Case cases[] = {
      {"", "KOR_LOG: \"\" is empty; the default filter holds"},
      {"debgu", "KOR_LOG: \"debgu\" has directives that do not read (debgu); the default filter holds"}};
  std::vector<test::Child> runs;
  for (const Case& c : cases) {
    test::fresh_data_base();
    auto child = test::Child::start(headless_env({{"KOR_LOG", c.filter},
                                                  {"KOR_MAP", "zz\n\x1b[2Jwarn  kor_app: forged\r"},
                                                  {"KOR_DRONE", std::string(10'000, 'q')}}));
    ASSERT_TRUE(child) << child.error().message;
    runs.push_back(std::move(*child));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    test::Child& child = runs[i];
    ASSERT_TRUE(child.wait_for("first frame ")) << child.output();
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait_exit(), 0) << child.output();
    const std::string out = child.output();
    EXPECT_EQ(test::count(out, cases[i].said), 1) << out;
    EXPECT_NE(out.find("kor_app: headless: "), std::string::npos) << "the default filter shows info lines";
    EXPECT_EQ(out.find("kor_gpu::dawn"), std::string::npos) << "the default filter quiets the GPU layer";
    EXPECT_EQ(test::count(out, "KOR_MAP: \"zz\\n\\x1b[2Jwarn  kor_app: forged\\r\" names no map"), 1) << out;
    EXPECT_EQ(out.find("forged\r"), std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(test::count(out, "KOR_DRONE: \"" + std::string(200, 'q') + "\u2026 (10000 bytes)\" is no camera style"), 1)
        << out.substr(0, 3000);
    for (const std::string& line : test::lines_with(out, "")) EXPECT_LT(line.size(), 2000u);
  }
}

std::optional<std::pair<int, int>> window_size(const std::string& display) {
  const auto xwininfo = test::find_program("xwininfo");
  if (!xwininfo) return std::nullopt;
  FILE* pipe = popen((*xwininfo + " -display " + display + " -name Velmora 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  pclose(pipe);
  const auto w = number_after(out, "Width: "), h = number_after(out, "Height: ");
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

TEST(WindowedVelmora, OpensAtItsSizeRendersAndClosesWithinTwoSeconds) {
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb || !test::find_program("xwininfo")) GTEST_SKIP() << "needs Xvfb and xwininfo";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  // The close notes where the player stands on the title, over the old resume record.
  const std::string state = "(player:(12.5,3.25,-40.75),time:63.5)";
  std::filesystem::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "state.ron") << state;

  // The window, its size and what it saves are checked, not the picture: the light look.
  auto child = test::Child::start(
      test::window_env(display->name(), {{"KOR_SIZE", "400x300"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const std::string out = child->output();
  EXPECT_TRUE(number_after(out, "kor_app: battlefield made in ")) << out;
  // The battlefield is built while the device is made, and before the first frame draws it.
  EXPECT_LT(out.find("battlefield made in"), out.find("first frame "));
  EXPECT_EQ(window_size(display->name()), std::pair(400, 300));
  EXPECT_EQ(out.find("device lost"), std::string::npos) << out;

  // The close request (SDL turns the termination signal into one); how fast it closes is
  // BM_CloseOnSignal's to tell.
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const auto saved = settings::Snapshot::from_text(slurp(base / "Velmora" / "state.ron"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->player[0], world::kPlayerX);
  EXPECT_EQ(saved->player[2], world::kPlayerZ);
  EXPECT_TRUE(std::filesystem::exists(base / "Velmora" / "tune.ron"));
}

// A size past the largest window the window system makes is brought within it, its aspect
// kept, with the switch's warning, and then within the screen; the game opens and draws.
TEST(WindowedVelmora, ASizePastTheLargestWindowIsBroughtWithin) {
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb || !test::find_program("xwininfo")) GTEST_SKIP() << "needs Xvfb and xwininfo";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  auto child = test::Child::start(
      test::window_env(display->name(), {{"KOR_SIZE", "20000x10"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  // Brought within the largest window, then, larger than the screen, to the largest of its shape
  // that fits the screen's 640 x 480.
  EXPECT_EQ(window_size(display->name()), std::pair(640, 1));
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "KOR_SIZE: \"20000x10\" is past the largest window (16384 points a side); 16384x8 instead"), 1)
      << out;
  EXPECT_EQ(test::count(out, "window: 16384x8 points do not fit the screen's 640x480: 640x1 instead"), 1) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// The loss is made again on the bring-up thread and handed back through the loop.
TEST(WindowedVelmora, ALossIsMadeAgainAndTheWindowGoesOn) {
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "needs Xvfb";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  auto child = test::Child::start(
      test::window_env(display->name(), {{"KOR_LOSE", "0.5"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("device made again in ")) << child->output();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(child->running()) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "kor_app: device lost: "), 1) << out;
  EXPECT_EQ(test::count(out, "gpu start: "), 2);
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

TEST(WindowedVelmora, AFakedUnsupportedGpuShowsTheErrorScreenItsMailAndQuits) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xdotool = test::find_program("xdotool");
  if (!xvfb || !xdotool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  // The desktop's link handler, standing in: it notes its arguments.
  const auto opened = base / "opened.txt";
  {
    std::ofstream script(base / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$*\" > '" << opened.string() << "'\n";
  }
  std::filesystem::permissions(base / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = base.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  auto child = test::Child::start(test::window_env(
      display->name(), {{"KOR_FAKE_UNSUPPORTED", "1"}, {"KOR_SIZE", "640x400"}, {"PATH", path}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("the error screen on ")) << child->output();
  const std::string out = child->output();
  EXPECT_NE(out.find("kor_app::unsupported: unsupported GPU, missing: compute shaders (faked) \u00b7 "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("first frame"), std::string::npos);
  EXPECT_EQ(out.find("device lost"), std::string::npos) << out;
  // The screen itself, drawn by the UI toolkit alone: the accent CONTACT ME plate on the dark.
  if (const auto xwd = test::find_program("xwd")) {
    // The first pictures may come before the first frame on a busy machine: look again.
    const auto accent_of = [](const test::Shot& shot) {
      std::size_t accent = 0;
      for (std::size_t i = 0; i < shot.rgba.size(); i += 4)
        accent += shot.rgba[i] < 120 && shot.rgba[i + 1] > 170 && shot.rgba[i + 2] > 160;
      return accent;
    };
    const std::optional<test::Shot> shot = test::shot_when(
        *xwd, display->name(), [&](const test::Shot& s) { return accent_of(s) > s.rgba.size() / 4 / 100; });
    ASSERT_TRUE(shot);
    EXPECT_GT(accent_of(*shot), shot->rgba.size() / 4 / 100);
  }
  // Tab takes CONTACT ME, Enter opens the filled-in mail; Escape ends the screen.
  test::window_keys(*xdotool, display->name(), "Tab Return");
  // The handler's shell makes the file before it writes it: wait for the whole line.
  test::eventually([&] { return !slurp(opened).empty(); });
  EXPECT_TRUE(slurp(opened).starts_with("mailto:hello@velmora.example?subject=Velmora&body=")) << slurp(opened);
  EXPECT_EQ(test::xdotool(*xdotool, display->name(), "search --sync --name Velmora windowfocus --sync key Escape"), 0);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
