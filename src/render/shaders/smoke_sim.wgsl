#include "globals.wgsl"
// The volumetric smoke: density and velocity volumes stepped on the GPU. The kernels come with the
// smoke; until then they leave every volume as it is. The grid constants are put in front by the
// smoke's own set-up.
struct SmokeParams {  // 192 bytes
  origin: vec4f,  // the box's lower corner; w 1 with a field to carry on
  prev: vec4f,    // last step's corner; w the time since the last update
  misc: vec4f,    // game time, splats, extinction per unit density, 0
  march: vec4f,   // render over march size, most steps, detail noise, debug number
  bodies: array<vec4f, 8>,
}

struct Splat {  // 48 bytes
  a: vec4f,  // centre, radius
  b: vec4f,  // velocity, density fed per second
  c: vec4f,  // heat, seed, grey, warmth
}

@group(0) @binding(1) var<uniform> P: SmokeParams;
@group(0) @binding(2) var fields: texture_2d<f32>;
@group(0) @binding(3) var air_tex: texture_2d<f32>;
@group(0) @binding(4) var samp: sampler;
@group(0) @binding(5) var dens_src: texture_3d<f32>;
@group(0) @binding(6) var vel_src: texture_3d<f32>;
@group(0) @binding(7) var dens_dst: texture_storage_3d<rgba16float, write>;
@group(0) @binding(8) var vel_dst: texture_storage_3d<rgba16float, write>;
@group(0) @binding(9) var light_dst: texture_storage_3d<rgba8unorm, write>;
@group(0) @binding(10) var<storage, read> splats: array<Splat>;
@group(0) @binding(11) var<storage, read> tiles: array<u32>;
@group(0) @binding(12) var<storage, read> refs: array<u32>;
@group(0) @binding(13) var<storage, read_write> p_src: array<f32>;
@group(0) @binding(14) var<storage, read_write> p_dst: array<f32>;
@group(0) @binding(15) var<storage, read_write> div: array<f32>;
@group(0) @binding(16) var<storage, read_write> scratch: array<vec4f>;

@compute @workgroup_size(4, 4, 4) fn clear_p(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(4, 4, 4) fn curl(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(4, 4, 4) fn vel_step(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(4, 4, 4) fn divergence(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(4, 4, 4) fn jacobi(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(4, 4, 4) fn project(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(4, 4, 4) fn light(@builtin(global_invocation_id) id: vec3u) {}
