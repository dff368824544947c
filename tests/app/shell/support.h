#pragma once
// Shared by the shell's tests: the log kept in memory, scoped environment variables, a data
// folder of the tests' own, the game run as a child process and an X server of our own.
#include <sys/types.h>

#include <cstdint>
#include <memory>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/event_loop.h"
#include "support/wait.h"

namespace kor {
struct World;
struct TickInput;
}

namespace kor::app {
struct GpuState;
class App;
}
namespace kor::gpu::abi {
struct TextureImpl;
}

namespace kor::app::test {

// Installed once per process; lines read "LEVEL target: message".
std::vector<std::string> log_lines();
void clear_log();
bool logged(const std::string& part);
// How many kept lines contain `part`.
std::size_t count_logged(const std::string& part);

// Holds every thread that logs a line containing `part`, inside its log call, until `open` (or
// the gate's end): a test can keep a background thread at a known point. One gate at a time.
class LogGate {
 public:
  explicit LogGate(std::string part);
  ~LogGate();
  LogGate(const LogGate&) = delete;
  LogGate& operator=(const LogGate&) = delete;
  // Whether a thread has come to the gate within the ceiling.
  bool wait_reached(std::chrono::milliseconds ceiling = kor::test::kHang);
  void open();
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Every living bot of the world dies by the player's hand; the player stays whole.
void win_the_fight(World& w);

// A headless device of that size for an App; a failed bring-up is a test failure and null.
std::unique_ptr<GpuState> headless_device(std::uint32_t width, std::uint32_t height);
// A headless App's start: its scale 1, its state restored and a device of that size adopted;
// false when no device could be made.
bool start_headless(App& app, std::uint32_t width, std::uint32_t height);
// A headless App's target made again at that size, as a window's resize configures its surface
// anew: the next frame draws the screens at the new size on the same device.
void resize_headless(App& app, std::uint32_t width, std::uint32_t height);

// Bits of the look's debug word that leave the renderer's passes out.
namespace skip {
inline constexpr std::uint32_t kTerrainShadow = 1, kVegetation = 2, kGround = 4, kDynamic = 16;
inline constexpr std::uint32_t kBloom = 8, kParticles = 32, kPlainPost = 128;
}

// For a test whose checks are not the world's picture: the look's debug word leaves the terrain,
// its shadow and the trees out, which on the software adapter are two thirds of a frame's cost
// whatever its size, and the passes of `more`. The sky, the mechs, the effects and the UI are
// drawn.
void light_look(App& app, std::uint32_t more = 0);
// The light look as KOR_LOOK gives it to a game started as a child: the software adapter's start
// (the lowest preset) with the same passes left out. A look given by the switch is one the
// automatic quality leaves alone.
std::string light_look_switch();
// The software adapter's start as KOR_LOOK gives it, with the passes of `skips` left out: with
// kTerrainShadow | kVegetation the window still shows the grass, the mechs and their shadows, for
// a third of the full look's cost.
std::string look_switch(std::uint32_t skips);
// For a test of the screens alone: the light look without the mechs, the effects, the bloom and
// the full post, a third of its cost; the sky and the UI are drawn as ever.
void screens_look(App& app);
// The screens' look as KOR_LOOK gives it to a game started as a child.
std::string screens_look_switch();

// A texture of the App's device read back as RGBA (a BGRA one has its channels put in that
// order), kept as <name>.png in KOR_TEST_PNG_DIR when that is set; empty, and a test failure,
// when it cannot be read.
std::vector<std::uint8_t> texture_picture(App& app, gpu::abi::TextureImpl* texture, std::uint32_t width,
                                          std::uint32_t height, bool bgra, const std::string& name);

// A fresh temporary folder; the data folder is <it>/Velmora for this process and its children.
// Every such folder is removed when the test process ends. A warm one starts with the suite's
// pipeline cache (pipeline_seed()), as a player's folder holds it after the first start; a cold
// one has none.
std::filesystem::path fresh_data_base(bool warm = true);
// The folder of the pipeline cache that the suite's first test compiles for the others.
std::filesystem::path pipeline_seed();
// Writes progress.ron into the data folder and has the progress cache read it again.
void seed_progress(std::string_view text);

using kor::test::kHang;

// Polls `done` every `step` until it holds; false only at the ceiling.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds ceiling = kHang,
                std::chrono::milliseconds step = std::chrono::milliseconds(100));

// A whole file's bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// A window's touch event at (x, y) pixels: phase 0 down, 1 moved, 2 up, 3 cancelled.
platform::WindowEvent touch_event(std::uint64_t id, std::uint8_t phase, double x, double y);
// The pointer moved to (x, y) pixels.
platform::WindowEvent cursor_event(double x, double y);
// The left mouse button going down or up where the pointer is.
platform::WindowEvent button_event(bool pressed);
// A key of input::key going down or up; with `repeat`, a held key's repeat.
platform::WindowEvent key_event(std::uint8_t key, bool pressed, bool repeat = false);

// Runs the app's frame until it counts one more frame (the pacer may skip a call).
void frame_once(App& app);

// The game as a child process with extra environment variables; its standard error and its
// standard output go to files that the test reads while it runs.
class Child {
 public:
  // A variable given no value is removed.
  // With `file_size_limit`, no file it writes may grow past that many bytes; with
  // `address_space_limit`, its memory may not (an allocation past it fails).
  static Result<Child> start(const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
                             std::optional<std::uint64_t> file_size_limit = std::nullopt,
                             std::optional<std::uint64_t> address_space_limit = std::nullopt);
  Child(Child&& other) noexcept;
  ~Child();

