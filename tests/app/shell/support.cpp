/*
 * Captures the log, hands out throwaway data folders, runs the game as a child process or on a
 * headless device, and turns what it draws into RGBA pictures to compare. A global test
 * environment installs the log keeper and a first data folder before the tests run, and clears the
 * folders afterwards. Window tests chain the parts: a virtual display gives its name, window_env
 * puts it into a child's environment, xdotool sends input there, and screenshots or the child's
 * output are polled until a condition holds. Log lines, the gate and the folder list are
 * process-wide and guarded by mutexes.
 */
#include "support.h"


#include "app/shell/app.h"

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/progress/progress.h"
#include "app/settings/look_text.h"
#include "app/settings/store.h"
#include "app/shell/gpu_state.h"
#include "app/shell/run_report.h"
#include "report/pack.h"
#include "sim/core/runlog.h"
#include "sim/core/world.h"
#include "base/log.h"
#include "platform/headless.h"
#include "platform/png.h"

extern char** environ;

namespace kor::app::test {
namespace {

// The one LogGate: what it holds threads at, whether one came, whether it is open.
struct Gate {
  // The mutex guards the fields below. One condition variable serves both directions: a held
  // thread tells the test it has come, and the test tells held threads to go on.
  std::mutex mutex;
  std::condition_variable changed;
  // Empty means the gate is open. A value is the text a log line must contain for its thread to be
  // held.
  std::optional<std::string> part;
  bool reached = false;

  // Blocks the logging thread itself, so a test can stop a worker at a known line. The wait ends
  // when `part` is emptied, not when it is changed to another text.
  void pass(const std::string& line) {
    std::unique_lock lock(mutex);
    if (!part || line.find(*part) == std::string::npos) return;
    reached = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !part; });
  }
};
Gate g_gate;

class KeptLog final : public log::Logger {
 public:
  bool enabled(log::Level level, std::string_view) const override { return level <= log::Level::Info; }
  void log(const log::Record& r) override {
    std::string line = fmt::format("{} {}: {}", log::level_name(r.level), r.target, r.message);
    // Must come before this logger's own lock: a thread held at the gate with that lock taken
    // would block log_lines() and the other threads' logging. So the held line is not in `lines`
    // until the gate opens.
    g_gate.pass(line);
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  void flush() override {}
  std::mutex mutex;
  std::vector<std::string> lines;
};

KeptLog& kept() {
  // Installed once, at the first call. The raw pointer is taken before ownership passes to the
  // log, since the tests go on reading the lines through it. Without the logger installed nothing
  // could be checked, hence the abort.
  static KeptLog* k = [] {
    auto owned = std::make_unique<KeptLog>();
    KeptLog* raw = owned.get();
    if (!log::install(std::move(owned))) std::abort();
    return raw;
  }();
  return *k;
}

std::mutex g_folders_mutex;
std::vector<std::filesystem::path> g_folders;

// Every test of the binary runs with the data folder away from the checkout, and leaves no folder
// behind in the system's temporary folder.
struct DataFolder : ::testing::Environment {
  void SetUp() override {
    kept();
    fresh_data_base();
  }
  void TearDown() override {
    std::lock_guard lock(g_folders_mutex);
    for (const auto& dir : g_folders) {
      // The error code keeps a folder that can't be removed from throwing out of the teardown.
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
    g_folders.clear();
    remove_orphans();
  }

  // A death test's child ends without tearing down, so the folders it made outlive it; so do those
  // of a test process that crashed. Folders of processes still running are theirs.
  static void remove_orphans() {
    std::error_code error;
    constexpr std::string_view kPrefix = "kor-app-test-";
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(kPrefix)) continue;
      // The process id is read back out of the name: for "kor-app-test-4242-9f3c", strtol stops at
      // the second dash and gives 4242. A name without a number there gives 0 and is skipped
      // below.
      const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + kPrefix.size(), nullptr, 10));
      // Signal 0 sends nothing and just asks whether the process exists. Only ESRCH proves it
      // gone; a refusal such as EPERM means it lives under another user, so its folder stays.
      // errno is read only after kill has failed, which the order of the tests ensures.
      if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
};
// Registered while the binary's globals are set up, ahead of the test run. GoogleTest owns the
// object and deletes it.
const auto* const g_data_folder = ::testing::AddGlobalTestEnvironment(new DataFolder);

}  // namespace

