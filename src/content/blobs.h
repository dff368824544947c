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

// The billows' 64^3 RGBA8 noise volume, level 0, filled by tools/noisevol at build time.
std::span<const std::uint8_t> noise_volume();

// The UI's fonts, cut to what the texts need at build time (src/content/fonts.cmake): Rajdhani
// SemiBold and Bold (Latin), Orbitron (display, whole), a DejaVu Sans subset (symbols such as
// ▶ ⚙ ² × the others lack), the box squares (DejaVu), Noto Sans CJK subsets: the three native language
// names, and a regular and bold pair per CJK language; and the licence texts of them all.
std::span<const std::uint8_t> font_rajdhani();
std::span<const std::uint8_t> font_rajdhani_bold();
std::span<const std::uint8_t> font_orbitron();
std::span<const std::uint8_t> font_symbols();
std::span<const std::uint8_t> font_box();
std::span<const std::uint8_t> font_name_ja();
std::span<const std::uint8_t> font_name_ko();
std::span<const std::uint8_t> font_name_zh();
std::span<const std::uint8_t> font_cjk_ja();
std::span<const std::uint8_t> font_cjk_ja_bold();
std::span<const std::uint8_t> font_cjk_ko();
std::span<const std::uint8_t> font_cjk_ko_bold();
std::span<const std::uint8_t> font_cjk_zh();
std::span<const std::uint8_t> font_cjk_zh_bold();
std::span<const std::uint8_t> font_licences();

}  // namespace kor::content
