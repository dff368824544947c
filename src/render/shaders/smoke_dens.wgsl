#include "smoke_sim.wgsl"
// The density's corrected step from "smoke halfway"; comes with the smoke.
@group(1) @binding(0) var half_src: texture_3d<f32>;

@compute @workgroup_size(4, 4, 4) fn dens_step(@builtin(global_invocation_id) id: vec3u) {}
