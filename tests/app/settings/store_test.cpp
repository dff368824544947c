#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/settings/aim.h"
#include "app/settings/dev.h"
#include "app/settings/store.h"
#include "app/settings/tune.h"
#include "app/settings/volume.h"
#include "platform/files.h"
#include "platform/quit_signal.h"
#include "support.h"
#include "support/endless_file.h"
#include "support/held_pipe.h"

namespace kor::store {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// The bound the tests' readers give: far above any of their files.
constexpr std::size_t kMost = 4096;

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_data_folder();
    testing::log_lines().clear();
  }
};

TEST_F(Store, DataFolderRule) {
  const fs::path root = testing::data_folder().parent_path() / "checkout";
  const fs::path app = root / "src" / "app";
  fs::create_directories(app);
  const fs::path base = testing::data_folder().parent_path();
  {
    ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", std::nullopt);
    EXPECT_EQ(data_dir_for(app), base / "Velmora");  // no manifest: not a checkout
    std::ofstream(root / "CMakeLists.txt") << "project(x)\n";
    EXPECT_EQ(data_dir_for(app), app / ".." / ".." / ".kor");
  }
  EXPECT_EQ(data_dir_for(app), base / "Velmora");  // the sandbox variable, even empty, wins
  {
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(data_dir_for(app), fs::path("/xdg/data/Velmora"));
    ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(data_dir_for(app), fs::path("/home/someone/.local/share/Velmora"));
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(data_dir_for(app), fs::path("Velmora"));
  }
  fs::remove_all(root);
}

TEST_F(Store, PathCreatesTheFolderAndCacheDoesNot) {
  EXPECT_EQ(data_dir(), testing::data_folder());
  EXPECT_FALSE(fs::exists(testing::data_folder()));
  EXPECT_EQ(cache_dir(), testing::data_folder() / "cache");
  EXPECT_FALSE(fs::exists(testing::data_folder()));
  EXPECT_EQ(path("volume.ron"), testing::data_folder() / "volume.ron");
  EXPECT_TRUE(fs::is_directory(testing::data_folder()));
  EXPECT_FALSE(fs::exists(cache_dir()));
}

TEST_F(Store, ReadGivesTheWholeTextOrNothingSilently) {
  EXPECT_EQ(read("missing.ron", kMost), std::nullopt);
  testing::write_data_file("empty.ron", "");
  EXPECT_EQ(read("empty.ron", kMost), std::string());
  testing::write_data_file("latin1.ron", "caf\xE9");
  EXPECT_EQ(read("latin1.ron", kMost), std::nullopt);
  testing::write_data_file("ok.ron", "(fps: 60)\r\n\xC3\xA9");
  EXPECT_EQ(read("ok.ron", kMost), "(fps: 60)\r\n\xC3\xA9");
  EXPECT_TRUE(testing::log_lines().empty());
}

TEST_F(Store, WriteReplacesTheWholeFile) {
  ASSERT_TRUE(write("tune.ron", "a long first version of the file"));
  ASSERT_TRUE(write("tune.ron", "short"));
  EXPECT_EQ(read("tune.ron", kMost), "short");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(testing::data_folder()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"tune.ron"});  // no temporary file left behind
}

TEST_F(Store, FailedWriteIsLoggedAndReturned) {
  const fs::path blocker = testing::data_folder().parent_path() / "a-file";
  std::ofstream(blocker) << "in the way";
  ScopedEnv appdata("APPDATA", blocker.string());
  const Result<void> r = write("volume.ron", "40");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "store: cannot save volume.ron: Not a directory");
  ASSERT_EQ(testing::log_lines().size(), 1u);
  EXPECT_EQ(testing::log_lines()[0], "WARN kor_app::tune::store: cannot save volume.ron: Not a directory");
  fs::remove(blocker);
}

