#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "grass_common.wgsl"
// The grass tufts drawn from the culled list. The shading comes with the grass; until then every
// vertex lies outside the view and nothing is drawn.
@group(2) @binding(0) var<storage, read> tufts: array<Tuft>;

struct GrassOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32) -> GrassOut {
  var out: GrassOut;
  out.pos = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}

@fragment fn fs(in: GrassOut) -> @location(0) vec4f { return vec4f(0.0); }
