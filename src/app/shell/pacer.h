#pragma once
// When the next frame is due: a paced period in whole display refreshes, or every refresh.
#include <chrono>
#include <cstdint>
#include <optional>

namespace kor::app {

struct Pacer {
  using Clock = std::chrono::steady_clock;
  double pace_period = 0;  // seconds; 0 = not paced
  double display_period = 1.0 / 60.0;
  bool display_known = false;
  bool display_link = false;  // no display-link timer on these platforms
  std::optional<Clock::time_point> deadline;
};

// The frame's target: the setting (0 automatic: 30 with automatic quality's 30 fps flag or on
// battery, else 60) snapped to the display.
double frame_target(std::uint32_t fps_setting, bool fps30, bool on_battery, std::optional<double> display_rate);
// The frame-rate target snapped to the display and the paced period that holds it.
double snap_target(double target, std::optional<double> display_rate);
double pace_period_for(double target, double display_period);

}  // namespace kor::app

namespace kor::pacer {

// A rate in hertz from 20 to 500 becomes the display's; anything else, or none, changes nothing.
void set_display_rate(app::Pacer& p, std::optional<double> rate);
// The display's rate in hertz, when known.
std::optional<double> display_rate(const app::Pacer& p);
// A frame is due when now + 1 ms reaches the deadline; a due frame sets the next one.
bool frame_due(app::Pacer& p, app::Pacer::Clock::time_point now);
// The instant to wait for, when paced and more than 1 ms away.
std::optional<app::Pacer::Clock::time_point> wait_deadline(const app::Pacer& p, app::Pacer::Clock::time_point now);

}  // namespace kor::pacer
