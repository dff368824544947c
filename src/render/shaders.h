#pragma once
// The built-in WGSL modules and their assembly: includes expanded once each, the shadow module
// swapped for its plain twin without comparison samplers, and the constant prefix.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kor::render {

struct ShaderLibrary {
  std::vector<std::pair<std::string, std::string>> modules;  // (name, source) in table order
  bool compare = true;  // the device has comparison samplers

  // All 32 built-in modules, comparison samplers assumed.
  static ShaderLibrary make();
  const std::string* find(std::string_view name) const;
};

namespace shaders {

// The module with every include expanded, or "shader not found: {}".
Result<std::string> preprocess(const ShaderLibrary& library, std::string_view name);
Result<void> expand_includes(const ShaderLibrary& library, std::string_view name, std::string& out,
                             std::set<std::string, std::less<>>& seen);
// What the device compiles: the LITE, MAP_ONLY and LIGHT_GROUND constants, then the expanded text.
// `map_only` is a map id, or -1 for any map.
Result<std::string> module(const ShaderLibrary& library, std::string_view name, bool lite,
                           int map_only, bool light_ground);
// The scene depth declared multisampled for targets of two or more samples.
std::string scene_depth_for(std::string text, std::uint32_t samples);

}  // namespace shaders
}  // namespace kor::render