std::vector<std::string> log_lines() {
  // The lines are copied under the lock, so a caller can walk them while other threads go on
  // logging.
  std::lock_guard lock(kept().mutex);
  return kept().lines;
}

void clear_log() {
  std::lock_guard lock(kept().mutex);
  kept().lines.clear();
}

bool logged(const std::string& part) { return count_logged(part) > 0; }

// Counts lines, not occurrences: a line that holds the text twice adds one. count() below works
// the other way.
std::size_t count_logged(const std::string& part) {
  std::size_t n = 0;
  for (const std::string& line : log_lines()) n += line.find(part) != std::string::npos;
  return n;
}

// There is one gate for the process, so a second LogGate takes over the first one's text, and the
// end of either opens it. `reached` is cleared here, so an arrival at an earlier gate doesn't
// count for this one.
LogGate::LogGate(std::string part) {
  const std::lock_guard lock(g_gate.mutex);
  g_gate.part = std::move(part);
  g_gate.reached = false;
}

LogGate::~LogGate() { open(); }

// False means no thread came within the ceiling. Once reached, the answer stays true even after
// open(), until the next LogGate is made.
bool LogGate::wait_reached(std::chrono::milliseconds ceiling) {
  std::unique_lock lock(g_gate.mutex);
  return g_gate.changed.wait_for(lock, ceiling, [] { return g_gate.reached; });
}

// May be called more than once, so a test can open the gate early and leave the destructor to do
// it again. The text is cleared before the notice, because held threads check it on waking.
void LogGate::open() {
  const std::lock_guard lock(g_gate.mutex);
  g_gate.part.reset();
  g_gate.changed.notify_all();
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // The old value is copied at once, since the pointer from getenv may not outlive the setenv
  // below. No old value is remembered as such, so the destructor unsets the variable instead of
  // leaving it empty.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

// A file that can't be opened reads as an empty string, the same as an empty file. Child's polling
// leans on this while its output file doesn't exist yet.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

platform::WindowEvent touch_event(std::uint64_t id, std::uint8_t phase, double x, double y) {
  platform::WindowEvent e{platform::WindowEventKind::Touch};
  e.touch_id = id;
  e.phase = phase;
  e.x = x;
  e.y = y;
  return e;
}

platform::WindowEvent cursor_event(double x, double y) {
  platform::WindowEvent e{platform::WindowEventKind::CursorMoved};
  e.x = x;
  e.y = y;
  return e;
}

platform::WindowEvent button_event(bool pressed) {
  platform::WindowEvent e{platform::WindowEventKind::MouseButton};
  e.button = platform::MouseButton::Left;
  e.pressed = pressed;
  return e;
}

platform::WindowEvent key_event(std::uint8_t key, bool pressed, bool repeat) {
  platform::WindowEvent e{platform::WindowEventKind::Key};
  e.key = key;
  e.pressed = pressed;
  e.repeat = repeat;
  return e;
}

void frame_once(App& app) {
  const std::uint64_t frames = app.frame_count;
  // A call to frame() that doesn't raise frame_count is tried again, four calls at most. The
  // caller isn't told if none of them counted.
  for (int i = 0; i < 4 && app.frame_count == frames; ++i) {
    app.pacer.deadline.reset();
    app.frame();
  }
}

void win_the_fight(World& w) {
  // Starts at 1 to leave the player's mech out. The damage source names the player for the length
  // of each blow and is cleared after it, so later damage isn't put down to the player.
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    if (!w.mechs[i].alive) continue;
    w.damage_source = DamageSource{1, w.player().id};
    w.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1.0e6f, false, false);
    w.damage_source = DamageSource{};
  }
  w.player().hull = w.player().hull_max;
}

std::filesystem::path pipeline_seed() { return KOR_TEST_PIPELINE_SEED; }

