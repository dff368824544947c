#include "shadow.wgsl"
// The objects' sun shadow on devices without comparison samplers: the sun lights every surface.
fn mesh_shadow(wp: vec3f, n: vec3f) -> f32 { return 1.0; }
