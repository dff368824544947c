#include "platform/power.h"

#include <SDL.h>

#include <algorithm>

namespace kor::platform {

std::optional<Battery> battery() {
  int percent = -1;
  switch (SDL_GetPowerInfo(nullptr, &percent)) {
    case SDL_POWERSTATE_ON_BATTERY:
      if (percent < 0) return std::nullopt;
      return Battery{std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f), false};
    case SDL_POWERSTATE_CHARGING:
    case SDL_POWERSTATE_CHARGED:
      if (percent < 0) return std::nullopt;
      return Battery{std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f), true};
    default:
      return std::nullopt;
  }
}

std::optional<bool> on_battery() {
  switch (SDL_GetPowerInfo(nullptr, nullptr)) {
    case SDL_POWERSTATE_ON_BATTERY: return true;
    case SDL_POWERSTATE_CHARGING:
    case SDL_POWERSTATE_CHARGED:
    case SDL_POWERSTATE_NO_BATTERY: return false;
    default: return std::nullopt;
  }
}

}  // namespace kor::platform
