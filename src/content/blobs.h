#pragma once
// Content built into the executable by the tools under tools/ (see blobs.S and base/embed.inc).
#include <cstdint>
#include <span>

namespace kor::content {

// The grain bank ("KORGRN02"), synthesised by tools/grainsynth at build time.
std::span<const std::uint8_t> grain_bank();
// The built-in English voice pack ("KORVOX01"), spoken by tools/voxbuild at build time.
std::span<const std::uint8_t> voice_pack();

// The textured mech ("KORMECH1") and its colour, normal and code maps (JPEG), built by
// tools/mechmodel from the standard mech's parts at build time.
std::span<const std::uint8_t> mech_model();
std::span<const std::uint8_t> skin_colour_map();
std::span<const std::uint8_t> skin_normal_map();
std::span<const std::uint8_t> skin_code_map();

}  // namespace kor::content
