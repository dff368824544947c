#pragma once
// The application object: owned by the event-loop thread, driven by the loop's handlers and the
// headless loop, one frame at a time.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/hud/hud_input.h"
#include "app/input/gamepad.h"
#include "app/capture/capture.h"
#include "app/shell/bug_flow.h"
#include "app/input/input.h"
#include "app/match/haptics.h"
#include "app/perf/adaptive.h"
#include "app/perf/autoq.h"
#include "app/settings/tune.h"
#include "app/shell/gpu_state.h"
#include "app/shell/pacer.h"
#include "app/shell/still.h"
#include "app/shell/window_state.h"
#include "app/telemetry/consent_screen.h"
#include "app/tutorial/onboard.h"
#include "sim/draw/draw_instance.h"
#include "sim/draw/particle_instance.h"
#include "platform/event_loop.h"
#include "render/stage_times.h"
#include "platform/power.h"

namespace kor {
struct World;
struct WorldStats;
struct RunLog;
}
namespace kor::audio {
class Audio;
}
namespace kor::game {
struct Game;
struct LiveControls;
struct CameraView;
}
namespace kor::telemetry {
struct ReportInput;
}
namespace kor::ui {
class Ui;
}
namespace kor::options {
struct View;
}
namespace kor::settings {
struct View;
}
namespace kor::screens {
struct UiActions;
}
namespace kor::bench {
struct Bench;
}
namespace kor::calibrate {
struct Run;
}
namespace kor::perfmon {
struct Monitor;
struct PerfAlert;
struct Scene;
}
namespace kor::report {
struct Report;
}
namespace kor::render {
class GpuProfile;
}
namespace kor::hangar {
struct Hangar;
}
namespace kor::video {
struct Export;
struct BlurPipelines;
struct BlurTargets;
}

namespace kor::app {

// What a bring-up posts: a device, the unsupported-GPU screen's context, or its panic.
using UserEvent =
    std::variant<std::unique_ptr<GpuState>, std::unique_ptr<UnsupportedState>, std::exception_ptr>;

class UserChannel {
 public:
  void push(UserEvent event);
  std::optional<UserEvent> pop();

 private:
  std::mutex mutex_;
  std::deque<UserEvent> events_;
};

// How other threads reach the loop: the payload goes into the channel, then the loop wakes.
struct EventProxy {
  std::shared_ptr<UserChannel> channel;
  platform::Waker waker;
  void post(UserEvent event) const;
};

class App final : public platform::EventHandler {
 public:
  using Clock = std::chrono::steady_clock;

  // Without a proxy (the headless run) no bring-up thread is started.
  explicit App(std::optional<EventProxy> proxy);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Every event of the loop, routed by its kind to the handlers below.
  void dispatch_event(platform::EventLoop& loop, const platform::LoopEvent& event) override;
  void resumed(platform::EventLoop& loop);
  void suspended(platform::EventLoop& loop);
  void window_event(platform::EventLoop& loop, const platform::WindowEvent& event);
  void woken(platform::EventLoop& loop);
  void mouse_motion(double dx, double dy);
  void about_to_wait(platform::EventLoop& loop);
  void exiting();

  void user_event(UserEvent event);
  // While idle: polls the workers and says how long the loop may sleep.
  std::optional<Clock::time_point> poll_background(Clock::time_point now);
  void frame();

  void start_gpu_init(bool force_vulkan, std::optional<GpuFailure> lost, bool try_recover);
  void check_device_lost(std::string message);
  void device_recovered(std::unique_ptr<GpuState> state);
  // A GPU error outside every error scope on a healthy device ends in the crash hook.
  void check_uncaptured();
  void restore_state();
  void save_state();

