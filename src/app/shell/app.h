#pragma once
// The application object: owned by the event-loop thread, driven by the loop's handlers and the
// headless loop, one frame at a time.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/settings/tune.h"
#include "app/shell/gpu_state.h"
#include "app/shell/pacer.h"
#include "sim/draw/draw_instance.h"
#include "sim/draw/particle_instance.h"
#include "platform/event_loop.h"

namespace kor::audio {
class Audio;
}
namespace kor::game {
struct Game;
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

  // The loop's handlers.
  void resumed(platform::EventLoop& loop) override;
  void suspended(platform::EventLoop& loop) override;
  void window_event(platform::EventLoop& loop, const platform::WindowEvent& event) override;
  void woken(platform::EventLoop& loop) override;
  void mouse_motion(double dx, double dy) override;
  void about_to_wait(platform::EventLoop& loop) override;
  void exiting() override;

  void user_event(UserEvent event);
  // While idle: polls the workers and says how long the loop may sleep.
  std::optional<Clock::time_point> poll_background(Clock::time_point now);
  void frame();

  void start_gpu_init(bool force_vulkan, std::optional<GpuFailure> lost, bool try_recover);
  void check_device_lost(std::string message);
  void device_recovered(std::unique_ptr<GpuState> state);
  void restore_state();
  void save_state();

  std::optional<EventProxy> proxy;
  tune::Tune tune;
  tune::Tune tune_saved;  // as last written
  Clock::time_point tune_saved_at;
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

  Clock::time_point next_poll{}, last_poll{};
  std::optional<Clock::time_point> wake_at;
  double idle_seconds = 0;
  bool fast_poll = false;

  std::vector<double> lose_at;  // KOR_LOSE, seconds after creation
  std::vector<Clock::time_point> loss_times;
  std::optional<Clock::time_point> lost_at;
  std::optional<double> headless_scale;

  Clock::time_point created;
  Clock::time_point last_frame;
  std::uint64_t frame_count = 0;
  double frame_ms_ema = 1000.0 / 60.0;
  double fps = 60;

 private:
  void surface_size();
  void submit_frame(double dt);
  // Bring-up threads; joined before anything they were given goes.
  std::vector<std::jthread> workers_;
};

// The instant the process started, taken first thing in app::run.
App::Clock::time_point process_start();
void mark_process_start();

}  // namespace kor::app
