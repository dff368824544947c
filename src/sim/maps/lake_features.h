#pragma once
// The frozen lake's record at world build: the plank causeway, the hut on it and
// the ice ridges along the lake's three routes, as ready draw instances. The ice
// sheet joins the record from the ice code, which the world build runs right
// after this builder.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor {

struct Lake {
  std::vector<std::uint32_t> spare_list;
  std::uint64_t spare_word = 0;
  std::vector<DrawInstance> instances;  // 9 planks, 10 hut props, then the route items
  std::uint32_t counter_a = 0, counter_b = 0;
  std::uint8_t flag = 0;
  std::array<float, 4> point{24.0f, 0.0f, 58.0f, 0.0f};
  Pcg32 rng{0xfa8a028cf1a06a4eULL, 0xa00afULL};
  std::uint32_t last = 0;
};

namespace lake {
inline constexpr std::int32_t kPlankBase = 0x7D000000;  // planks, then the hut props
inline constexpr std::int32_t kItemBase = 0x7D800000;
inline constexpr std::size_t kPlanks = 9;
inline constexpr std::size_t kProps = 10;
}  // namespace lake

namespace terrain {
Lake build_lake(const Terrain& t);
}  // namespace terrain

}  // namespace kor
