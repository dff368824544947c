#include "cloud_shade.wgsl"
// The twin of shadow.wgsl for devices without comparison samplers: the maps are bound but never
// sampled, the sun lights every surface.
@group(1) @binding(0) var shadow_map: texture_depth_2d;
@group(1) @binding(1) var shadow_samp: sampler;
@group(1) @binding(2) var far_shadow_map: texture_depth_2d;