  // Pause, cursor capture and the options (window_state.cpp).
  void set_paused(bool paused);
  void pause_on_focus_loss();
  bool pause_key(std::uint8_t key);
  void pause_action(std::uint8_t code, std::uint8_t argument);
  void update_window(bool grab);
  bool pointer_for_ui() const;
  // Window pixels per point for hit tests: the scale factor, times a TV's zoom.
  float ui_scale() const;
  // The screen's safe area in points: KOR_SAFE, else a TV's margins, else none.
  touch::Insets safe_insets() const;
  // Full screen on or off; why it failed, when it did.
  std::optional<std::string> toggle_fullscreen();
  // `at`: when the press that chose it came in (the version entry counts presses by it).
  void apply_option(const OptionsAction& action, Clock::time_point at = Clock::now());
  bool drag_volume(std::uint64_t pointer, std::uint8_t phase, float x, float y);
  // Pads into the input record and the menus (pads.cpp).
  void gamepad_state();
  // What the settings window shows beside the settings: timings, what this device offers, the
  // haptics of the last frames.
  settings::View settings_view() const;

  std::optional<EventProxy> proxy;
  tune::Tune tune;
  tune::Saver saver;  // tune.ron on change, at most once a second, never in a bench run
  std::unique_ptr<audio::Audio> audio;
  std::unique_ptr<game::Game> game;  // built when the window first resumes
  std::vector<DrawInstance> draw_list;  // the frame's, its storage kept
  std::vector<ParticleInstance> billow_list, glow_list;
  std::unique_ptr<GpuState> gpu;
  std::unique_ptr<UnsupportedState> unsupported;
  std::shared_ptr<platform::Window> window;

  bool is_suspended = false;
  bool idle = false;
  std::uint32_t suspend_count = 0;
  std::array<float, 2> mouse_delta{0, 0};
  bool cursor_grabbed = false;

  Pacer pacer;
  double target_fps = 60;
  std::optional<Clock::time_point> power_checked_at;
  bool on_battery = false;
  std::optional<platform::Battery> battery;  // the last poll's reading, none without a battery

  Clock::time_point next_poll{}, last_poll{};
  std::optional<Clock::time_point> wake_at;
  double idle_seconds = 0;
  bool fast_poll = false;

  std::vector<double> lose_at;  // KOR_LOSE, seconds after creation
  std::vector<Clock::time_point> loss_times;
  std::optional<Clock::time_point> lost_at;
  bool device_told = false;  // the device record was made, from the first device
  std::optional<double> headless_scale;

