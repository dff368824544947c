#include "smoke_sim.wgsl"
// The density's corrected step from "smoke halfway", then fading, feeding and the box's edges.
@group(1) @binding(0) var half_src: texture_3d<f32>;

@compute @workgroup_size(4, 4, 4) fn dens_step(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, DN)) { return; }
  let dt = P.prev.w;
  let p = dcentre(c);
  let h = p.y - ground(p.xz);
  if (h < -CELL) {
    textureStore(dens_dst, c, vec4f(0.0));
    return;
  }
  let v = vel_new(p);
  let hat = textureLoad(half_src, c, 0);
  var s = hat;
  let g = (p - v * dt - P.prev.xyz) / CELL - 0.5;
  if (P.origin.w > 0.5 && all(g >= vec3f(0.0)) && all(g <= vec3f(DN - 1))) {
    let back = textureSampleLevel(half_src, samp, clamp((p + v * dt - P.origin.xyz) / EXT, vec3f(0.0), vec3f(1.0)), 0.0);
    s = hat + 0.5 * (dens_old(p) - back);
    // Limited by the cells the step came from, so the correction makes no new extremes.
    let b0 = vec3i(floor(g));
    var lo = vec4f(1e9);
    var hi = vec4f(-1e9);
    for (var k = 0; k < 8; k++) {
      let o = vec3i(k & 1, (k >> 1) & 1, (k >> 2) & 1);
      let q = textureLoad(dens_src, clamp(b0 + o, vec3i(0), DN - 1), 0);
      lo = min(lo, q);
      hi = max(hi, q);
    }
    s = clamp(s, lo, hi);
  }
  let fade = exp(-dt / SMOKE_LIFE);
  s = vec4f(s.r * fade, s.g * exp(-dt / HEAT_LIFE), s.b * fade, s.a * fade);
  let r = tile_range(p);
  for (var i = r.x; i < r.y; i++) {
    let sp = splats[refs[i]];
    let w = splat_w(sp, p);
    let k = w * dt;
    if (k > 0.0) {
      var m = sp.b.w * k * lobes(sp, p);
      if (abs(P.march.w - 2.0) < 0.5) { m = 0.0; }
      s += vec4f(m, 0.0, m * sp.c.z, m * sp.c.w);
      s.g = max(s.g, sp.c.x * w);
    }
  }
  let b = body_at(p);
  if (b.w > -0.5) { s *= exp(-14.0 * dt * sstep(-0.5, 0.5, b.w)); }
  let e = f32(min(min(min(c.x, DN.x - 1 - c.x), min(c.z, DN.z - 1 - c.z)), DN.y - 1 - c.y));
  if (e < 6.0) { s *= exp(-dt * (6.0 - e) * 0.5); }
  if (h < 0.0) { s *= exp(-6.0 * dt); }
  s = clamp(s, vec4f(0.0), vec4f(6.0, 1.5, 6.0, 6.0));
  if (s.r < 1e-4) { s = vec4f(0.0, s.g, 0.0, 0.0); }
  textureStore(dens_dst, c, s);
}
