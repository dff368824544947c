#pragma once
// Grounds for mech tests: flat, or any height function.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "sim/mech.h"

namespace kor::test {

class FnGround : public Ground {
 public:
  explicit FnGround(std::function<float(float, float)> h,
                    std::optional<float> roof = std::nullopt)
      : h_(std::move(h)), roof_(roof) {}
  float height_at(float x, float z) const override { return h_(x, z); }
  float ground_height_at(float x, float z, float) const override { return h_(x, z); }
  std::optional<float> max_roof_near(float, float, float) const override { return roof_; }

 private:
  std::function<float(float, float)> h_;
  std::optional<float> roof_;
};

inline FnGround flat(float h = 0.0f) {
  return FnGround([h](float, float) { return h; });
}

inline MechColors test_colors() { return paint::colors(0); }

// A standing kind-0 mech at (x, z) on flat ground at height 0.
inline Mech standing(float x = 0.0f, float z = 0.0f, float heading = 0.0f, float hull = 100.0f) {
  return Mech::create(7, 0, true, test_colors(), x, z, heading, hull, 6.4f, flat());
}

inline void expect_vec_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Part health and full health of the four parts, both equal to want.
inline void expect_health(const Mech& m, std::array<float, 4> want) {
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m.part_health[i], want[i]) << i;
    EXPECT_FLOAT_EQ(m.part_health_max[i], want[i]) << i;
  }
}

}  // namespace kor::test
