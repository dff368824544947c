// The frame's poll of the power source, the battery and the display's refresh rate.
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/shell/logger.h"
#include "base/log.h"

namespace kor::app {
namespace {


std::string battery_text(const std::optional<platform::Battery>& b) {
  if (!b) return "none";
  return fmt::format("{:.0f}% {}", b->level * 100.0f, b->charging ? "plugged in" : "on battery");
}

}  // namespace

void App::power_stage(Clock::time_point) {
  const std::optional<platform::PowerStatus> status = platform::power_status();
  const bool battery_now = status && status->ac_line == 0;
  if (battery_now != on_battery) log::info(kTarget, "power: {}", battery_now ? "on battery" : "plugged in");
  on_battery = battery_now;
  // Captures must come out the same on every machine.
  const std::optional<platform::Battery> reading = env::is_set("KOR_CAPTURE") ? std::nullopt : platform::battery_of(status);
  if (reading.has_value() != battery.has_value() || (reading && reading->charging != battery->charging))
    log::info(kTarget, "battery: {}", battery_text(reading));
  battery = reading;
  if (window) pacer::set_display_rate(pacer, static_cast<double>(window->refresh_rate()));
}

}  // namespace kor::app