  // Waits until standard error holds `part`; false once the game ended without it, or at the
  // ceiling.
  bool wait_for(const std::string& part, std::chrono::milliseconds ceiling = kHang);
  // Waits until standard error holds `part` at or after offset `from`: where it shows; none
  // once the game ended without it, or at the ceiling.
  std::optional<std::size_t> wait_for_after(const std::string& part, std::size_t from,
                                            std::chrono::milliseconds ceiling = kHang);
  std::string output() const;
  std::string standard_output() const;
  // The exit code once it ended; -1 when killed by a signal; none at the ceiling.
  std::optional<int> wait_exit(std::chrono::milliseconds ceiling = kHang);
  void signal(int sig) const;
  bool running();
  // The most memory it has held resident so far (its VmHWM), in bytes; none once it ended.
  std::optional<std::uint64_t> peak_resident() const;

 private:
  Child(pid_t pid, std::filesystem::path log) : pid_(pid), log_(std::move(log)) {}
  pid_t pid_ = -1;
  std::filesystem::path log_;
  std::optional<int> status_;
};

std::optional<std::string> find_program(const std::string& name);

// A child's environment: a variable given no value is removed.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The windowed game's environment on `display` at 320x180 with dummy sound; `more` adds
// variables or replaces these by name.
Env window_env(const std::string& display, const Env& more = {});

// xdotool with `args` on `display`, its exit code; cut off at two minutes, since --sync waits for the
// window for ever and a game that quit must not hang the test.
int xdotool(const std::string& program, const std::string& display, const std::string& args);

// Keys pressed in turn into the game's window, `names` split at blanks, without waiting for the
// game: its toolkit queues them and takes one key press a frame, in the order they came, and
// walks the focus over the regions the frame made, so a key typed ahead meets the screen the
// keys before it chose. Wait for what the keys do (a log line, the picture) after the last.
void window_keys(const std::string& program, const std::string& display, const std::string& names);
// `text` typed into the game's window at the keys' pace, with no quote in it and no letter twice
// in a row (a busy server may stamp the second press with the first release, a repeat). The exit
// code of xdotool.
int window_type(const std::string& program, const std::string& display, const std::string& text);
// A click at (x, y) in the game's window: the pointer's move, then the press and release. The
// toolkit takes the move first and judges the press over the regions the last frame drew, so
// the target must be on the screen already (wait for its picture). The exit code of xdotool.
int window_click(const std::string& program, const std::string& display, float x, float y);

// Waits for `part` to appear in a child's output after everything found so far.
struct LogCursor {
  Child& child;
  std::size_t from = 0;
  bool next(const std::string& part);
};

class VirtualDisplay {
 public:
  static Result<VirtualDisplay> start(const std::string& program);
  VirtualDisplay(VirtualDisplay&& o) noexcept : pid_(std::exchange(o.pid_, -1)), name_(o.name_) {}
  ~VirtualDisplay();
  const std::string& name() const { return name_; }

 private:
  explicit VirtualDisplay(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::string name_;
};

// A window's pixels, RGBA.
struct Shot {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The named window's pixels through xwd on `display`; none when xwd gave no 32-bit picture.
std::optional<Shot> window_shot(const std::string& xwd, const std::string& display,
                                const std::string& name = "Velmora");
// Window pictures every 100 ms until one is `ready`; the last one taken, ready or not, at the
// ceiling.
std::optional<Shot> shot_when(const std::string& xwd, const std::string& display,
                              const std::function<bool(const Shot&)>& ready,
                              std::chrono::milliseconds ceiling = kHang, const std::string& name = "Velmora");

// Whether more than `share` of the pixels differ clearly between two pictures of one size: the
// window showed something new.
bool differs(const Shot& a, const Shot& b, double share = 0.01);
// shot_when the window differs from `from` by more than `share`: the next screen shows.
std::optional<Shot> shot_unlike(const std::string& xwd, const std::string& display, const Shot& from,
                                double share = 0.01, std::chrono::milliseconds ceiling = kHang);

// The spread of the green channel over the rows from `first_row` down: grass, mechs and shadows
// are far from one flat colour, a black or empty window is not.
int green_spread(const Shot& shot, std::uint32_t first_row = 0);
// The window's picture once something is drawn in it (its green spread above 0): the title takes
// keys from then on. None at the ceiling.
std::optional<Shot> drawn_shot(const std::string& xwd, const std::string& display);

// A PNG file's pixels, RGBA; none when it cannot be read.
std::optional<Shot> read_png(const std::filesystem::path& path);

// A short recorded run on the valley, packed as the game packs a run report, as <dir>/run.bin.
// `damage` changes what is stored of a tick's input (the world steps with the input as it was).
std::filesystem::path stored_run(const std::filesystem::path& dir,
                                 const std::function<void(int tick, TickInput&)>& damage = {});

// `base` with the variables of `more` added, or replacing those of the same name.
Env merged_env(Env base, const Env& more);

// The lines of `text` that hold `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part);

// The share of pixels whose colour moved by more than a rounding step between two pictures of
// one size; 1 for pictures of different sizes.
double changed_share(const Shot& a, const Shot& b);

// Copies a picture into KOR_TEST_PNG_DIR as <name>.png, to be looked at, when that is set.
void keep_png(const std::filesystem::path& png, const std::string& name);

// How many times `part` occurs in `text`.
int count(const std::string& text, const std::string& part);

}  // namespace kor::app::test
