#pragma once
// The eight quality levels (the five presets with and without multisampling), their names and
// labels, the look of a level and the pick of a level and render scale for a frame budget.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/tune.h"
#include "render/look.h"

namespace kor::quality {

using render::Look;

inline constexpr std::uint64_t kLevels = 8;

// How levels rank, least to most preferred; the values are the frame's screen classes.
enum class Order : std::uint8_t { Standard = 0, Dense = 1, Fine = 2 };

struct Pick {
  std::uint64_t level = 0;
  float factor = 1.0f;  // of the preset's own render scale
  bool operator==(const Pick&) const = default;
};

std::uint32_t preset_of(std::uint64_t level);
bool antialiased(std::uint64_t level);
std::span<const std::uint64_t> row(Order order);
Order order_of(const tune::Calib& calib);
// Where a level stands in the order's row (an absent level at its partner without multisampling,
// else 0).
std::size_t position(std::uint64_t level, Order order);

// "VERY LOW" .. "ULTRA" as translated; above 4 reads as 4.
std::string_view name(std::uint64_t preset);
std::string label(std::uint64_t level, Order order);
std::string level_label(std::uint64_t level, float factor, Order order);
Look look_for_level(const Look& base, std::uint64_t level, float factor);

float scale_floor();
Pick pick_level(std::span<const float> costs, double fps, Order order);
Pick safer_of(Pick a, Pick b, Order order);
// The stored calibration's pick for this target, power source and display.
Pick pick_for_fps(const tune::Calib& calib, double fps, bool on_battery, Order order);

// The costs of a preset's levels with no decimals ("9", "13"), without multisampling first.
std::vector<std::string> costs_for_preset(std::span<const float> costs, std::uint32_t preset, bool with_aa);
// A row a preset from `first` to `last`: "MEDIUM 9/13", "LOW 6".
std::vector<std::string> result_rows(std::span<const float> costs, std::uint32_t first, std::uint32_t last, Order order);

}  // namespace kor::quality
