#include "globals.wgsl"
// The puffs' picture: the scene's depth brought down to the puffs' size, and the picture laid
// over the scene. Both come with the puffs; until then they draw nothing.
// The scene's depth, read as unfilterable floats: the compatibility level loads no depth texture.
@group(0) @binding(3) var scene_depth: texture_2d<f32>;
@group(0) @binding(1) var puffs_tex: texture_2d<f32>;
@group(0) @binding(2) var lin_samp: sampler;

struct FullOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> FullOut {
  var out: FullOut;
  out.pos = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}

@fragment fn fs_depth(in: FullOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_comp(in: FullOut) -> @location(0) vec4f { return vec4f(0.0); }
