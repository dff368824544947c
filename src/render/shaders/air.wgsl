// The air near the ground: a compressible flow on a staggered 192 x 192 grid of 1.25 m cells that
// follows the action. The kernels come with the air field; until then they leave every buffer as
// it is.
const N: u32 = 192u;
const DX: f32 = 1.25;
const C: f32 = 343.0;
const SUB: u32 = 8u;
const SPONGE: u32 = 13u;
const VORT: f32 = 0.6;
const UMAX: f32 = 120.0;
const M: u32 = 96u;
const U10: f32 = 40.0;

struct Params {  // 72 bytes
  origin: vec2f,
  amb: vec2f,
  dt: f32,
  nops: u32,
  op0: u32,
  mean: f32,
  shift: vec2i,
  fscale: f32,
  foff: f32,
  sub: f32,
  begin: u32,
  frame_shift: vec2i,
  frame_dt: f32,
  felt_half: u32,
}

struct Op {  // 32 bytes: (x, z, radius, kind), (vx, vz, rate, mass source)
  a: vec4f,
  b: vec4f,
}

@group(0) @binding(0) var<uniform> P: Params;
@group(0) @binding(1) var<storage, read> src: array<vec4f>;
@group(0) @binding(2) var<storage, read_write> dst: array<vec4f>;
@group(0) @binding(3) var<storage, read_write> surf: array<vec4f>;
@group(0) @binding(4) var<storage, read_write> curl: array<f32>;
@group(0) @binding(5) var<storage, read_write> divs: array<f32>;
@group(0) @binding(6) var<storage, read> ops: array<Op>;
@group(0) @binding(7) var fields: texture_2d<f32>;
@group(0) @binding(8) var samp: sampler;
@group(0) @binding(9) var out_tex: texture_storage_2d<rgba16float, write>;
@group(0) @binding(10) var<storage, read_write> rb: array<u32>;
@group(0) @binding(11) var<storage, read_write> felt: array<vec2f>;

@compute @workgroup_size(8, 8) fn shift(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn surface(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn init(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn advect(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn vorticity(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn forces(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn acoustic(@builtin(global_invocation_id) id: vec3u) {}
@compute @workgroup_size(8, 8) fn pack(@builtin(global_invocation_id) id: vec3u) {}
