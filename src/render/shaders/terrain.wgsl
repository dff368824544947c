#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "city.wgsl"
#include "port.wgsl"
#include "grid.wgsl"
#include "meadow.wgsl"
#include "lake.wgsl"
#include "lava.wgsl"
#include "canyon.wgsl"
// The ground over the 417 x 417 grid, its vertices taken from the vertex index. The shading comes
// with the terrain itself; until then every vertex lies outside the view and nothing is drawn.

const OUTSIDE: vec4f = vec4f(2.0, 2.0, 2.0, 1.0);

struct TerrainOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> TerrainOut {
  var out: TerrainOut;
  out.pos = OUTSIDE;
  return out;
}

@vertex fn vs_shadow(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4f { return OUTSIDE; }

@fragment fn fs(in: TerrainOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_field(in: TerrainOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_flat(in: TerrainOut) -> @location(0) vec4f { return vec4f(0.0); }
@fragment fn fs_plain(in: TerrainOut) -> @location(0) vec4f { return vec4f(0.0); }
