#pragma once
// The master volume of sound effects, 0 to 100 percent, kept in volume.ron (a plain number).
#include <cstdint>

namespace kor::volume {

void load();
// The master volume as a gain, 0 to 1.
float level();
std::uint8_t percent();
// The next step of ten up or down from the current volume; changes nothing.
std::uint8_t step(bool up);
// Stores the volume (limited to 100) when it changed; says whether to play the preview cue:
// always on a change, and on a repeat only with `replay` set and 0.3 s after the last preview.
bool save(std::uint32_t value, bool replay);

}  // namespace kor::volume
