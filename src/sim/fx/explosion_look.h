#pragma once
// Explosion looks: no two explosions look alike. One of four styles, picked with weights
// that depend on the kind of explosion, and 27 look values drawn within the style's
// ranges. The caller seeds the draw from the explosion itself, so a replay looks the same.
//
// Other names met for these:
//   fx::blast_look            = fx::explosion_look
//   forced look               = the override byte
#include <cstdint>

namespace kor::fx {

inline constexpr std::uint8_t kNoOverride = 255;

// The values in record order; what each drives is the explosion's business. Counts are
// whole numbers (truncated draws).
struct ExplosionLook {
  float v1 = 0.0f, v2 = 0.0f, v3 = 0.0f;
  std::uint32_t v4 = 0;
  float v5 = 0.0f, v6 = 0.0f, v7 = 0.0f, v8 = 0.0f, v9 = 0.0f, v10 = 0.0f, v11 = 0.0f, v12 = 0.0f;
  float v13 = 0.0f, v14 = 0.0f, v15 = 0.0f, v16 = 0.0f, v17 = 0.0f, v18 = 0.0f, v19 = 0.0f;
  float v20 = 0.0f, v21 = 0.0f;
  std::uint32_t v22 = 0, v23 = 0;
  float v24 = 0.0f;
  std::uint32_t v25 = 0;
  float v26 = 0.0f, v27 = 0.0f;
  std::uint8_t style = 0;  // 0 to 3; style 2 only through the override
  bool operator==(const ExplosionLook&) const = default;
};

// `kind` 0 to 7 (the explosion's options byte; a wreck cook-off is 3). An override of
// 0 to 3 forces that style; other values leave the drawn one.
ExplosionLook explosion_look(std::uint8_t kind, std::uint64_t seed, std::uint8_t override_style);

}  // namespace kor::fx
