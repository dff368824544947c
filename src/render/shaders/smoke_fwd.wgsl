#include "smoke_sim.wgsl"
// The density's first half step: carried one step back into "smoke halfway".
@group(1) @binding(0) var half_dst: texture_storage_3d<rgba16float, write>;

@compute @workgroup_size(4, 4, 4) fn dens_fwd(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, DN)) { return; }
  let p = dcentre(c);
  textureStore(half_dst, c, dens_old(p - vel_new(p) * P.prev.w));
}
