#include "app/shell/headless.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "app/match/script.h"
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/shell/logger.h"
#include "app/shell/run.h"
#include "base/log.h"
#include "platform/gpu_thread.h"
#include "platform/headless.h"
#include "platform/quit_signal.h"

namespace kor::app {
namespace {


std::uint32_t pixels(double points, double scale) {
  const double v = std::round(points * scale);  // half away from zero
  if (!(v >= 2)) return 1;                        // NaN too
  return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

void sleep_until(App::Clock::time_point at) {
  if (at > App::Clock::now()) std::this_thread::sleep_until(at);
}

// A termination request closes the run as the window's close does: the state is saved.
bool quit(App& app) {
  const std::string_view request = platform::quit_requested();
  if (request.empty()) return false;
  log::info(kTarget, "{}: closing", request);
  app.save_state();
  return true;
}

}  // namespace

namespace {

// The UI's screen is the target's pixels over the scale, and the target is at least a pixel a
// side: below a thousandth of a pixel a point that screen would reach more than a thousand points
// past the window's, and at 1e-10 billions, which nothing lays out.
constexpr double kLeastScale = 0.001;

std::optional<double> read_scale(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0))
    return std::nullopt;
  return value;
}

}  // namespace

double parse_scale(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 2.0;
  const std::optional<double> scale = read_scale(*text);
  return scale ? std::max(*scale, kLeastScale) : 2.0;
}

std::pair<std::uint32_t, std::uint32_t> pixel_size(double width, double height, double scale) {
  // A product past 32 bits comes within them on its larger side before either side is cut, so
  // that the shape holds.
  constexpr double kMost = 4294967295.0;
  const double larger = std::max(width, height);
  if (std::isfinite(larger) && larger > kMost / scale) scale = kMost / larger;
  return {pixels(width, scale), pixels(height, scale)};
}

GpuResult start_beside(App& app, std::uint32_t width, std::uint32_t height) {
  std::jthread battlefield([&app] {
    const auto t0 = App::Clock::now();
    app.restore_state();
    log::info(kTarget, "battlefield made in {} ms",
              std::chrono::duration_cast<std::chrono::milliseconds>(App::Clock::now() - t0).count());
  });
  auto request = [&](bool force_vulkan) {
    GpuRequest r;
    r.force_vulkan = force_vulkan;
    r.width = width;
    r.height = height;
    return r;
  };
  GpuResult result = bringup::init_headless(request(false));
  if (!result && result.error().backend == kBackendD3D12 && !bringup::fake_switch()) {
    log::warn(kTarget, "{}: trying Vulkan", unsupported::error_text(result.error()));
    result = bringup::init_headless(request(true));
  }
  return result;
}

int run_headless() {
  // Before SDL starts: its own handler would turn the requests into events nobody reads here.
  platform::catch_quit_requests();
  platform::use_headless_gpu();
  const auto [width, height] = within_largest_window(env_size());
  const std::optional<std::string> scale_text = env::text("KOR_SCALE");
  const double scale = parse_scale(scale_text);
  if (scale_text && !scale_text->empty()) {
    const std::optional<double> given = read_scale(*scale_text);
    if (!given) log::bad_switch(kTarget, "KOR_SCALE", *scale_text, "is not a finite number above 0; 2 pixels a point");
    else if (*given < kLeastScale)
      log::bad_switch(kTarget, "KOR_SCALE", *scale_text,
                      fmt::format("is below {} pixels a point; {} instead", kLeastScale, kLeastScale));
  }
  const auto [px, py] = pixel_size(width, height, scale);
  log::info(kTarget, "headless: {}x{} points at {}x, {}x{} px, no window", width, height, scale, px, py);

  // What the device's start needs besides the device is made while the App is.
  const std::vector<std::jthread> ahead = bringup::prefetch();
  App app(std::nullopt);
  // However the loop ends, it ends as the window's does: the run in play closed, the last
  // statistics sent.
  struct Ending {
    App& app;
    ~Ending() { app.exiting(); }
  } ending{app};
  app.headless_scale = scale;
  // A run that cannot start (a performance run whose report does not read) ends before the
  // device is made.
  if (const auto stop = capture::stop_requested()) return stop->code;
  GpuResult result = start_beside(app, px, py);
  if (!result) {
    log::error(kTarget, "{}", unsupported::error_text(result.error()));
    auto screen = bringup::unsupported_headless(px, py, scale, result.error(), 0);
    if (!screen) {
      log::error(kTarget, "no error screen either: {}", screen.error());
      return 1;
    }
    app.unsupported = std::move(*screen);
    constexpr auto kPeriod = std::chrono::nanoseconds(16'666'667);
    // A stop asked for by the run itself says how it ended, before a termination request does.
    while (true) {
      if (const auto stop = capture::stop_requested()) return stop->code;
      if (quit(app)) return 0;
      const auto t0 = App::Clock::now();
      if (app.ui) (void)unsupported::run_frame(*app.unsupported, nullptr, *app.ui, std::chrono::duration<double>(kPeriod).count());
      sleep_until(t0 + kPeriod);
    }
  }

  // A target brought within the GPU's largest texture keeps the points: fewer pixels a point.
  if ((*result)->config.width < px || (*result)->config.height < py)
    app.headless_scale = scale * std::min(static_cast<double>((*result)->config.width) / px,
                                          static_cast<double>((*result)->config.height) / py);
  app.device_recovered(std::move(*result));
  while (true) {
    if (const auto stop = capture::stop_requested()) return stop->code;
    if (quit(app)) return 0;
    const auto t0 = App::Clock::now();
    if (const auto until = app.poll_background(t0)) {
      sleep_until(*until);
      continue;
    }
    app.frame();
    const auto t1 = App::Clock::now();
    const auto deadline = pacer::wait_deadline(app.pacer, t1);
    sleep_until(deadline ? *deadline
                         : t0 + std::chrono::duration_cast<App::Clock::duration>(
                                    std::chrono::duration<double>(app.pacer.display_period)));
  }
}

}  // namespace kor::app
