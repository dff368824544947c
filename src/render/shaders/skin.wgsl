#include "mesh.wgsl"
#include "shadow.wgsl"
// The textured mech over the mesh shading, its atlases at group 2.
@group(2) @binding(0) var skin_albedo: texture_2d<f32>;
@group(2) @binding(1) var skin_normal: texture_2d<f32>;
@group(2) @binding(2) var skin_samp: sampler;

@vertex fn vs_skin(in: MeshIn) -> MeshOut {
  var out: MeshOut;
  out.clip = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}
@fragment fn fs_skin(in: MeshOut) -> @location(0) vec4f { return vec4f(0.0); }
