#pragma once
// Command: the vocabulary of the audio engine. Every change reaches the engine as one of these,
// through the handle's bounded channel; the variant's index is the command's tag.
#include <variant>

#include "audio/play.h"
#include "audio/voice.h"

namespace kor::audio {

namespace cmd {
struct Listener {
  Vec3f position;
  Vec3f right;  // the listener's right-hand axis
  float time_scale;
};
struct Motion {
  float gust, speed, turn;
};
struct Mute {
  bool on;
};
struct Volume {
  float level;
};
struct Cue {};
struct Pause {
  bool on;
};
struct OpenGround {
  bool on;
};
struct Weather {
  float wind, front;
};
struct Town {
  bool on;
};
struct Tunnel {
  bool on;
};
struct Acoustics {
  float room, echo;
};
struct Pose {
  float p0, p1, p2, p3;
};
struct Charge {
  float level;
};
struct Play {
  audio::Play play;
};
}  // namespace cmd

// Tags 0 to 13. The line commands (Say, Hush, LineDamage, LineHit, tags 14 to 17) come with
// the radio line.
using Command = std::variant<cmd::Listener, cmd::Motion, cmd::Mute, cmd::Volume, cmd::Cue, cmd::Pause,
                             cmd::OpenGround, cmd::Weather, cmd::Town, cmd::Tunnel, cmd::Acoustics, cmd::Pose,
                             cmd::Charge, cmd::Play>;

}  // namespace kor::audio
