/*
 * Turns SDL's controllers into plain readings and sends rumble back to them. Each public call
 * first goes through start(), which lets it go on only once SDL's subsystem is up; polling and
 * playing rumble then call refresh(), so that the list of open pads matches what is plugged in.
 * That list, the start state and the rumble flag live in one per-thread Library, so a pad opened
 * by a poll is the one a later rumble reaches.
 */
#include "platform/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <exception>

#include "base/log.h"

namespace kor::platform {
namespace {

constexpr std::string_view kTarget = "kor_app::gamepad::backend::live";
constexpr std::uint32_t kTickMs = 50;

struct Library {
  enum class State : std::uint8_t { NotStarted, Started, Unavailable };
  State state = State::NotStarted;
  std::vector<SDL_GameController*> open;
  bool rumbling = false;

  // Runs when the thread ends. The pads close before the subsystem they belong to, and that is
  // quit only if this thread's start succeeded, which keeps SDL's count of starts balanced.
  ~Library() {
    for (SDL_GameController* c : open) SDL_GameControllerClose(c);
    if (state == State::Started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
};

thread_local Library g_library;

bool start() {
  Library& lib = g_library;
  // NotStarted is left for good on every path below, so a failure is logged once rather than at
  // each poll.
  if (lib.state == Library::State::NotStarted) {
    try {
      if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        lib.state = Library::State::Started;
      } else {
        const std::string why = SDL_GetError();
        lib.state = Library::State::Unavailable;
        if (why.find("not available") != std::string::npos || why.find("No ") == 0)
          log::info(kTarget, "gamepad: SDL game controllers has no backend here");
        else
          log::warn(kTarget, "gamepad: SDL game controllers did not start: {}", why);
      }
    } catch (...) {
      lib.state = Library::State::Unavailable;
      log::warn(kTarget, "gamepad: SDL game controllers panicked while starting");
    }
  }
  return lib.state == Library::State::Started;
}

// Opens pads that arrived and closes those that left, keeping the library's order.
void refresh() {
  Library& lib = g_library;
  SDL_GameControllerUpdate();
  std::erase_if(lib.open, [](SDL_GameController* c) {
    if (SDL_GameControllerGetAttached(c)) return false;
    SDL_GameControllerClose(c);
    return true;
  });
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (!SDL_IsGameController(i)) continue;
    // The index shifts as devices come and go, while the instance id stays with one connection.
    // Without this check an open pad would be opened again and listed twice.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    const bool known = std::any_of(lib.open.begin(), lib.open.end(), [id](SDL_GameController* c) {
      return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id;
    });
    if (known) continue;
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) lib.open.push_back(c);
  }
}

float axis(SDL_GameController* c, SDL_GameControllerAxis a) {
  // SDL gives -32768 to 32767: 32767 becomes 1, while -32768 falls just below -1 and is clamped.
  return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f, -1.0f, 1.0f);
}

bool button(SDL_GameController* c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; }

}  // namespace

std::optional<std::vector<PadReading>> poll_pads() {
  if (!start()) return std::nullopt;
  refresh();
  std::vector<PadReading> out;
  for (SDL_GameController* c : g_library.open) {
    PadReading p;
    if (const char* name = SDL_GameControllerName(c)) p.name = name;
    // SDL gives 0 for an unknown vendor; the reading then has none.
    if (const Uint16 vendor = SDL_GameControllerGetVendor(c); vendor != 0) p.vendor = vendor;
    p.dpad_up = button(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    p.dpad_down = button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    p.dpad_left = button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    p.dpad_right = button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // SDL's y axes grow downwards.
    p.left_x = axis(c, SDL_CONTROLLER_AXIS_LEFTX);
    p.left_y = -axis(c, SDL_CONTROLLER_AXIS_LEFTY);
    p.right_x = axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    p.right_y = -axis(c, SDL_CONTROLLER_AXIS_RIGHTY);
    p.left_trigger = std::max(axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0.0f);
    p.right_trigger = std::max(axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0.0f);
    p.south = button(c, SDL_CONTROLLER_BUTTON_A);
    p.east = button(c, SDL_CONTROLLER_BUTTON_B);
    p.west = button(c, SDL_CONTROLLER_BUTTON_X);
    p.north = button(c, SDL_CONTROLLER_BUTTON_Y);
    p.left_shoulder = button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    p.right_shoulder = button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    p.start = button(c, SDL_CONTROLLER_BUTTON_START);
    out.push_back(std::move(p));
  }
  return out;
}

void rumble_pads(std::uint16_t magnitude, std::uint32_t ticks) {
  if (!start()) return;
  Library& lib = g_library;
  // The flag stays set after a rumble has run its time, so this stop may reach pads already still.
  if (lib.rumbling) {
    for (SDL_GameController* c : lib.open) SDL_GameControllerRumble(c, 0, 0, 0);
    lib.rumbling = false;
  }
  if (ticks == 0 || magnitude == 0) return;
  refresh();
  if (lib.open.empty()) return;
  // Four ticks, for example, last 4 * 50 = 200 ms.
  for (SDL_GameController* c : lib.open) SDL_GameControllerRumble(c, magnitude, magnitude, ticks * kTickMs);
  lib.rumbling = true;
}

bool pads_rumble() {
  if (!start()) return false;
  // Does not refresh: until a poll or a rumble has opened a pad, the list is empty and the answer
  // is false.
  return std::any_of(g_library.open.begin(), g_library.open.end(),
                     [](SDL_GameController* c) { return SDL_GameControllerHasRumble(c) == SDL_TRUE; });
}

}  // namespace kor::platform
