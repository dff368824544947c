#include "globals.wgsl"
// The smoke's ray march at half the render size. The march comes with the smoke; until then the
// triangle lies outside the view and nothing is drawn. SCENE_DEPTH is replaced by the scene depth's
// type when the march is set up.
struct SmokeParams {  // 192 bytes
  origin: vec4f,
  prev: vec4f,
  misc: vec4f,
  march: vec4f,
  bodies: array<vec4f, 8>,
}

@group(0) @binding(1) var<uniform> P: SmokeParams;
@group(0) @binding(2) var dens: texture_3d<f32>;
@group(0) @binding(3) var light: texture_3d<f32>;
@group(0) @binding(4) var samp: sampler;
@group(0) @binding(5) var noise: texture_3d<f32>;
@group(0) @binding(6) var wrap: sampler;
@group(0) @binding(7) var depth: SCENE_DEPTH;

struct FullOut {
  @builtin(position) pos: vec4f,
}

struct MarchOut {
  @location(0) colour: vec4f,
  @location(1) depth: f32,
}

@vertex fn vs_full(@builtin(vertex_index) vi: u32) -> FullOut {
  var out: FullOut;
  out.pos = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}

@fragment fn fs_march(in: FullOut) -> MarchOut { return MarchOut(vec4f(0.0), 0.0); }