// A read-only file is left whole, whoever runs the game: the write fails as opening it would.
TEST_F(Store, AReadOnlyFileIsNotReplaced) {
  ASSERT_TRUE(write("progress.ron", "salvage 5\n"));
  const fs::path file = testing::data_folder() / "progress.ron";
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  testing::log_lines().clear();
  const Result<void> r = write("progress.ron", "salvage 9\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "store: cannot save progress.ron: Permission denied");
  EXPECT_EQ(testing::log_lines(),
            std::vector<std::string>{"WARN kor_app::tune::store: cannot save progress.ron: Permission denied"});
  EXPECT_EQ(read("progress.ron", kMost), "salvage 5\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(testing::data_folder())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"progress.ron"});  // no temporary file left behind
  // Writable again, it is replaced.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(write("progress.ron", "salvage 9\n"));
  EXPECT_EQ(read("progress.ron", kMost), "salvage 9\n");
}

TEST_F(Store, KeepBadMovesTheFileAside) {
  testing::write_data_file("tune.ron", "(fps: oops)");
  testing::write_data_file("tune.ron.bad", "an older bad file");
  keep_bad("tune.ron", "1:7: Expected integer");
  EXPECT_FALSE(exists("tune.ron"));
  EXPECT_EQ(testing::read_data_file("tune.ron.bad"), "(fps: oops)");
  ASSERT_EQ(testing::log_lines().size(), 1u);
  EXPECT_EQ(testing::log_lines()[0],
            "WARN kor_app::tune::store: tune.ron does not read (1:7: Expected integer); kept as "
            "tune.ron.bad");
}

// A reader's view: a leading byte-order mark is no part of the text; a file that is there but
// not UTF-8 is kept aside with one warning and reads as missing, and so does one that `load`'s
// parser refuses.
TEST_F(Store, LoadKeepsADamagedFileAsideOnce) {
  EXPECT_EQ(load_text("missing.ron", kMost), std::nullopt);
  testing::write_data_file("bom.ron", "\xEF\xBB\xBF(fps: 60)");
  EXPECT_EQ(load_text("bom.ron", kMost), "(fps: 60)");
  testing::write_data_file("latin1.ron", "caf\xE9");
  EXPECT_EQ(load_text("latin1.ron", kMost), std::nullopt);
  EXPECT_EQ(testing::read_data_file("latin1.ron.bad"), "caf\xE9");
  EXPECT_FALSE(exists("latin1.ron"));
  EXPECT_TRUE(testing::log_lines().size() == 1 && testing::log_lines()[0].find("latin1.ron does not read") != std::string::npos);
  const auto digits = [](std::string_view t) -> std::optional<int> {
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return static_cast<int>(t.size());
  };
  testing::write_data_file("n.txt", "\xEF\xBB\xBF" "123");
  EXPECT_EQ(load("n.txt", kMost, digits, "digits"), 3);
  testing::write_data_file("n.txt", "12a");
  EXPECT_EQ(load("n.txt", kMost, digits, "digits"), std::nullopt);
  EXPECT_EQ(testing::log_lines().back(), "WARN kor_app::tune::store: n.txt does not read (not digits); kept as n.txt.bad");
  EXPECT_EQ(testing::log_lines().size(), 2u);
  EXPECT_EQ(load("n.txt", kMost, digits, "digits"), std::nullopt) << "once aside, the file reads as missing";
  EXPECT_EQ(testing::log_lines().size(), 2u);
  EXPECT_EQ(read_bytes("latin1.ron.bad", kMost), "caf\xE9");
}

// A writer replaces a file by renaming a whole one over it, so a reader may find it missing and
// an instant later present: that file is whole and must never be taken for a damaged one.
TEST_F(Store, AFileSavedWhileItIsReadIsNeverKeptAside) {
  constexpr int kFiles = 200;
  const auto name = [](int k) { return fmt::format("outbox-{}.txt", k); };
  std::thread writer([&] {
    for (int k = 0; k < kFiles; ++k) (void)write(name(k), "line\n");
  });
  int aside = 0;
  for (int k = 0; k < kFiles; ++k) {
    // Read each file as it comes: missing at first, then whole.
    std::optional<std::string> got;
    while (!got && !exists(name(k) + ".bad")) got = read_bytes(name(k), kMost);
    if (!got) ++aside;
  }
  writer.join();
  EXPECT_EQ(aside, 0);
}

// The reader never throws: a folder, or nothing, reads as nothing. It takes at most its limit
// and one byte more, so a file over the limit shows as such; a path a switch names that has no
// end (a pipe fed for ever) costs no more.
TEST_F(Store, TheFileReaderNeverThrowsAndStopsPastItsLimit) {
  fs::create_directories(testing::data_folder() / "folder.ron");
  EXPECT_EQ(platform::read_file(testing::data_folder() / "folder.ron"), std::nullopt);
  EXPECT_EQ(platform::read_file(testing::data_folder() / "missing.ron"), std::nullopt);
  testing::write_data_file("ten.txt", "0123456789");
  EXPECT_EQ(platform::read_file(testing::data_folder() / "ten.txt", 4), "01234");
  EXPECT_EQ(platform::read_file(testing::data_folder() / "ten.txt", 10), "0123456789");
  EXPECT_EQ(platform::read_file(testing::data_folder() / "ten.txt"), "0123456789");

  constexpr std::size_t kLimit = 300'000, kCeiling = std::size_t{64} << 20;
  kor::test::EndlessFile endless(testing::data_folder() / "endless", kCeiling);
  ASSERT_TRUE(endless.made());
  const std::optional<std::string> read = platform::read_file(endless.path(), kLimit, platform::Readable::FileOrPipe);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), kLimit + 1);
  EXPECT_LT(endless.written_when_done(), kLimit + (std::size_t{1} << 20)) << "read on past the limit";
}

