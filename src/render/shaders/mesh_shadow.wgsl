#include "shadow.wgsl"
// The objects' sun shadow: four taps of the near cascade through the comparison sampler.
fn mesh_shadow(wp: vec3f, n: vec3f) -> f32 {
  let c = G.shadow_mat * vec4f(wp + n * 0.05, 1.0);
  let p = c.xyz / c.w;
  let uv = vec2f(p.x * 0.5 + 0.5, p.y * -0.5 + 0.5);
  let inside = all(uv >= vec2f(0.0)) && all(uv <= vec2f(1.0)) && p.z <= 1.0 && p.z >= 0.0;
  let texel = 1.0 / vec2f(textureDimensions(shadow_map));
  var s = 0.0;
  for (var k = 0; k < 4; k++) {
    let o = (vec2f(f32(k & 1), f32(k >> 1)) - 0.5) * texel;
    s += textureSampleCompareLevel(shadow_map, shadow_samp, clamp(uv + o, vec2f(0.0), vec2f(1.0)), p.z - 0.0015);
  }
  return select(1.0, s * 0.25, inside);
}
