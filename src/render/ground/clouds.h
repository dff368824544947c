#pragma once
// The fair-weather clouds, drawn only as drifting shadows: a tiling field of ranks (so its values
// spread evenly over 0..1) and the threshold that gives a chosen share of cover.
#include <array>
#include <vector>

namespace kor::render::clouds {

inline constexpr int kSide = 256;

std::vector<float> build();
float threshold(const std::vector<float>& field, float cover);
// The first two cloud vectors of the frame's uniforms: both layers' drifts at `time` seconds, then
// the threshold, penumbra, darkness and base height; all zero when the clouds are off.
std::array<std::array<float, 4>, 2> uniform(bool on, float threshold, double time);

}  // namespace kor::render::clouds