// A file past its reader's bound does not read, and the readers that keep files aside keep it
// aside with its warning; one at the bound reads whole, and a reader of the start takes the
// start. A sparse file of a terabyte costs the same read of its bound, and the plain reader
// asked for all of it finds no memory for it and says so, without throwing.
TEST_F(Store, AFileLargerThanItsBoundDoesNotRead) {
  const auto sized = [](const std::string& name, std::uintmax_t size) {
    testing::write_data_file(name, "");
    fs::resize_file(testing::data_folder() / name, size);
  };
  const auto number = [](std::string_view t) -> std::optional<std::size_t> { return t.size(); };
  const std::vector<std::pair<std::string, std::function<bool()>>> readers = {
      {"n.txt", [&] { return !load("n.txt", kMost, number, "a number"); }},
      {"t.ron", [] { return !load_text("t.ron", kMost); }},
      {"outbox.txt", [] { return !read_bytes("outbox.txt", kMost); }},
  };
  for (const std::uintmax_t size : {std::uintmax_t{kMost} + 1, std::uintmax_t{1} << 40})
    for (const auto& [name, reads_nothing] : readers) {
      testing::log_lines().clear();
      sized(name, size);
      EXPECT_TRUE(reads_nothing()) << name << " " << size;
      EXPECT_EQ(testing::log_lines(), std::vector<std::string>{"WARN kor_app::tune::store: " + name +
                                                               " does not read (larger than 4 KiB); kept as " +
                                                               name + ".bad"});
      EXPECT_EQ(fs::file_size(testing::data_folder() / (name + ".bad")), size) << name;
      EXPECT_FALSE(exists(name));
    }
  testing::log_lines().clear();
  sized("big.txt", std::uintmax_t{1} << 40);
  EXPECT_EQ(read("big.txt", kMost), std::nullopt);
  EXPECT_EQ(head("big.txt", 16), std::string(16, '\0'));
  EXPECT_EQ(platform::read_file(testing::data_folder() / "big.txt"), std::nullopt);
  EXPECT_TRUE(testing::log_lines().empty());
  sized("at.txt", kMost);
  EXPECT_EQ(load_text("at.txt", kMost), std::string(kMost, '\0'));
  EXPECT_EQ(read_bytes("at.txt", kMost), std::string(kMost, '\0'));
  EXPECT_TRUE(testing::log_lines().empty());
}

