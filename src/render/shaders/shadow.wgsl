#include "cloud_shade.wgsl"
// The sun's two shadow cascades at group 1, read through a comparison sampler.
@group(1) @binding(0) var shadow_map: texture_depth_2d;
@group(1) @binding(1) var shadow_samp: sampler_comparison;
@group(1) @binding(2) var far_shadow_map: texture_depth_2d;

fn shadow_uv(p: vec3f) -> vec2f { return vec2f(p.x * 0.5 + 0.5, p.y * -0.5 + 0.5); }

fn shadow_inside(p: vec3f, w: f32) -> f32 {
  let uv = shadow_uv(p);
  let e = min(min(uv.x, uv.y), min(1.0 - uv.x, 1.0 - uv.y));
  if (p.z > 1.0) { return 0.0; }
  return sstep(0.0, w, e);
}

// A switch, not a table indexed at run time.
fn shadow_disc(i: i32) -> vec2f {
  switch (i) {
    case 0: { return vec2f(-0.326, -0.406); }
    case 1: { return vec2f(0.962, -0.195); }
    case 2: { return vec2f(0.519, 0.767); }
    case 3: { return vec2f(-0.696, 0.457); }
    case 4: { return vec2f(0.185, -0.893); }
    case 5: { return vec2f(-0.203, 0.621); }
    case 6: { return vec2f(-0.840, -0.074); }
    case 7: { return vec2f(0.896, 0.412); }
    case 8: { return vec2f(0.507, 0.064); }
    case 9: { return vec2f(-0.322, -0.933); }
    case 10: { return vec2f(0.473, -0.480); }
    default: { return vec2f(-0.792, -0.598); }
  }
}

// Either cascade's map: both share the sampler and the tap pattern.
fn shadow_pcf(map: texture_depth_2d, p: vec3f, wp: vec3f, radius: f32, taps: i32) -> f32 {
  let uv = shadow_uv(p);
  if (taps <= 1) { return textureSampleCompareLevel(map, shadow_samp, uv, p.z); }
  let step = radius * max(G.amb_col.w, 1.0) / f32(textureDimensions(map).x);
  let a = hash12(wp.xz * 37.0) * 6.2831;
  let cs = cos(a);
  let sn = sin(a);
  let n = min(taps, 12);
  var s = 0.0;
  for (var i = 0; i < n; i++) {
    let d = shadow_disc(i);
    let r = vec2f(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
    s += textureSampleCompareLevel(map, shadow_samp, uv + r * step, p.z);
  }
  return s / f32(n);
}

fn shadow_taps(wp: vec3f) -> i32 {
  if (length(wp - G.cam_pos.xyz) > 60.0) { return i32(G.quality.y + 0.5); }
  return i32(G.quality.x + 0.5);
}

fn shadow_clip(m: mat4x4f, p: vec3f) -> vec3f {
  let c = m * vec4f(p, 1.0);
  return c.xyz / c.w;
}

fn shadow_far_pos(wp: vec3f, n: vec3f) -> vec3f {
  return shadow_clip(G.shadow_far, wp + 0.15 * n + 0.3 * G.sun_dir.xyz);
}

fn sun_shadow_map(wp: vec3f, n: vec3f, taps: i32) -> f32 {
  let pn = shadow_clip(G.shadow_mat, wp + 0.06 * n) - vec3f(0.0, 0.0, 0.0008);
  let wn = shadow_inside(pn, 0.1);
  if (LITE) { return mix(1.0, shadow_pcf(shadow_map, pn, wp, 2.2, 1), wn); }
  if (wn >= 1.0) { return shadow_pcf(shadow_map, pn, wp, 2.2, taps); }
  let pf = shadow_far_pos(wp, n);
  let wf = shadow_inside(pf, 0.05);
  var s = 1.0;
  if (wf > 0.0) { s = mix(1.0, shadow_pcf(far_shadow_map, pf, wp, 1.5, taps), wf); }
  if (wn > 0.0) { s = mix(s, shadow_pcf(shadow_map, pn, wp, 2.2, taps), wn); }
  return s;
}

fn sun_shadow_taps(wp: vec3f, n: vec3f, taps: i32) -> f32 { return sun_shadow_map(wp, n, taps) * cloud_shade(wp); }
fn sun_shadow(wp: vec3f, n: vec3f) -> f32 { return sun_shadow_taps(wp, n, shadow_taps(wp)); }
fn sun_shadow_nocloud(wp: vec3f, n: vec3f) -> f32 { return sun_shadow_map(wp, n, shadow_taps(wp)); }

fn sun_shadow1_map(wp: vec3f) -> f32 {
  let pn = shadow_clip(G.shadow_mat, wp);
  if (shadow_inside(pn, 0.0001) > 0.0) {
    return textureSampleCompareLevel(shadow_map, shadow_samp, shadow_uv(pn), pn.z - 0.001);
  }
  if (LITE) { return 1.0; }
  let pf = shadow_far_pos(wp, vec3f(0.0, 1.0, 0.0));
  if (!(shadow_inside(pf, 0.0001) > 0.0)) { return 1.0; }
  return textureSampleCompareLevel(far_shadow_map, shadow_samp, shadow_uv(pf), pf.z);
}
fn sun_shadow1(wp: vec3f) -> f32 { return sun_shadow1_map(wp) * cloud_shade(wp); }
