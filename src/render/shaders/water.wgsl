#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "port.wgsl"
#include "city.wgsl"
#include "ice.wgsl"
// The water rectangles of the maps, six vertices. The shading comes with the water; until then
// every vertex lies outside the view and nothing is drawn.

struct WaterOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> WaterOut {
  var out: WaterOut;
  out.pos = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}

@fragment fn fs(in: WaterOut) -> @location(0) vec4f { return vec4f(0.0); }