// A pipe whose writer holds it and stays silent, at once or after part of what it had to send,
// does not read once its wait is over: half a text is none. One whose writer sent all and went
// reads whole.
TEST_F(Store, APipeWhoseWriterStaysSilentDoesNotRead) {
  constexpr auto kWait = std::chrono::milliseconds(100);
  fs::create_directories(testing::data_folder());
  const fs::path at = testing::data_folder() / "pipe.json";
  for (const std::string_view sent : {std::string_view(), std::string_view(R"({"channels":)")}) {
    kor::test::HeldPipe pipe(at, sent);
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(platform::read_file(at, 4096, platform::Readable::FileOrPipe, kWait), std::nullopt) << sent;
  }
  kor::test::HeldPipe pipe(at, "{}");
  ASSERT_TRUE(pipe.made());
  pipe.close_writer();
  EXPECT_EQ(platform::read_file(at, 4096, platform::Readable::FileOrPipe, kWait), "{}");
}

// A request to quit ends the wait for a silent writer, however long the wait would be: here
// standard input is a pipe that the process holds itself, as a launcher may, and the request
// comes while it is read. Run in a process of its own, whose quit requests are caught.
TEST_F(Store, ARequestToQuitEndsTheWaitForAPipe) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::catch_quit_requests();
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[0], 0) != 0) ::_exit(2);
    std::thread([] {
      for (;;) {
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }).detach();
    const auto read = platform::read_file("/dev/stdin", 4096, platform::Readable::FileOrPipe, std::chrono::hours(1));
    ::_exit(read ? 1 : 0);
  }
  int status = -1;
  const bool ended = kor::test::eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the request did not end the wait";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A folder where a file should be is kept aside as any damaged file is, by every way in: the
// owner's load, the text and the outboxes' bytes; then the name is free for the next save.
TEST_F(Store, AFolderInAFilesPlaceIsKeptAsideOnce) {
  const auto number = [](std::string_view t) -> std::optional<int> {
    return t == "7" ? std::optional(7) : std::nullopt;
  };
  const std::vector<std::pair<std::string, std::function<bool()>>> readers = {
      {"n.txt", [&] { return !load("n.txt", kMost, number, "a number"); }},
      {"t.ron", [] { return !load_text("t.ron", kMost); }},
      {"outbox.txt", [] { return !read_bytes("outbox.txt", kMost); }},
  };
  for (const auto& [name, reads_nothing] : readers) {
    testing::log_lines().clear();
    fs::create_directories(testing::data_folder() / name / "inside");
    EXPECT_TRUE(exists(name));
    EXPECT_TRUE(reads_nothing()) << name;
    EXPECT_TRUE(fs::is_directory(testing::data_folder() / (name + ".bad") / "inside")) << name;
    ASSERT_EQ(testing::log_lines().size(), 1u) << name;
    EXPECT_EQ(testing::log_lines()[0],
              "WARN kor_app::tune::store: " + name + " does not read (cannot be read); kept as " + name + ".bad");
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(write(name, "7")) << name;
  }
}

// Each settings file its reader finds damaged is kept as it was, with one warning naming it,
// before the defaults are used; the next save then cannot replace what it held.
TEST_F(Store, EverySettingsReaderKeepsItsDamagedFileAside) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const auto settings_start = [] {
    ScopedEnv aim("KOR_AIM", std::nullopt), pad("KOR_PAD_AIM", std::nullopt);
    ScopedEnv developer("KOR_DEV", std::nullopt), model("KOR_MECH_MODEL", std::nullopt);
    (void)tune::load();
    aim::load();
    volume::load();
    dev::start();
  };
  const std::vector<Case> cases = {
      {"tune.ron", "\xEF\xBB\xBF(fps: soon)"},
      {"tune.ron", "(fps: 60, \xff)"},
      {"aim.ron", "sideways"},
      {"aim.ron", "fr\xE9" "e"},
      {"pad_aim.ron", "manual sometimes"},
      {"pad_aim.ron", "lock assist more"},
      {"volume.ron", "loud"},
      {"volume.ron", "4\xB0"},
      {"developer.ron", "yes"},
      {"mech-model.ron", "\xC3"},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    testing::log_lines().clear();
    testing::write_data_file(c.name, c.bytes);
    settings_start();
    EXPECT_EQ(testing::read_data_file(std::string(c.name) + ".bad"), c.bytes) << c.name;
    int warnings = 0;
    for (const std::string& line : testing::log_lines())
      warnings += line.starts_with("WARN ") && line.find(c.name) != std::string::npos;
    EXPECT_EQ(warnings, 1) << c.name;
  }
  // What reads stays where it is, a byte-order mark before it or not.
  testing::clear_data_folder();
  testing::write_data_file("aim.ron", "\xEF\xBB\xBF" "free");
  testing::write_data_file("volume.ron", "40");
  settings_start();
  EXPECT_TRUE(aim::is_free());
  EXPECT_EQ(volume::percent(), 40);
  EXPECT_FALSE(fs::exists(testing::data_folder() / "aim.ron.bad"));
}

