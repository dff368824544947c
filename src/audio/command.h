#pragma once
// Command: the vocabulary of the audio engine. Every change reaches the engine as one of these,
// through the handle's bounded channel; the variant's index is the command's tag.
#include <array>
#include <cstdint>
#include <variant>

#include "audio/play.h"
#include "audio/voice.h"

namespace kor::audio {

class VoicePack;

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
// A spoken line: up to eight clips of a pack, played one after another over the radio.
struct Say {
  std::array<std::uint16_t, 8> clips{};
  const VoicePack* pack = nullptr;  // none: the built-in pack
  std::uint8_t count = 0;
};
struct Hush {};
struct LineDamage {
  float level;
};
struct LineHit {
  float amount;
};
}  // namespace cmd

using Command = std::variant<cmd::Listener, cmd::Motion, cmd::Mute, cmd::Volume, cmd::Cue, cmd::Pause,
                             cmd::OpenGround, cmd::Weather, cmd::Town, cmd::Tunnel, cmd::Acoustics, cmd::Pose,
                             cmd::Charge, cmd::Play, cmd::Say, cmd::Hush, cmd::LineDamage, cmd::LineHit>;

}  // namespace kor::audio
