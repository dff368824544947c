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
  bool hold = false;
  std::optional<Clock::time_point> deadline;

  // A frame is due when now + 1 ms reaches the deadline; a due frame sets the next one.
  bool due(Clock::time_point now);
  // The instant to wait for, when paced and more than 1 ms away.
  std::optional<Clock::time_point> wait_deadline(Clock::time_point now) const;
  // The display's rate in hertz, when known.
  std::optional<double> display_rate() const;
};

// The frame's target: the setting (0 automatic: 30 with automatic quality's 30 fps flag or on
// battery, else 60) snapped to the display.
double frame_target(std::uint32_t fps_setting, bool fps30, bool on_battery, std::optional<double> display_rate);
// The frame-rate target snapped to the display and the paced period that holds it.
double snap_target(double target, std::optional<double> display_rate);
double pace_period_for(double target, double display_period);

}  // namespace kor::app
