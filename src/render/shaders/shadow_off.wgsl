#include "cloud_shade.wgsl"
// The twin of shadow.wgsl for devices without comparison samplers: the maps are bound but never
// sampled, the sun lights every surface apart from the clouds' shadows.
@group(1) @binding(0) var shadow_map: texture_depth_2d;
@group(1) @binding(1) var shadow_samp: sampler;
@group(1) @binding(2) var far_shadow_map: texture_depth_2d;

fn sun_shadow_map(wp: vec3f, n: vec3f, taps: i32) -> f32 { return 1.0; }
fn sun_shadow_taps(wp: vec3f, n: vec3f, taps: i32) -> f32 { return cloud_shade(wp); }
fn sun_shadow(wp: vec3f, n: vec3f) -> f32 { return cloud_shade(wp); }
fn sun_shadow_nocloud(wp: vec3f, n: vec3f) -> f32 { return 1.0; }
fn sun_shadow1_map(wp: vec3f) -> f32 { return 1.0; }
fn sun_shadow1(wp: vec3f) -> f32 { return cloud_shade(wp); }