std::filesystem::path fresh_data_base(bool warm) {
  static std::mt19937_64 random(std::random_device{}());
  // remove_orphans() depends on this shape: the prefix, then the process id, then a dash. Change
  // one and the other must follow. The random part keeps several folders of one process apart.
  const auto dir = std::filesystem::temp_directory_path() /
                   fmt::format("kor-app-test-{}-{:x}", getpid(), random());
  std::filesystem::create_directories(dir);
  {
    std::lock_guard lock(g_folders_mutex);
    g_folders.push_back(dir);
  }
  // Stays set after the return, so children started later inherit it too. A further call points
  // the variable at a newer folder; the older one stays on disk until the teardown.
  setenv("APPDATA", dir.c_str(), 1);
  setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
  if (warm) {
    // No seed (a test run outside ctest before any seeding) leaves the folder cold.
    std::error_code ignored;
    // The parent has to be there first: a recursive copy makes the target folder itself but not
    // the folders above it.
    std::filesystem::create_directories(dir / "Velmora", ignored);
    std::filesystem::copy(pipeline_seed(), dir / "Velmora" / "cache", std::filesystem::copy_options::recursive,
                          ignored);
  }
  return dir;
}

void seed_progress(std::string_view text) {
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // progress held in memory is reset.
  std::ofstream(store::data_dir() / "progress.ron") << text;
  progress::reset_for_tests();
}

namespace {
// Where a child keeps its standard output, beside the file of its standard error.
std::filesystem::path output_file(const std::filesystem::path& log) { return log.string() + ".out"; }
}  // namespace

