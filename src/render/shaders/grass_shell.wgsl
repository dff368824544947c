#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "grid.wgsl"
#include "meadow.wgsl"
// The grass shells over the ground grid. The shading comes with the grass; until then every vertex
// lies outside the view and nothing is drawn.
struct ShellOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs(@builtin(vertex_index) vi: u32, @builtin(instance_index) layer: u32) -> ShellOut {
  var out: ShellOut;
  out.pos = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}

@fragment fn fs(in: ShellOut) -> @location(0) vec4f { return vec4f(0.0); }
