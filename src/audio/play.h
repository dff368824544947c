#pragma once
// Play: the record of one sound to start, field for field a world sound event.
#include <cstdint>

#include "audio/voice.h"

namespace kor {
struct WorldEvent;
}

namespace kor::audio {

struct Play {
  std::uint8_t kind = 0;  // SoundKind 0..45
  std::uint8_t flag = 0;  // a variant switch of the kind (kind 4 uses 0 to 3)
  Vec3f position;
  float intensity = 0.0f;      // the first payload field
  float size = 0.0f;           // kind 6
  std::uint32_t count = 0;     // kind 11, in place of intensity
  Vec3f velocity;              // kind 26
  float gravity = 0.0f;        // kind 26
  float flight_time = 0.0f;    // kind 26

  // Copies kind, position and the fields the kind uses; kind must be below 46.
  static Play from_world_sound(const WorldEvent& e);
};

}  // namespace kor::audio