  // Input, the window's state around the match and the UI toolkit.
  input::InputState input;
  gamepad::PadMapper pads;
  std::optional<std::vector<gamepad::PadState>> pending_pads;
  std::optional<Clock::time_point> pads_called_at;
  bool pad_unread = false;  // the pads were polled since a frame last read their record
  Clock::time_point grab_changed_at{};
  bool options_open = false;     // over the pause panel
  bool options_at_start = false;  // from the title
  bool dev_section_open = false;
  std::uint8_t options_page = 0;  // 0 main, 1 languages, 2 graphics, 3 developer, 4 sound, 5 camera, 6 aim
  bool dev_overlay = false;
  bool touch_ui = false;
  bool calibration_request = false;
  bool continue_request = false;  // Enter after a run's end: back to the title this frame
  // When the frame that first drew a run's end screen (a debrief, the training's card) ended:
  // Enter or Space pressed before it was meant for the reel or the run, not for that screen.
  std::optional<Clock::time_point> end_screen_since;
  // Set from that frame until the next one: a press the window hands over meanwhile went down
  // while the end screen was not yet on view (a window stamps a press when it reads it, after a
  // slow frame), so it was meant for the reel or the run as well.
  bool end_screen_new = false;
  // Enter, keypad Enter and Space (one bit each) while they are down, and those of them held since
  // before the screen showed or pressed before a run's end screen was shown: those choose nothing,
  // repeats included, until they go up. `screen` is what was shown when the bits were last looked at.
  struct ChoosingKeys {
    std::uint8_t down = 0, stale = 0;
    std::uint64_t screen = 0;
  } choosing;
  // What is shown, as far as a held key's choice goes: the title, its options page, a question
  // over it, a run, its end, a reel, a debrief, the contracts, the garage, ...
  std::uint64_t screen_shown() const;
  // Keys held down over a change of the screen are stale from then on.
  void note_screen();
  bool stats_request = false;
  // Telemetry: the consent screen while it is open (consent_flow.cpp).
  std::optional<consent::ConsentScreen> consent;
  std::uint8_t consent_chosen = 255;  // the level chosen in the UI pass, 255 none
  void consent_results(std::uint8_t chosen);
  // The new pilot's card while it is up (onboard_flow.cpp).
  std::optional<onboard::OnboardScreen> onboard_screen;
  // START on the title: the onboarding card when it is due, else the run.
  void title_start();
  void onboard_choice(std::uint8_t card);
  std::optional<QualityPick> quality_pick;
  std::optional<Toast> toast;
  Overlay overlay;
  TapTargets taps;
  PointerCapture fullscreen_touch, pause_press;
  bool fullscreen_mouse = false;
  VolumeSlider volume_slider;
  game::HapticsState haptics;
  std::unique_ptr<ui::Ui> ui;
  std::vector<input::KeyCode> frame_pressed;  // the frame's presses, storage kept
  struct QualityKey {
    double fps = 0;
    bool battery = false;
    std::uint8_t screen = 0;
    bool operator==(const QualityKey&) const = default;
  };
  std::optional<QualityKey> quality_key;
  std::uint8_t screen = 0;  // this frame's screen class
  autoq::Record autoq;
  adaptive::State adaptive;
  // A quality step waiting for its pipelines: the look before it and the look it wants.
  struct HeldLook {
    render::Look before, wanted;
  };
  std::optional<HeldLook> held_look;
  std::array<std::uint32_t, 2> look_flags{0, 0};  // msaa and lite of the last frame
  std::string gpu_text;
  // The pass timer's last result seen, and this frame's GPU milliseconds when a newer one came.
  std::uint64_t gpu_reads_seen = 0;
  std::optional<float> gpu_ms;

  Clock::time_point created;
  Clock::time_point last_frame;
  std::uint64_t frame_count = 0;
  std::uint64_t presented = 0;
  // This frame's stage times in ms (start to the game, the game, the render, to the UI, the UI,
  // the submit, the present, and the whole frame) and its wait for the texture.
  std::array<float, 8> frame_stage_ms{};
  float frame_wait_ms = 0;
  // Averages of the wait for the frame's texture and of the frame's own CPU time, in ms.
  double drawable_wait_ms = 0, cpu_ms = 0;  // frames handed to the window (or the off-screen target)
  // The paused game's picture, and whether this frame showed it.
  HeldPicture still;
  bool held_picture = false;
  std::optional<Clock::time_point> perf_logged_at;  // the last KOR_PERF line
  double frame_ms_ema = 1000.0 / 60.0;
  double fps = 60;


  // The HUD's record, filled by the UI pass each frame; it keeps the minimap's texture and the
  // battery reading from frame to frame.
  hud::HudFeed hud;

  // Scripted runs (capture_stage.cpp): the frame copied for its picture, written after the submit.
  std::optional<capture::Readback> capture_copy;

  // The benchmark while one runs (bench_stage.cpp); its settings are read once, at the start.
  std::unique_ptr<bench::Bench> bench;
  // While a performance run records frames: the frame's own stages and the renderer's, handed to
  // the run with the frame's sample.
  std::optional<render::StageTimes> frame_stages, render_stages;
  // The graphics calibration while it runs (calibration_stage.cpp), with the pass timer it put
  // aside to measure frame times, and the cancel asked for by a key or a click.
  std::unique_ptr<calibrate::Run> calibration;
  std::unique_ptr<render::GpuProfile> parked_profile;
  bool calibration_skip = false;
  // The performance monitor (perf_stage.cpp).
  std::unique_ptr<perfmon::Monitor> perf_monitor;
  // Restores the map and the look; a finished run's record goes into tune.ron.
  void end_calibration(bool finished);

