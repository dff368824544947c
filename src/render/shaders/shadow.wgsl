#include "cloud_shade.wgsl"
// The sun's two shadow cascades at group 1, read through a comparison sampler.
@group(1) @binding(0) var shadow_map: texture_depth_2d;
@group(1) @binding(1) var shadow_samp: sampler_comparison;
@group(1) @binding(2) var far_shadow_map: texture_depth_2d;
