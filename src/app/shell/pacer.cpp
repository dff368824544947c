/*
 * Decides when a frame may run, holding the pace to whole display refreshes. A target rate is
 * snapped to the display and turned into a paced period; the due test then compares the clock with
 * a stored deadline and moves it on, while the wait query only reads it. Both use the same 1 ms
 * margin, so no wait is offered for a frame already due.
 */
#include "app/shell/pacer.h"

#include <algorithm>
#include <cmath>

namespace kor::app {
namespace {
constexpr auto kMs = std::chrono::milliseconds(1);

Pacer::Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Pacer::Clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

double snap_target(double target, std::optional<double> rate) {
  if (!rate || *rate < 20 || *rate > 500) return target;
  // At 144 Hz a target of 30 gives n = 5 and 28.8; a target of 60 gives n = 2, and the min keeps
  // 60 rather than 72.
  const double n = std::round(*rate / target);
  return std::min(target, *rate / std::max(n, 1.0));
}

double frame_target(std::uint32_t fps_setting, bool fps30, bool on_battery, std::optional<double> rate) {
  const double fps = fps_setting != 0 ? fps_setting : fps30 ? 30 : 0;
  return snap_target(fps != 0 ? fps : on_battery ? 30.0 : 60.0, rate);
}

double pace_period_for(double target, double display_period) {
  if (target <= 0) return 0;
  // At 144 Hz, 28.8 gives n = 5, a period of about 34.7 ms. With n = 1 every refresh is wanted, so
  // the result is 0.
  const double n = std::max(std::round(1.0 / (display_period * target)), 1.0);
  return n > 1 ? n * display_period : 0;
}

}  // namespace kor::app

namespace kor::pacer {

using app::Pacer;
using Clock = Pacer::Clock;

void set_display_rate(Pacer& p, std::optional<double> rate) {
  if (!rate || !(*rate >= 20.0 && *rate <= 500.0)) return;
  p.display_period = 1.0 / *rate;
  p.display_known = true;
}

std::optional<double> display_rate(const Pacer& p) {
  if (!p.display_known || p.display_period <= 0) return std::nullopt;
  return 1.0 / p.display_period;
}

bool frame_due(Pacer& p, Clock::time_point now) {
  if (p.pace_period <= 0) {
    // With the deadline forgotten, the first frame after pacing returns is due at once.
    p.deadline.reset();
    return true;
  }
  if (p.deadline && now + app::kMs < *p.deadline) return false;
  // The next deadline follows the last one, unless the frame is a whole period late or more:
  // then the schedule starts again from now rather than running a burst of catch-up frames.
  const Clock::duration period = app::seconds(p.pace_period);
  const bool on_cadence = p.deadline && (now <= *p.deadline || now - *p.deadline < period);
  p.deadline = on_cadence ? *p.deadline + period : now + period;
  return true;
}

std::optional<Clock::time_point> wait_deadline(const Pacer& p, Clock::time_point now) {
  if (p.pace_period > 0 && !p.display_link && p.deadline && *p.deadline > now + app::kMs) return p.deadline;
  return std::nullopt;
}

}  // namespace kor::pacer