  // The video export while it runs, the finished video held for the card, the blurred backdrop
  // behind the card (registered with the UI under `backdrop_image`) and its cached pipelines.
  std::unique_ptr<video::Export> video_export;
  std::optional<std::string> pending_video;
  // Hands a finished video to the platform's share step: its message, or the failure, shows in
  // `shown` for 5 s.
  void share_video(const std::filesystem::path& video, platform::Window* window, std::optional<Toast>& shown);
  std::unique_ptr<video::BlurPipelines> blur;
  std::unique_ptr<video::BlurTargets> backdrop;
  std::uint32_t backdrop_image = 0;
  bool export_auto_started = false;  // KOR_EXPORT starts one export per process
  bool export_wanted = false;        // asked for this frame: the reel's share, or the auto-start
  bool export_again = false;         // a device loss cut the export short: it starts over
  // The live sound while an export runs: whether it was held, and the frames and the game's
  // sounds held since the export began.
  bool sound_held = false;
  struct HeldSound {
    std::uint64_t frames = 0, sounds = 0;
  } export_sound;
  std::uint8_t card_action = 254;    // the export card's answer in this frame's UI pass

  // The last run the game handed over, for the reports made after it.
  std::shared_ptr<const RunLog> last_run;

  // The bug report in progress and the game's form's answer of this frame's UI pass.
  BugFlow bug_flow;
  BugFormResult bug_form;

