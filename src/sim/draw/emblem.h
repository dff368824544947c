#pragma once
// Colours of the medal emblem's painted shapes, asked per vertex by the painter.
// Points are in emblem units: the medal's disc has radius 1 at the origin and y
// grows downwards, so the ribbon lies above at negative y. Colours are the UI's
// premultiplied bytes; every result but the gloss is scaled by the opacity.
#include <array>
#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

namespace kor::medals {

using Rgba = std::array<std::uint8_t, 4>;

// The ribbon strips: darker lower down and on the right half.
Rgba shade_ribbon(glm::vec2 p, Rgba strip, float opacity);
// The ribbon bar, from its top colour to its bottom colour.
Rgba shade_bar(glm::vec2 p, Rgba top, Rgba bottom, float opacity);
// The outer rim: c0 on the side facing the light, c1 across, c2 on the far side.
Rgba shade_rim(glm::vec2 p, Rgba c0, Rgba c1, Rgba c2, glm::vec2 light, float opacity);
// The inner rim, lit from the other side and drawn 30 % towards c2.
Rgba shade_inner_rim(glm::vec2 p, Rgba c0, Rgba c1, Rgba c2, glm::vec2 light, float opacity);
// The face: a diagonal shade from its first colour to its second.
Rgba shade_face(glm::vec2 p, Rgba first, Rgba second, float opacity);

struct Streak {
  float offset = 0.0f;
  glm::vec2 direction{0.0f};
};
// The warm-white gloss, added over what lies beneath (alpha 0).
Rgba shade_gloss(glm::vec2 p, float strength, float factor, std::optional<Streak> streak);

}  // namespace kor::medals
