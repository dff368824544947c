/*
 * Reads a world sound event into a Play: the position sits at offsets 4, 8 and 12, and the payload
 * from 16 on means something different for each group of kinds. Kind 11 keeps a count where others
 * keep intensity, and unread fields stay at zero.
 */
#include "audio/play.h"

#include "sim/common/world_event.h"

namespace kor::audio {

Play Play::from_world_sound(const WorldEvent& e) {
  Play p;
  p.kind = e.kind();
  p.position = {e.f32_at(4), e.f32_at(8), e.f32_at(12)};
  switch (p.kind) {
    case 0: case 4: case 15: case 44: case 45:
      p.flag = e.variant();
      p.intensity = e.f32_at(16);
      break;
    case 2: case 5: case 17: case 34:
      p.flag = e.variant();
      break;
    case 6:
      p.flag = e.variant();
      p.intensity = e.f32_at(16);
      p.size = e.f32_at(20);
      break;
    case 9: case 10: case 14: case 21: case 22: case 29: case 30: case 32: case 33: case 35: case 40:
      p.intensity = e.f32_at(16);
      break;
    case 11:
      p.count = e.u32_at(16);
      break;
    case 26:
      p.velocity = {e.f32_at(16), e.f32_at(20), e.f32_at(24)};
      p.gravity = e.f32_at(28);
      p.flight_time = e.f32_at(32);
      break;
    default:
      break;
  }
  return p;
}

}  // namespace kor::audio