 private:
  void surface_size();
  // Ticks, draws, submits and presents; the frame's texture wait in ms.
  void submit_frame(double dt, Clock::time_point frame_start);
  // Headless, at most one frame on the GPU: the frame's mark recorded before the submit, and
  // after it the wait for the frame before.
  void mark_frame(gpu::abi::CommandEncoder encoder);
  void await_frame_before();
  // The frame's sound: the live mix, or held while an export makes its own.
  void sound_stage(double dt);
  void render_scene(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
                    std::uint32_t height, const game::CameraView& view);
  // A world drawn into a target with the frame's lists: the live one, a replay's, an export's.
  void render_world(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
                    std::uint32_t height, World& world, const game::CameraView& view, const render::Look& look,
                    float since, float alpha, const hangar::Hangar* hangar, std::uint32_t draws);
  // The video export (export_stage.cpp): its start on request, its step before the frame's
  // target, the card in the UI pass, the backdrop made on its first frame, and its end.
  void export_start();
  void export_step();
  void export_card();
  void export_backdrop(gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame, std::uint32_t width,
                       std::uint32_t height, bool started);
  void export_end();
  // The settings the match reads each frame (tune_stage.cpp).
  void tune_stage();
  // Every 5 s: the power source, the battery and the display's refresh (power_stage.cpp).
  void power_stage(Clock::time_point now);
  // The frame's end: may the app sleep until something needs showing (background.cpp)?
  void idle_stage(Clock::time_point frame_start);
  // KOR_PERF's line, at most every 2 s (background.cpp).
  void perf_line(Clock::time_point now);
  // The frame's key list: the developer keys, Enter's continue and Space or Enter's start
  // (dev_keys.cpp).
  void developer_keys();
  void cursor_stage(bool was_running);
  // Takes a finished run from the game and keeps its report (run_report.cpp).
  void report_stage();
  // What every report of this frame carries: the device, the look, the scene on screen with its
  // counts (`stats`, of the world shown) and the camera.
  telemetry::ReportInput report_input(const WorldStats* stats) const;
  // The run a report of this moment re-plays: the live recording, else the run just finished,
  // else the last one handed over; none without.
  const RunLog* report_log() const;
  // The frame's scene for the statistics: none while paused, calibrating or exporting.
  std::optional<perfmon::Scene> frame_scene() const;
  void quality_stage(double dt);
  // The bench's preset, look, frame rate and camera held, then its step with the measured time.
  void bench_hold();
  void bench_stage(double dt, double measured);
  // Starts a requested calibration and steps a running one: true finished, false given up.
  std::optional<bool> calibration_stage(double dt);
  // The settings in force into the telemetry's session context, each frame.
  void session_context_stage();
  // The frame's sample for the monitor, its alerts, and a performance run's frame.
  void perf_stage(double dt);
  // An alert's report: its kind and value, the frame's draw counts and the look in force.
  report::Report alert_report(const perfmon::PerfAlert& alert) const;
  void auto_quality_stage(double dt);
  bool calibration_applies() const;
  double scale_factor() const;
  game::LiveControls input_stage(double dt);
  // The scripted run's points in the frame: the frame step, the switches that set the scene
  // before the match update, the sound, the frame copy after the UI pass and its file.
  double capture_step(double measured) const;
  void capture_scene();
  void capture_sound(double dt);
  void capture_frame(gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame, std::uint32_t width,
                     std::uint32_t height);
  void capture_write();
  // Bug reports (bug_flow.cpp): asked for, the frame copied and mapped back, the form, the toast.
  void bug_ask();
  void bug_copy(gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame, std::uint32_t width, std::uint32_t height);
  void bug_after_submit();
  std::string bug_state_json() const;
  // The options' graphics lines and choice, as the options page shows them.
  struct OptionsTexts {
    std::string quality, device;
    bool automatic = true;
    std::uint64_t level = 0;
    bool msaa = false, lite = false;
  };
  OptionsTexts options_texts() const;
  // ---- The UI pass (screens.cpp): its inputs from the App, and its action slots applied.
  std::uint8_t pad_family() const;  // 0 no pad, 1..4 the family of the pad in use
  // "60 fps held", then " · on battery" and the calibration's costs when they apply.
  std::string frame_stats_text() const;
  options::View options_view() const;
  screens::UiActions run_ui_pass();
  void apply_ui_actions(screens::UiActions actions);
  void reel_actions(std::pair<std::uint8_t, std::uint8_t> action);
  bool reel_key(std::uint8_t key);
  // What the run flow does with the pass's choices: the tutorial's way on, retry, back to the title.
  void run_flow_actions(const screens::UiActions& actions);
  // The contract screens' and the garage's choices: contracts, the garage, purchases and fitting.
  void garage_flow_actions(const screens::UiActions& actions);
  void ui_pass(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
               std::uint32_t height, double dt);
  void key_chain(const platform::WindowEvent& event, platform::EventLoop& loop);
  // Whether a key event is a choosing key's that chooses nothing here (see `choosing`).
  bool held_from_before(const platform::WindowEvent& event);
  // Escape's first step: closes the consent question, the new pilot's card, an options page, the
  // options, the garage or the contract list, the first of them open; false when none was.
  bool close_first_open();
  void mouse_button(const platform::WindowEvent& event);
  // `at`: when the pointer did it, which the option rows' timed presses count by.
  void pointer_logic(std::uint64_t pointer, std::uint8_t phase, float x, float y, bool touch,
                     Clock::time_point at = Clock::now());
  // Bring-up threads; joined before anything they were given goes.
  std::vector<std::jthread> workers_;
};

// 0 ordinary, 1 large scale, 2 pixels too fine to see multisampling; a TV's pixels are seen
// from further away.
std::uint8_t screen_class(bool has_window, double scale, bool look_set, bool tv = false);

// The benchmark the named settings ask for, or none.
std::unique_ptr<bench::Bench> bench_from_settings();

// The instant the process started, taken first thing in app::run.
App::Clock::time_point process_start();
void mark_process_start();

}  // namespace kor::app