// Real file operations, with the `fail_at`-th step failing; writes go in pieces of 128 bytes.
class FailingSteps final : public platform::FileSteps {
 public:
  explicit FailingSteps(int fail_at) : fail_at_(fail_at) {}
  int steps = 0;

  int create(const fs::path& p) override { return fails() ? -1 : FileSteps::create(p); }
  long write(int h, const char* b, std::size_t n) override {
    if (fails()) {  // a byte reaches the file, then the disk is full
      if (n > 1) (void)FileSteps::write(h, b, 1);
      errno = ENOSPC;
      return -1;
    }
    return FileSteps::write(h, b, std::min<std::size_t>(n, 128));
  }
  int flush(int h) override { return fails() ? -1 : FileSteps::flush(h); }
  int close(int h) override {
    if (fails()) {
      FileSteps::close(h);
      return -1;
    }
    return FileSteps::close(h);
  }
  int rename(const fs::path& a, const fs::path& b) override {
    return fails() ? -1 : FileSteps::rename(a, b);
  }

 private:
  bool fails() {
    if (steps++ != fail_at_) return false;
    errno = ENOSPC;
    return true;
  }
  int fail_at_;
};

// A save cut off by the end of its process leaves its temporary file; the next save of that
// file removes it. Another file's, a live process's and foreign names stay.
TEST_F(Store, TheNextWriteRemovesStaleTemporaryFiles) {
  const std::string own = "volume.ron.tmp" + std::to_string(::getpid()) + "-7";
  const std::vector<std::string> stale = {"volume.ron.tmp2147483646-0", "volume.ron.tmp99999999999999999999-3"};
  const std::vector<std::string> kept = {own, "volume.ron.tmp1-0", "tune.ron.tmp2147483646-0", "volume.ron.tmpx-1",
                                         "volume.ron.tmp5-", "volume.ron.bad"};
  for (const auto& name : stale) testing::write_data_file(name, "50");
  for (const auto& name : kept) testing::write_data_file(name, "50");
  ASSERT_TRUE(write("volume.ron", "80"));
  EXPECT_EQ(read("volume.ron", kMost), "80");
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(testing::data_folder() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(testing::data_folder() / name)) << name;
}

TEST_F(Store, InterruptedSaveLeavesTheOldTuneWhole) {
  tune::Tune before;
  before.fps = 30;
  before.map = Map::Lake;
  tune::Tune after = before;
  after.fps = 60;
  after.start_gpu = "a new adapter";
  ASSERT_TRUE(tune::save(before));
  const std::string old_text = read("tune.ron", kMost).value();
  const std::string new_text = after.to_text_pretty().value();
  const fs::path file = path("tune.ron");

  FailingSteps count(-1);
  ASSERT_TRUE(platform::replace_file(file, new_text, count));
  ASSERT_GT(count.steps, 10);  // create, many pieces, flush, close, rename

  for (int step = 0; step < count.steps; ++step) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << old_text;
    FailingSteps failing(step);
    const Result<void> r = platform::replace_file(file, new_text, failing);
    ASSERT_FALSE(r) << "step " << step;
    EXPECT_EQ(r.error().message, "No space left on device");
    EXPECT_EQ(read("tune.ron", kMost), old_text) << "step " << step;
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(testing::data_folder())) ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left at step " << step;
  }
  EXPECT_EQ(tune::load().fps, 30u);
  ASSERT_TRUE(tune::save(after));
  EXPECT_EQ(tune::load().start_gpu, "a new adapter");
}

}  // namespace
}  // namespace kor::store
