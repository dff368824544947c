#pragma once
// The scripted run driver: environment switches that start, steer, stage and end runs without
// a player, each one-shot action at most once per process. The app frame calls these at fixed
// points of every frame; with no switch set they change nothing.
#include <cstdint>
#include <optional>
#include <string>

namespace kor::game {
struct Game;
}
namespace kor::input {
struct InputState;
}
namespace kor::touch {
struct TouchLayout;
}

namespace kor::capture {

// Before the match update: KOR_PAUSE's frame (the app then pauses the run).
bool pause(const game::Game& g);
// Before the match update: KOR_MENU's frame (the app then leaves the debrief, as continue does).
bool menu(const game::Game& g);
// KOR_PAUSE_OPTIONS: the options page opened with the scripted pause, none without the switch.
std::optional<std::uint8_t> pause_options_page();
// KOR_FIRE (aim and fire at an offset of the player) and KOR_PLACE (move the player first).
void fire_place(game::Game& g);
// KOR_BOT: once, while a run is active, the autopilot takes the player's mech.
void bot(game::Game& g);
// Staged scenes (KOR_STAGE), the scripted touch scene (KOR_TOUCH) and the replay demo
// (KOR_REPLAY); they act only while a run is active.
void stage(game::Game& g);
void touch(game::Game& g, input::InputState& input, const touch::TouchLayout& layout);
void replay(game::Game& g, input::InputState& input);

// After the frame's UI pass: the driver's steps (start, tutorial, end, collapses, duel,
// weather front), then the capture decision, whose answer it returns (keep this frame).
bool drive(game::Game& g);

// A scripted run that must end: the exit status and, for a failure, why. Set by the driver and
// the capture; the app's loop ends the run once the frame is done.
struct Stop {
  int code = 0;
  std::string why;  // empty for a capture that is complete
};
void request_stop(Stop stop);
std::optional<Stop> stop_requested();

}  // namespace kor::capture