Result<Child> Child::start(const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
                           std::optional<std::uint64_t> file_size_limit,
                           std::optional<std::uint64_t> address_space_limit) {
  const auto log = std::filesystem::temp_directory_path() /
                   fmt::format("kor-app-child-{}-{}.log", getpid(), std::rand());
  const pid_t pid = fork();
  if (pid < 0) return fail("child: no fork");
  if (pid == 0) {
    // Changed in the forked copy alone, so the test process keeps its own environment. A nullopt
    // value removes a variable the child would otherwise inherit.
    for (const auto& [name, value] : env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2);
    const int out = open(output_file(log).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    // Both limits survive the exec. The one on file size also covers the child's two output files,
    // so a very small value can cut its log short.
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (address_space_limit) {
      const rlimit limit{*address_space_limit, *address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execl(KOR_VELMORA_PATH, KOR_VELMORA_PATH, static_cast<char*>(nullptr));
    // Reached only if the exec failed. _exit skips the exit handlers and buffered output copied
    // from the test process. start() has already succeeded by then, so the failure shows up as
    // exit status 127.
    _exit(127);
  }
  return Child(pid, log);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), log_(std::move(other.log_)), status_(other.status_) {}

Child::~Child() {
  // The test on the pid matters: kill(-1, ...) would signal every process this user may signal.
  // running() comes next because it reaps a child that has ended, whose number the system may then
  // give to another process.
  if (pid_ > 0 && running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!log_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
    std::filesystem::remove(output_file(log_), ignored);
  }
}

std::string Child::output() const { return slurp(log_); }

std::string Child::standard_output() const { return slurp(output_file(log_)); }

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds ceiling,
                std::chrono::milliseconds step) {
  return kor::test::eventually(done, ceiling, step);
}

namespace {
// How often a child's output is read while waiting for a line: a read of a short file.
constexpr std::chrono::milliseconds kOutputPoll{20};
}  // namespace

bool Child::wait_for(const std::string& part, std::chrono::milliseconds ceiling) {
  const auto end = std::chrono::steady_clock::now() + ceiling;
  while (std::chrono::steady_clock::now() < end) {
    if (output().find(part) != std::string::npos) return true;
    // The child may have written the text and ended after the read above, so its output is read
    // once more before giving up.
    if (!running()) return output().find(part) != std::string::npos;
    std::this_thread::sleep_for(kOutputPoll);
  }
  return false;
}

std::optional<std::size_t> Child::wait_for_after(const std::string& part, std::size_t from,
                                                 std::chrono::milliseconds ceiling) {
  const auto end = std::chrono::steady_clock::now() + ceiling;
  while (std::chrono::steady_clock::now() < end) {
    // Asked before the read: if the child had already ended, the read that follows sees all it
    // wrote, and a miss is final. The position returned counts from the start of the output, not
    // from `from`.
    const bool alive = running();
    if (const std::size_t at = output().find(part, from); at != std::string::npos) return at;
    if (!alive) return std::nullopt;
    std::this_thread::sleep_for(kOutputPoll);
  }
  return std::nullopt;
}

bool Child::running() {
  // A child can be reaped just once. A second waitpid would fail and look like a running process,
  // so the status is kept and answers later calls.
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // An ordinary exit gives its code, so exit(3) gives 3. Death by a signal gives -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds ceiling) {
  const auto end = std::chrono::steady_clock::now() + ceiling;
  // running() does the reaping that fills status_. At the ceiling the child is left running and
  // the result is nullopt.
  while (running() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status_;
}

void Child::signal(int sig) const { kill(pid_, sig); }

// Bytes, from the kernel's high-water mark in kB: 123 kB gives 125952. Ask while the child runs:
// an ended process has no such line, and the answer is then nullopt.
std::optional<std::uint64_t> Child::peak_resident() const {
  std::ifstream status(fmt::format("/proc/{}/status", pid_));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;  // "VmHWM:  123 kB"
  return std::nullopt;
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // With "/usr/bin:/bin" the first end is 8 and gives "/usr/bin". From 9 no colon is found, so
    // the end is the length, 13, and gives "/bin". The next start, 14, ends the loop.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

Result<VirtualDisplay> VirtualDisplay::start(const std::string& program) {
  int fds[2];
  if (pipe(fds) != 0) return fail("xvfb: no pipe");
  const pid_t pid = fork();
  if (pid < 0) return fail("xvfb: no fork");
  if (pid == 0) {
    close(fds[0]);
    // The write end stays open across the exec, and the server gets its number as an argument. It
    // picks a free display itself and writes that number and a newline here, so parallel runs
    // don't fight over one.
    const std::string fd = std::to_string(fds[1]);
    execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
          "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held its own copy of the write end, read() would never report the end of the
  // pipe if the server died.
  close(fds[1]);
  // Made before the wait so that the failing return below also stops and reaps the server.
  VirtualDisplay display(pid);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + kHang;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    // The short poll brings the loop back to its deadline when the server stays silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return fail("xvfb: did not start");
  display.name_ = ":" + number.substr(0, number.find('\n'));
  return display;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  // SIGTERM, not SIGKILL, lets the server shut down in order and remove its lock file.
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

Env window_env(const std::string& display, const Env& more) {
  Env env = {{"DISPLAY", display},         {"KOR_SIZE", "320x180"},       {"KOR_LOG_STYLE", "never"},
             {"SDL_AUDIODRIVER", "dummy"}, {"EGL_PLATFORM", std::nullopt},
             // A returning pilot: START plays at once (the new pilot's question has tests of its own).
             {"KOR_ONBOARD", "0"}};
  for (const auto& entry : more) {
    // An entry of `more` replaces the default of the same name, and other names are added at the
    // end. So {"KOR_SIZE", "640x360"} overrides the size and leaves the rest as it is.
    auto same = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == entry.first; });
    if (same != env.end()) same->second = entry.second;
    else env.push_back(entry);
  }
  return env;
}

int xdotool(const std::string& program, const std::string& display, const std::string& args) {
  const std::string cmd = "DISPLAY=" + display + " timeout 120 " + program + " " + args + " >/dev/null 2>&1";
  // This is the raw status from std::system, not the exit code: 0 is success, and on Linux an exit
  // code of 1 comes back as 256. The shell splits `args`, so callers must quote them. The timeout
  // ends a --sync search whose window never shows.
  return std::system(cmd.c_str());
}

namespace {
const std::string kFocus = "search --sync --name Velmora windowfocus --sync";
// Between one key's release and the next key's press: a release stamped within 2 ms of a press
// of the same key is taken for a held key's repeat, and lost.
constexpr std::chrono::milliseconds kKeyGap{30};
}  // namespace

void window_keys(const std::string& program, const std::string& display, const std::string& names) {
  // The server stamps a key when it takes it, and a busy one takes what was sent meanwhile at
  // once: before the next key, a question to the server (the focus) waits until it has taken the
  // last one, then the gap passes.
  const std::string gap = " getwindowfocus sleep " + std::to_string(kKeyGap.count() / 1000.0);
  std::string chain = kFocus;
  // Names are parted by single spaces. "w a" becomes "key w", the focus question, "sleep
  // 0.030000", "key a". The first key needs no gap, as the focus command before it has already
  // synced.
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find(' ', at), names.size());
    if (at > 0) chain += gap;
    chain += " key " + names.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_EQ(xdotool(program, display, chain), 0);
}

int window_type(const std::string& program, const std::string& display, const std::string& text) {
  // The text goes between single quotes for the shell, so it must not contain one itself.
  return xdotool(program, display, kFocus + " type --delay " + std::to_string(kKeyGap.count()) + " '" + text + "'");
}

int window_click(const std::string& program, const std::string& display, float x, float y) {
  return xdotool(program, display,
                 kFocus + " mousemove --window %1 " + std::to_string(static_cast<int>(x)) + " " +
                     std::to_string(static_cast<int>(y)) + " click 1");
}

bool LogCursor::next(const std::string& part) {
  const auto at = child.wait_for_after(part, from, kHang);
  if (!at) return false;
  // Moves past the match, so the next call accepts only later text and a run of calls checks the
  // order too. After a miss the cursor stays where it was.
  from = *at + part.size();
  return true;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  // Matches don't overlap: "aa" is found twice in "aaaa". `part` must not be empty, or the search
  // would stay at one place for ever.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

namespace {

std::uint32_t be32(const std::string& d, std::size_t at) {
  // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
  // otherwise fill the upper bits with ones. The caller makes sure four bytes are there.
  return (std::uint32_t(std::uint8_t(d[at])) << 24) | (std::uint32_t(std::uint8_t(d[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(d[at + 2])) << 8) | std::uint32_t(std::uint8_t(d[at + 3]));
}

}  // namespace

// 32-bit little-endian ZPixmap, as Xvfb gives it.
int green_spread(const Shot& shot, std::uint32_t first_row) {
  std::uint8_t lo = 255, hi = 0;
  // The + 1 picks the green byte of each pixel. At width 320, first_row 2 starts at 2 * 320 * 4 +
  // 1 = 2561. If no row is left, lo and hi keep their starting values and the result is 0, as for
  // a flat picture.
  for (std::size_t i = static_cast<std::size_t>(first_row) * shot.width * 4 + 1; i < shot.rgba.size(); i += 4) {
    lo = std::min(lo, shot.rgba[i]);
    hi = std::max(hi, shot.rgba[i]);
  }
  return hi < lo ? 0 : hi - lo;
}

// A picture costs xwd about 30 ms of the machine: often enough to see a screen soon after it
// shows, seldom enough to leave the game most of it.
constexpr std::chrono::milliseconds kShotEvery{100};

std::optional<Shot> shot_when(const std::string& xwd, const std::string& display,
                              const std::function<bool(const Shot&)>& ready, std::chrono::milliseconds ceiling,
                              const std::string& name) {
  std::optional<Shot> shot;
  eventually(
      [&] {
        shot = window_shot(xwd, display, name);
        return shot && ready(*shot);
      },
      ceiling, kShotEvery);
  // The last picture taken, whether or not it was ready when time ran out; nullopt if the last try
  // gave none. Callers that need the condition must check it again, as drawn_shot does.
  return shot;
}

std::optional<Shot> shot_unlike(const std::string& xwd, const std::string& display, const Shot& from, double share,
                                std::chrono::milliseconds ceiling) {
  return shot_when(xwd, display, [&](const Shot& s) { return differs(from, s, share); }, ceiling);
}

std::optional<Shot> drawn_shot(const std::string& xwd, const std::string& display) {
  auto shot = shot_when(xwd, display, [](const Shot& s) { return green_spread(s) > 0; });
  if (shot && green_spread(*shot) > 0) return shot;
  return std::nullopt;
}

bool differs(const Shot& a, const Shot& b, double share) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return true;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < a.rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 40) {
        ++n;
        break;
      }
  // A pixel counts once, however many of its channels moved by more than 40. The share must be
  // exceeded: with 0.01 of 320x180, 576 changed pixels are not enough and 577 are.
  return double(n) > share * double(a.rgba.size() / 4);
}

std::optional<Shot> window_shot(const std::string& xwd, const std::string& display, const std::string& name) {
  FILE* pipe = popen((xwd + " -display " + display + " -name " + name + " -silent 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string d;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) d.append(buf, n);
  pclose(pipe);
  // Covers the header fields read below, the last of which ends at byte 80. A failed xwd leaves
  // little or no output and ends here as well.
  if (d.size() < 100) return std::nullopt;
  const std::uint32_t header = be32(d, 0), w = be32(d, 16), h = be32(d, 20), bpp = be32(d, 44);
  const std::uint32_t line = be32(d, 48), colors = be32(d, 76);
  // The pixels follow the header and a colour table of 12 bytes an entry: a header of 107 bytes
  // and 256 colours put them at 3179.
  const std::size_t start = std::size_t(header) + std::size_t(colors) * 12;
  if (bpp != 32 || w == 0 || h == 0 || start + std::size_t(line) * h > d.size()) return std::nullopt;
  Shot s{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Source rows are `line` bytes apart, which may be more than w * 4; the result has no such
      // padding. Blue comes first in the source, so red and blue change places, and alpha is set
      // to opaque.
      const std::size_t p = start + std::size_t(y) * line + std::size_t(x) * 4, o = (std::size_t(y) * w + x) * 4;
      s.rgba[o] = std::uint8_t(d[p + 2]);
      s.rgba[o + 1] = std::uint8_t(d[p + 1]);
      s.rgba[o + 2] = std::uint8_t(d[p]);
      s.rgba[o + 3] = 255;
    }
  return s;
}

}  // namespace kor::app::test

namespace kor::app::test {

std::unique_ptr<GpuState> headless_device(std::uint32_t width, std::uint32_t height) {
  // Has to come before init_headless, which brings the device up. A failure is recorded against
  // the running test, and callers get null and must stop by themselves.
  platform::use_headless_gpu();
  GpuRequest request;
  request.width = width;
  request.height = height;
  auto made = bringup::init_headless(std::move(request));
  if (!made) ADD_FAILURE() << unsupported::error_text(made.error());
  return made ? std::move(*made) : nullptr;
}

std::optional<Shot> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Set between the two reading calls: libpng converts to this format, and PNG_IMAGE_SIZE works
  // out the buffer from it, four bytes a pixel here.
  image.format = PNG_FORMAT_RGBA;
  Shot p{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}

std::vector<std::uint8_t> texture_picture(App& app, gpu::abi::TextureImpl* texture, std::uint32_t width,
                                          std::uint32_t height, bool bgra, const std::string& name) {
  auto image = app.gpu->gpu.read_texture(texture, width, height);
  if (!image) {
    ADD_FAILURE() << name << ": " << image.error().message;
    return {};
  }
  // Done before the picture is saved, so the PNG and the returned bytes are both RGBA.
  if (bgra)
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) std::swap(image->rgba[i], image->rgba[i + 2]);
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/" + name + ".png", width, height, image->rgba);
  return image->rgba;
}

bool start_headless(App& app, std::uint32_t width, std::uint32_t height) {
  app.headless_scale = 1.0;
  app.restore_state();
  auto gpu = headless_device(width, height);
  if (!gpu) return false;
  app.device_recovered(std::move(gpu));
  return true;
}

void resize_headless(App& app, std::uint32_t width, std::uint32_t height) {
  // The size granted may differ from the one asked for. Both variables take it over, so the
  // texture and the config below agree.
  std::tie(width, height) = bringup::target_size(app.gpu->gpu, width, height);
  gpu::TextureDesc desc;
  desc.label = "offscreen";
  desc.size = {width, height, 1};
  desc.format = gpu::abi::TextureFormat::BGRA8Unorm;
  // kCopySrc lets the texture be read back after drawing, as texture_picture does.
  desc.usage = gpu::abi::texture_usage::kRenderAttachment | gpu::abi::texture_usage::kCopySrc;
  app.gpu->offscreen = app.gpu->gpu.texture(desc);
  app.gpu->config = {desc.format, width, height};
}

void light_look(App& app, std::uint32_t more) {
  // Adds to the parts already skipped and clears none. light_look_switch() repeats these three
  // flags for a child process, so the two must change together.
  app.tune.look.debug_skip |= skip::kTerrainShadow | skip::kVegetation | skip::kGround | more;
}

void screens_look(App& app) { light_look(app, skip::kBloom | skip::kDynamic | skip::kParticles | skip::kPlainPost); }

std::string look_switch(std::uint32_t skips) {
  render::Look look = render::Look::for_quality(render::Look{}, 0);
  look.debug_skip = skips;
  // A look that can't be written becomes "()", which the next line cuts to an empty string.
  const std::string text = tune::look_to_text(look).value_or("()");
  return text.substr(1, text.size() - 2);  // the fields without the record's parentheses
}

std::string light_look_switch() { return look_switch(skip::kTerrainShadow | skip::kVegetation | skip::kGround); }

std::string screens_look_switch() {
  return look_switch(skip::kTerrainShadow | skip::kVegetation | skip::kGround | skip::kBloom | skip::kDynamic |
                     skip::kParticles | skip::kPlainPost);
}

// A short recorded run on the valley, packed as the game packs a run report.
std::filesystem::path stored_run(const std::filesystem::path& dir, const std::function<void(int, TickInput&)>& damage) {
  RunSetup setup;
  setup.seed = 77;
  auto world = World::create(Map::Valley, false);
  EXPECT_TRUE(world);
  RunLog::apply_setup(setup, *world);
  RunLog log = RunLog::create(setup);
  for (int i = 0; i < 150; ++i) {
    TickInput in;
    in.move_z = 1.0f;
    // `damage` alters only the copy that is logged, while the world steps with the untouched
    // input. The record then departs from what the world did; without `damage` the two match.
    TickInput stored = in;
    if (damage) damage(i, stored);
    // Sampled before the step, so each input is logged with the world as it stood when the input
    // came in.
    log.sample(stored, *world);
    world->step(in, 0.0f);
  }
  report::Report r = run_report(log, 1700000000000);
  report::Look look;
  look.preset = "very low";
  look.target_fps = 60.0f;
  r.look = look;
  const auto packed = report::pack_report(r);
  EXPECT_TRUE(packed);
  const std::filesystem::path path = dir / "run.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(packed->data()),
                                              static_cast<std::streamsize>(packed->size()));
  return path;
}

Env merged_env(Env base, const Env& more) {
  for (const auto& entry : more) {
    // The same rule as in window_env: `more` wins over `base`. If `more` names a variable twice,
    // the later entry stands.
    auto same = std::find_if(base.begin(), base.end(), [&](const auto& e) { return e.first == entry.first; });
    if (same != base.end()) same->second = entry.second;
    else base.push_back(entry);
  }
  return base;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

double changed_share(const Shot& a, const Shot& b) {
  // Pictures that can't be compared count as wholly changed, which also avoids dividing by zero
  // pixels below.
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > 12) {
        ++changed;
        break;
      }
  return static_cast<double>(changed) / static_cast<double>(a.rgba.size() / 4);
}

void keep_png(const std::filesystem::path& png, const std::string& name) {
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) {
    std::error_code ignored;
    // Replaces a picture left by an earlier run. A copy that fails is passed over and doesn't fail
    // the test.
    std::filesystem::copy_file(png, std::filesystem::path(dir) / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
}

}  // namespace kor::app::test
