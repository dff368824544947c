#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "lava.wgsl"
// Billows and glows: one 64-byte instance a quad. The shading comes with the particles; until then
// every vertex lies outside the view and nothing is drawn.
@group(2) @binding(0) var smoke_vol: texture_3d<f32>;
@group(2) @binding(1) var wrap_samp: sampler;
@group(2) @binding(2) var smoke_depth: texture_2d<f32>;
// The scene's depth, read as unfilterable floats: the compatibility level loads no depth texture.
@group(2) @binding(3) var scene_depth: texture_2d<f32>;

const OUTSIDE: vec4f = vec4f(2.0, 2.0, 2.0, 1.0);

struct ParticleIn {
  @location(0) a: vec4f,  // position, size
  @location(1) b: vec4f,  // colour, alpha
  @location(2) c: vec4f,  // streak, rotation
  @location(3) d: vec4f,  // heat, emissive, seed, erosion
}

struct ParticleOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs_billow(in: ParticleIn, @builtin(vertex_index) vi: u32) -> ParticleOut {
  var out: ParticleOut;
  out.pos = OUTSIDE;
  return out;
}

@vertex fn vs_glow(in: ParticleIn, @builtin(vertex_index) vi: u32) -> ParticleOut {
  var out: ParticleOut;
  out.pos = OUTSIDE;
  return out;
}

@fragment fn fs_billow(in: ParticleOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_glow(in: ParticleOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_glow_top(in: ParticleOut) -> @location(0) vec4f { return vec4f(0.0); }
