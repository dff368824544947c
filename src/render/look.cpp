/*
 * Maps quality presets onto a Look and back. for_quality overlays one table row on a base; the two
 * lookups reverse this by overlaying each preset in turn on the look itself and testing for
 * equality, so fields outside the presets are only compared with their own copies.
 */
#include "render/look.h"

#include <algorithm>

namespace kor::render {
namespace {

struct Preset {
  std::uint32_t msaa;
  float render_scale;
  std::uint32_t grass_k;
  std::uint32_t meadow_steps;
  std::uint32_t tree_detail;
  float lod_distance;
  std::uint32_t shadow_taps;
  std::uint32_t shadow_taps_far;
  std::uint32_t shadow_size;
  std::uint32_t smoke_detail;
  float puff_scale;
  float puff_cap;
};

constexpr std::array<Preset, kPresetCount> kPresets{{
    {1, 0.6f, 50, 6, 0, 0.4f, 1, 1, 1024, 0, 0.5f, 0.35f},
    {1, 0.8f, 50, 6, 0, 0.6f, 4, 1, 1024, 0, 0.5f, 0.35f},
    {4, 1.0f, 100, 8, 1, 0.8f, 8, 4, 2048, 1, 0.5f, 0.35f},
    {4, 1.0f, 160, 12, 2, 1.0f, 12, 6, 2048, 2, 1.0f, 0.0f},
    {4, 1.0f, 240, 16, 2, 1.6f, 12, 12, 4096, 2, 1.0f, 0.0f},
}};

}  // namespace

Look Look::for_quality(const Look& base, std::uint32_t preset) {
  const std::uint32_t p = std::min(preset, kPresetCount - 1);
  const Preset& c = kPresets[p];
  Look out = base;
  out.msaa = c.msaa;
  out.render_scale = c.render_scale;
  out.grass_k = c.grass_k;
  out.meadow_steps = c.meadow_steps;
  out.tree_detail = c.tree_detail;
  out.lod_distance = c.lod_distance;
  out.shadow_taps = c.shadow_taps;
  out.shadow_taps_far = c.shadow_taps_far;
  out.shadow_size = c.shadow_size;
  out.smoke_detail = c.smoke_detail;
  out.puff_scale = c.puff_scale;
  out.puff_cap = c.puff_cap;
  // These two follow the row number, not the table, so adding or reordering rows changes which
  // presets set them.
  out.puff_lens = p < 3;
  out.lite = p == 0;
  return out;
}

std::uint32_t Look::quality(const Look& look) {
  for (std::uint32_t p = 0; p < kPresetCount; ++p) {
    Look preset = for_quality(look, p);
    preset.msaa = look.msaa;
    preset.render_scale = look.render_scale;
    if (eq(preset, look)) return p;
  }
  // No preset fits, so lite alone decides. A default Look lands here: its smoke_detail is 1 where
  // row 3 has 2, and the answer is 3.
  return look.lite ? 0 : 3;
}

std::optional<std::uint32_t> Look::preset_index(const Look& look) {
  for (std::uint32_t p = 0; p < kPresetCount; ++p)
    if (eq(for_quality(look, p), look)) return p;
  return std::nullopt;
}

bool Look::eq(const Look& a, const Look& b) { return a == b; }

}  // namespace kor::render
