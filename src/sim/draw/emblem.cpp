/*
 * Computes the colour of single points on a medal. The ribbon, bar, rims and face turn the point
 * into a gradient position from 0 to 1, mix their colours there and pass the result through a
 * common opacity step. The gloss instead returns light scaled by its own strength, with alpha 0.
 */
#include "sim/draw/emblem.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"

namespace kor::medals {
namespace {

Rgba mix_bytes(Rgba a, Rgba b, float t) {
  Rgba out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const float v = static_cast<float>(a[i]) + (static_cast<float>(b[i]) - static_cast<float>(a[i])) * t;
    out[i] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  }
  return out;
}

// Scales all four channels, alpha included, so the result is premultiplied if the input is opaque.
// Adding 0.5 makes the cast round: 255 at half opacity gives 128.
Rgba finish(Rgba c, float opacity) {
  Rgba out{};
  for (std::size_t i = 0; i < 4; ++i)
    out[i] = static_cast<std::uint8_t>(std::clamp(static_cast<float>(c[i]) * opacity + 0.5f, 0.0f, 255.0f));
  return out;
}

// Runs from c2 at f = -1 through c1 at 0 to c0 at 1; f = 0.5 gives g = 0.75, halfway between c1
// and c0.
Rgba rim(Rgba c0, Rgba c1, Rgba c2, float f) {
  const float g = std::clamp(f, -1.0f, 1.0f) * 0.5f + 0.5f;
  if (g < 0.5f) return mix_bytes(c2, c1, std::min(std::max(2.0f * g, 0.0f), 1.0f));
  return mix_bytes(c1, c0, std::min(std::max(2.0f * (g - 0.5f), 0.0f), 1.0f));
}

float facing(glm::vec2 p, glm::vec2 light) {
  const float len = std::sqrt(p.x * p.x + p.y * p.y);
  // The centre has no direction and stays zero, which gives a facing of 0 and so the middle colour
  // in rim.
  const glm::vec2 d = len > 0.0f ? p / len : p;
  return d.x * light.x + d.y * light.y;
}

}  // namespace

Rgba shade_ribbon(glm::vec2 p, Rgba strip, float opacity) {
  const float s = std::clamp((p.y + 1.86f) / 1.16f, 0.0f, 1.0f);
  // Black is mixed in from 8% up to 48% as y goes from -1.86 to -0.7, with 16% more on the right
  // half.
  const float t = std::clamp(0.4f * s * s + 0.08f + (p.x > 0.0f ? 0.16f : 0.0f), 0.0f, 1.0f);
  return finish(mix_bytes(strip, {0, 0, 0, 255}, t), opacity);
}

Rgba shade_bar(glm::vec2 p, Rgba top, Rgba bottom, float opacity) {
  const float t = std::min(std::max((p.y + 1.98f) / 0.16f, 0.0f), 1.0f);
  return finish(mix_bytes(top, bottom, t), opacity);
}

Rgba shade_rim(glm::vec2 p, Rgba c0, Rgba c1, Rgba c2, glm::vec2 light, float opacity) {
  return finish(rim(c0, c1, c2, facing(p, light)), opacity);
}

Rgba shade_inner_rim(glm::vec2 p, Rgba c0, Rgba c1, Rgba c2, glm::vec2 light, float opacity) {
  // Negating the facing lights the side away from the light, so the edge looks sunken; 30% of c2
  // mutes it.
  return finish(mix_bytes(rim(c0, c1, c2, -facing(p, light)), c2, 0.3f), opacity);
}

Rgba shade_face(glm::vec2 p, Rgba first, Rgba second, float opacity) {
  const float t = std::clamp(((-0.3f * p.x + 0.85f * p.y) / 0.75f + 1.0f) * 0.5f, 0.0f, 1.0f);
  return finish(mix_bytes(first, second, t), opacity);
}

Rgba shade_gloss(glm::vec2 p, float strength, float factor, std::optional<Streak> streak) {
  const float dx = p.x + 0.36f, dy = p.y + 0.42f;
  // The spot fades to nothing at 0.7 from its centre, and squaring it below softens the edge.
  const float spot = std::max(1.0f - std::sqrt(dx * dx + dy * dy) / 0.7f, 0.0f);
  float band = 0.0f;
  if (streak) {
    const float s = (p.x * streak->direction.x + p.y * streak->direction.y - streak->offset) / 0.2f;
    // A bell curve across the streak: 0.75 on its line, about 0.28 at a distance of 0.2.
    band = math::exp(-s * s) * 0.75f;
  }
  const float v = std::clamp((strength * spot * spot + band) * factor, 0.0f, 1.0f);
  const auto byte = [v](float full) { return static_cast<std::uint8_t>(std::clamp(full * v, 0.0f, 255.0f)); };
  return {byte(255.0f), byte(244.0f), byte(214.0f), 0};
}

}  // namespace kor::medals
