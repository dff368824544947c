#pragma once
// The audio feed: once a frame the listener, the world's acoustics and ambience and the frame's
// sounds go to the sound engine as commands, then the co-pilot's speech is fed.
#include <atomic>
#include <optional>
#include <span>
#include <vector>

#include "audio/command.h"
#include "sim/common/world_event.h"

namespace kor {
struct World;
struct Mech;
}
namespace kor::audio {
class Audio;
}

namespace kor::game {

struct Game;

struct Listener {
  audio::Vec3f position;
  audio::Vec3f right;  // unit
  float time_scale = 1.0f;
};

// Sends the state of one world heard from `listener` (listener, open ground, town, acoustics,
// tunnel, motion, pose, charge, weather), then the sounds, which the handle leaves out while
// muted; the sound list is consumed.
void audio_listen(audio::Audio& audio, const World& w, const Listener& listener, float listen_x, float listen_z,
                  std::vector<WorldEvent>& sounds);
// Medal cards shown since the last frame: the debrief counts them, the feed plays a chime each.
std::atomic<std::uint32_t>& medal_chimes();
// The frame's feed from the camera drone and the live world; the game's sound list is emptied.
void audio_frame(audio::Audio& audio, Game& g);
// While the garage shows: the listener at the hangar's camera, its right hand level and square to
// the view.
std::optional<Listener> hangar_listener(const Game& g);

// The health level the radio voice follows: of the player's mech on screen, so a replay is heard
// with the replayed mech's damage, not the live one's.
float radio_health(const Game& g);

}  // namespace kor::game
