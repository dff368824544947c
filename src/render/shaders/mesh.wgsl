#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "city.wgsl"
#include "port.wgsl"
#include "lava.wgsl"
#include "canyon.wgsl"
// Meshes: a 64-byte vertex and a 128-byte instance. The shading comes with the mesh layers; until
// then every vertex lies outside the view and nothing is drawn.

const OUTSIDE: vec4f = vec4f(2.0, 2.0, 2.0, 1.0);

struct MeshIn {
  @location(0) pos: vec3f,
  @location(1) nrm: vec3f,
  @location(2) col: vec3f,
  @location(3) aux: f32,
  @location(11) uv: vec2f,
  @location(12) wind: vec3f,
  @location(13) root: f32,
  @location(4) r0: vec4f,
  @location(5) r1: vec4f,
  @location(6) r2: vec4f,
  @location(7) color: vec4f,
  @location(8) mat: vec4f,
  @location(9) extra: vec4f,
  @location(10) emis: vec4f,
  @location(14) place: vec4f,
}

struct MeshOut {
  @builtin(position) pos: vec4f,
}

fn outside() -> MeshOut {
  var out: MeshOut;
  out.pos = OUTSIDE;
  return out;
}

@vertex fn vs(in: MeshIn) -> MeshOut { return outside(); }

@vertex fn vs_shadow(in: MeshIn) -> @builtin(position) vec4f { return OUTSIDE; }
@vertex fn vs_shadow_leaf(in: MeshIn) -> MeshOut { return outside(); }
@vertex fn vs_shadow_torn(in: MeshIn) -> MeshOut { return outside(); }

@fragment fn fs(in: MeshOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_torn(in: MeshOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_veg(in: MeshOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_leaf_a2c(in: MeshOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_leaf_cut(in: MeshOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_shadow_leaf(in: MeshOut) {}
@fragment fn fs_shadow_torn(in: MeshOut) {}
@fragment fn fs_depth(in: MeshOut) {}
