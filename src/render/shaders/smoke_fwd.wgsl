#include "smoke_sim.wgsl"
// The density's forward half step into "smoke halfway"; comes with the smoke.
@group(1) @binding(0) var half_dst: texture_storage_3d<rgba16float, write>;

@compute @workgroup_size(4, 4, 4) fn dens_fwd(@builtin(global_invocation_id) id: vec3u) {}
