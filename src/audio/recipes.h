#pragma once
// Sound kinds: every synthesised effect is a recipe of layers drawn afresh, with random
// variation, each time it sounds. params_for_kind places a kind; setup fills its voice.
#include <cstdint>
#include <utility>

#include "audio/play.h"
#include "audio/voice.h"

namespace kor::audio {

inline constexpr std::uint8_t kSoundKinds = 46;

struct VoiceParams {
  Vec3f position;
  float send;       // reverb send base
  float reference;  // metres at which distance has halved the level
  float gain;
};

namespace voice {

VoiceParams params_for_kind(const Play& play);
// Adds the kind's layers; play.kind must be below 46.
void setup(const Play& play, VoiceBuilder& b);

// A struck modal body of n partials and its strike.
void modes(VoiceBuilder& b, float delay, float f0, int n, float duration, float gain);
// Settling debris after a hit.
void patter(VoiceBuilder& b, float x);
void ticks(VoiceBuilder& b, int n, float from, float to, float gain);
// Distance and Doppler factor of a ballistic path at time t seen from the listener.
std::pair<float, float> doppler(Vec3f listener, Vec3f position, Vec3f velocity, float gravity, float t);

}  // namespace voice
}  // namespace kor::audio
