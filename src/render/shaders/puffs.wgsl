#include "globals.wgsl"
// The puffs' picture: the scene's depth brought down to the puffs' size, and the picture laid
// over the scene.
// The scene's depth, read as unfilterable floats: the compatibility level loads no depth texture.
@group(0) @binding(3) var scene_depth: texture_2d<f32>;
@group(0) @binding(1) var puffs_tex: texture_2d<f32>;
@group(0) @binding(2) var lin_samp: sampler;

struct FullOut {
  @builtin(position) pos: vec4f,
  @location(0) uv: vec2f,
}

// Only the builtin: a bare builtin return is refused by some drivers for a colour target.
struct DepthOut {
  @builtin(frag_depth) depth: f32,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> FullOut {
  var out: FullOut;
  let p = vec2f(f32((vi << 1u) & 2u), f32(vi & 2u));
  out.pos = vec4f(p * 2.0 - 1.0, 0.0, 1.0);
  out.uv = vec2f(p.x, 1.0 - p.y);
  return out;
}

// Reverse-Z: the least of four taps is the farthest, so smoke spills over a mech's edge.
@fragment fn fs_depth(in: FullOut) -> DepthOut {
  let k = G.puffs.x;
  let hi = vec2f(textureDimensions(scene_depth)) - 1.0;
  var z = 1.0;
  for (var j = 0u; j < 4u; j++) {
    let off = vec2f(f32(j & 1u), f32(j >> 1u)) * 0.5 - 0.25;
    let px = clamp((in.pos.xy + off) * k, vec2f(0.0), hi);
    z = min(z, textureLoad(scene_depth, vec2i(px), 0).r);
  }
  var out: DepthOut;
  out.depth = z;
  return out;
}

@fragment fn fs_comp(in: FullOut) -> @location(0) vec4f {
  return textureSampleLevel(puffs_tex, lin_samp, in.uv, 0.0);
}
