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
// The ground over the 417 x 417 grid, its vertices taken from the vertex index and the height
// texture, so a crater rewrites texels and never a mesh. The cell's colour comes from the "ground"
// texture; everything finer than a cell is added here.

struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) wp: vec3f,
  @location(1) nrm: vec3f,
  @location(2) albedo: vec3f,
}

struct FOut {
  @location(0) col: vec4f,
  @builtin(frag_depth) depth: f32,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> VOut {
  var out: VOut;
  let n = grid_n();
  out.wp = grid_pos(vi);
  out.nrm = grid_normal(vi);
  out.albedo = textureLoad(ground, vec2u(vi % n, vi / n), 0).rgb;
  out.pos = G.view_proj * vec4f(out.wp, 1.0);
  return out;
}

@vertex fn vs_shadow(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4f {
  return G.shadow_mat * vec4f(grid_pos(vi), 1.0);
}

fn hemi_light(n: vec3f) -> vec3f {
  let k = select(0.55, 0.03, port());
  return mix(vec3f(0.3, 0.23, 0.14), vec3f(0.42, 0.52, 0.7), 0.5 * n.y + 0.5) * k;
}

// Burns around the view: strength, reaching further on the lake's ice.
fn burns(xz: vec2f, tn2: f32, tn3: f32) -> f32 {
  var scorch = 0.0;
  if (dbg(1u)) { return 0.0; }
  let reach = select(1.4, 3.4, lake());
  let count = i32(E.warm_origin.w);
  for (var k = 0; k < 20; k++) {
    if (k >= count) { break; }
    let s = E.scorch[k];
    let dv = xz - s.xy;
    if (s.w <= 0.0 || length(dv) > s.z * reach) { continue; }
    let ang = atan2(dv.y, dv.x);
    let rays = 0.5 * vnoise(vec2f(4.0 * ang + s.x, s.y)) + 0.3 * vnoise(vec2f(11.0 * ang, s.x));
    let d = length(dv) / (s.z * (0.75 + 0.6 * rays)) + 0.25 * (tn3 - 0.5);
    scorch = max(scorch, s.w * (1.0 - sstep(0.45, 1.0, d)) * (0.75 + 0.25 * tn2));
  }
  return scorch;
}

fn shade(in: VOut, field: bool) -> vec3f {
  let sx = dpdx(in.wp);
  let sy = dpdy(in.wp);
  let xz = in.wp.xz;
  let wp = in.wp;

  var heap = 0.0;
  if (city()) { heap = sstep(2.08, 2.45, wp.y + 0.3 * (vnoise(1.3 * xz) - 0.5)); }
  var dry = 1.0;
  if (desert()) { dry = 0.25; }
  if (city()) { dry = mix(0.12, 1.4, heap); }
  if (port()) { dry = 0.1; }
  if (lake()) { dry = 0.3; }
  var hb = 0.0;
  var tn1 = 0.5;
  var tn2 = 0.5;
  var tn3 = 0.5;
  if (!dbg(4u)) {
    hb = (0.5 * fbm3_baked(0.28 * xz) + 0.12 * vnoise_baked(1.1 * xz) + 0.025 * vnoise_baked(4.7 * xz)) * dry;
    tn1 = fbm3_baked(0.33 * xz);
    tn2 = vnoise_baked(1.7 * xz);
    tn3 = vnoise_baked(5.3 * xz + 3.1);
  }
  let dhx = dpdx(hb);
  let dhy = dpdy(hb);

  var albedo = in.albedo;
  albedo *= (0.78 + 0.4 * tn1) * (0.9 + 0.2 * tn2) * (0.94 + 0.12 * tn3);
  var wet = sstep(0.35, -0.05, wp.y);
  if (lake()) { wet = 0.0; }
  albedo *= 1.0 - 0.35 * wet;
  let scorch = burns(xz, tn2, tn3);
  albedo = mix(albedo, vec3f(0.02, 0.017, 0.013), 0.9 * scorch);

  var n = normalize(in.nrm);
  let r1 = cross(sy, n);
  let r2 = cross(n, sx);
  let det = dot(sx, r1);
  let grad = sign(det) * (dhx * r1 + dhy * r2);
  n = normalize(abs(det) * n - 0.45 * grad);

  let l = G.sun_dir.xyz;
  let v = normalize(G.cam_pos.xyz - wp);
  let ndl = max(dot(n, l), 0.0);
  var sh = 1.0;
  if (!dbg(16u)) { sh = sun_shadow(wp, in.nrm); }
  let ao = 0.75 + 0.25 * clamp(n.y, 0.0, 1.0);
  var lights = vec3f(0.0);
  if (!dbg(2u)) { lights = point_lights(wp, n); }
  var sky = vec3f(0.5);
  if (!dbg(32u)) { sky = sky_irradiance(n); }
  var col = albedo * ((G.sun_col.xyz * ndl * sh + lights) / PI + (hemi_light(n) / PI + 0.5 * sky) * ao);
  let rough = mix(0.96, 0.32, 0.85 * wet);
  col += G.sun_col.xyz * ggx(n, v, l, rough) * sh * (0.25 + wet);
  return col;
}

fn ground_out(col: vec3f, wp: vec3f) -> vec4f { return vec4f(apply_fog_tau(col, wp, 0.0), 1.0); }

@fragment fn fs(in: VOut) -> FOut {
  var out: FOut;
  out.col = ground_out(shade(in, true), in.wp);
  out.depth = in.pos.z;
  return out;
}
@fragment fn fs_field(in: VOut) -> @location(0) vec4f { return ground_out(shade(in, true), in.wp); }
@fragment fn fs_flat(in: VOut) -> @location(0) vec4f { return ground_out(shade(in, false), in.wp); }

// The plain ground of weak devices: one noise, circular burns, one shadow lookup.
@fragment fn fs_plain(in: VOut) -> @location(0) vec4f {
  let xz = in.wp.xz;
  var albedo = in.albedo;
  if (!dbg(4u)) { albedo *= 0.8 + 0.4 * vnoise(0.33 * xz); }
  var wet = sstep(0.35, -0.05, in.wp.y);
  if (lake()) { wet = 0.0; }
  albedo *= 1.0 - 0.35 * wet;
  var scorch = 0.0;
  if (!dbg(1u)) {
    let count = i32(E.warm_origin.w);
    for (var k = 0; k < 20; k++) {
      if (k >= count) { break; }
      let s = E.scorch[k];
      if (s.w <= 0.0) { continue; }
      let d = length(xz - s.xy) / s.z;
      scorch = max(scorch, s.w * (1.0 - sstep(0.45, 1.0, d)));
    }
  }
  albedo = mix(albedo, vec3f(0.02, 0.017, 0.013), 0.9 * scorch);
  let n = normalize(in.nrm);
  let l = G.sun_dir.xyz;
  var sh = 1.0;
  if (!dbg(16u)) { sh = sun_shadow(in.wp, in.nrm); }
  let ao = 0.75 + 0.25 * clamp(n.y, 0.0, 1.0);
  var lights = vec3f(0.0);
  if (!dbg(2u)) { lights = point_lights(in.wp, n); }
  var sky = vec3f(0.5);
  if (!dbg(32u)) { sky = sky_irradiance(n); }
  let col = albedo * ((G.sun_col.xyz * max(dot(n, l), 0.0) * sh + lights) / PI + (hemi_light(n) / PI + 0.5 * sky) * ao);
  return vec4f(apply_fog_tau(col, in.wp, 0.0), 1.0);
}
