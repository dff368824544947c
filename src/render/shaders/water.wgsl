#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "port.wgsl"
#include "city.wgsl"
#include "ice.wgsl"
// Open water as one flat rectangle at the water's level, blended over the scene: wind waves,
// impact rings, the sky's reflection and the bed seen through the water.

struct WaterOut {
  @builtin(position) pos: vec4f,
  @location(0) wp: vec3f,
}

fn water_rect() -> vec4f {
  if (port()) { return vec4f(0.0, -206.0, 262.0, 56.5); }
  if (lake()) { return vec4f(0.0, -20.0, 230.0, 140.0); }
  return vec4f(-12.0, -64.0, 105.0, 95.0);
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> WaterOut {
  var c = vec2f(-1.0, -1.0);
  switch (vi) {
    case 1u: { c = vec2f(1.0, -1.0); }
    case 2u, 4u: { c = vec2f(1.0, 1.0); }
    case 5u: { c = vec2f(-1.0, 1.0); }
    default: {}
  }
  let r = water_rect();
  var out: WaterOut;
  out.wp = vec3f(r.x + c.x * r.z, select(0.0, ICE_WATERLINE, lake()), r.y + c.y * r.w);
  out.pos = G.view_proj * vec4f(out.wp, 1.0);
  return out;
}

// The two longer trains of the wind waves, one of them 30 degrees off the wind.
fn long_waves(p: vec2f) -> f32 {
  let d = G.drift.zw;
  let d2 = vec2f(0.87 * d.x - 0.5 * d.y, 0.5 * d.x + 0.87 * d.y);
  return 0.55 * vnoise(0.28 * (p - 3.3 * d)) + 0.28 * vnoise(0.75 * (p - 2.0 * d2));
}

fn wind_waves(p: vec2f) -> f32 {
  let d = G.drift.zw;
  return long_waves(p) + 0.14 * vnoise(2.1 * (p - 1.2 * d)) + 0.05 * vnoise(5.3 * (p - 0.77 * d));
}

fn ripples(p: vec2f) -> f32 {
  var h = 0.0;
  let t = time();
  for (var k = 0; k < 10; k++) {
    let r = E.ripples[k];
    let age = t - r.z;
    if (age < 0.0 || age > 8.0) { continue; }
    let d = length(p - r.xy);
    let env = d - 1.1 * age;
    h += sin(2.1 * d - 4.5 * age) * exp(-0.35 * env * env) * exp(-0.35 * age) * r.w / (1.0 + 0.2 * d);
  }
  return h;
}

fn water_fog(col: vec3f, wp: vec3f) -> vec3f {
  let c = mix(col, G.fog_col.xyz, 0.6 * (1.0 - exp(-length(wp - G.cam_pos.xyz) * G.cam_pos.w)));
  return mix(c, G.fog_col.xyz, edge_fog(wp));
}

// The frozen lake: the water seen in the ice's holes, the broken side of the ice at their edges.
fn lake_water(wp: vec3f) -> vec4f {
  let p = wp.xz;
  let t = time();
  let cam = G.cam_pos.xyz;
  let top = wp + (cam - wp) * (-wp.y / max(cam.y - wp.y, 0.1));
  if (ice_hole(top.xz) < 0.0) { discard; }
  let sun = G.sun_dir.xyz;
  let lit = G.sun_col.xyz * max(sun.y, 0.0) * 0.33 + G.amb_col.xyz;
  if (ice_hole(p) < 0.0) {
    let th = ice_thick(top.xz).x;
    let side = mix(vec3f(0.42, 0.55, 0.62), vec3f(0.16, 0.26, 0.32), vnoise(6.0 * p)) * lit * (1.0 + th);
    return vec4f(apply_fog(side, wp), 1.0);
  }
  let e = 0.12;
  let w = vec2f(vnoise(0.9 * (p + vec2f(e, 0.0)) + 0.3 * t) - vnoise(0.9 * (p - vec2f(e, 0.0)) + 0.3 * t),
                vnoise(0.9 * (p + vec2f(0.0, e)) - 0.25 * t) - vnoise(0.9 * (p - vec2f(0.0, e)) - 0.25 * t)) / (2.0 * e);
  let gr = vec2f(ripples(p + vec2f(e, 0.0)) - ripples(p - vec2f(e, 0.0)),
                 ripples(p + vec2f(0.0, e)) - ripples(p - vec2f(0.0, e))) / (2.0 * e);
  let n = normalize(vec3f(-(0.03 * w.x + 0.4 * gr.x), 1.0, -(0.03 * w.y + 0.4 * gr.y)));
  let v = normalize(cam - wp);
  let fres = 0.03 + 0.97 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  let r = reflect(-v, n);
  let rs = max(dot(r, sun), 0.0);
  let refl = sky_color(r, sun, 0.25 * G.sun_col.xyz) + G.sun_col.xyz * (8.0 * pow(rs, 400.0) + 0.4 * pow(rs, 70.0));
  let deep = vec3f(0.006, 0.016, 0.022) * (2.0 * lit + 0.5);
  var col = mix(deep, refl, fres);
  // Slush and crumbs of ice afloat.
  let c = pit_at(p);
  let drift = 0.004 * G.drift.xy;
  let crumbs = sstep(0.62, 0.75, 0.7 * vnoise(2.6 * (p - drift)) + 0.3 * vnoise(7.0 * (p - drift)));
  let slush = sstep(0.72, 0.55, c) * sstep(0.35, 0.7, vnoise(1.7 * p + 4.0));
  let white = max(crumbs * (0.35 + 0.65 * sstep(0.95, 0.7, c)), slush);
  col = mix(col, 1.4 * lit * vec3f(0.62, 0.7, 0.76), 0.8 * white);
  return vec4f(apply_fog(col, wp), mix(0.9, 1.0, white));
}

// The light on open water: the eye's direction, the sun's shadow, the light reaching the bed, and
// what the water of this depth absorbs and scatters of it.
struct WaterLight {
  v: vec3f,
  sh: f32,
  lit: vec3f,
  absorb: vec3f,
  scatter: vec3f,
}

fn water_light(wp: vec3f, depth: f32) -> WaterLight {
  let sun = G.sun_dir.xyz;
  var l: WaterLight;
  l.v = normalize(G.cam_pos.xyz - wp);
  l.sh = sun_shadow(wp, vec3f(0.0, 1.0, 0.0));
  l.lit = G.sun_col.xyz * max(sun.y, 0.0) * 0.33 * (0.4 + 0.6 * l.sh) + G.amb_col.xyz;
  l.absorb = exp(-depth * vec3f(0.95, 0.42, 0.34));
  l.scatter = 2.6 * l.lit * vec3f(0.016, 0.05, 0.042);
  return l;
}

// The sky and the sun's glint mirrored in a surface of normal n, Fresnel's share of it in w.
fn water_reflection(n: vec3f, l: WaterLight) -> vec4f {
  let sun = G.sun_dir.xyz;
  let fres = 0.05 + 0.95 * pow(1.0 - max(dot(n, l.v), 0.0), 5.0);
  let r = reflect(-l.v, n);
  let rs = max(dot(r, sun), 0.0);
  let refl = sky_color(r, sun, 0.25 * G.sun_col.xyz) + G.sun_col.xyz * (9.0 * pow(rs, 350.0) + 0.5 * pow(rs, 60.0)) * l.sh;
  return vec4f(refl, fres);
}

// The shore fades out with the depth; the fog lies over it all.
fn water_out(col: vec3f, fres: f32, depth: f32, wp: vec3f) -> vec4f {
  let alpha = clamp(0.96 * sstep(0.0, 0.16, depth) + 0.1 * fres, 0.0, 1.0);
  return vec4f(water_fog(col, wp), alpha);
}

// Weak GPUs: the two longer trains by forward differences, the sky, the sun and the bed; no
// rings, foam or caps.
fn water_lite(wp: vec3f, depth: f32, sigma: f32) -> vec4f {
  let p = wp.xz;
  let l = water_light(wp, depth);
  let e = 0.25;
  let w = long_waves(p);
  let g = vec2f(long_waves(p + vec2f(e, 0.0)) - w, long_waves(p + vec2f(0.0, e)) - w) / e * sigma / 0.3;
  let n = normalize(vec3f(-g.x, 1.0, -g.y));
  let refl = water_reflection(n, l);
  var col = mix(1.05 * vec3f(0.11, 0.095, 0.06) * l.lit * l.absorb + l.scatter * (1.0 - l.absorb), refl.xyz, refl.w);
  if (port()) { col += 1.5 * flood_light(wp, n, l.v, 0.12).spec; }
  return water_out(col, refl.w, depth, wp);
}

@fragment fn fs(in: WaterOut) -> @location(0) vec4f {
  if (lake()) { return lake_water(in.wp); }
  let p = in.wp.xz;
  let t = time();
  let hm = hm_at(p);
  if (hm.r > 0.25) { discard; }
  let depth = max(-hm.r, 0.0);
  let air = air_at(p);
  let sigma = sqrt(0.003 + 0.00512 * length(air.xy));
  if (LITE) { return water_lite(in.wp, depth, sigma); }
  let l = water_light(in.wp, depth);
  let e = 0.12;
  let gw = vec2f(wind_waves(p + vec2f(e, 0.0)) - wind_waves(p - vec2f(e, 0.0)),
                 wind_waves(p + vec2f(0.0, e)) - wind_waves(p - vec2f(0.0, e))) / (2.0 * e);
  let gr = vec2f(ripples(p + vec2f(e, 0.0)) - ripples(p - vec2f(e, 0.0)),
                 ripples(p + vec2f(0.0, e)) - ripples(p - vec2f(0.0, e))) / (2.0 * e);
  let g = gw * sigma / 0.47 + 0.35 * gr;
  let n = normalize(vec3f(-g.x, 1.0, -g.y));
  let refl = water_reflection(n, l);
  let refr = p + 0.6 * min(depth, 2.0) * n.xz;
  let bed = vec3f(0.11, 0.095, 0.06) * (0.7 + 0.5 * vnoise(0.6 * refr) + 0.25 * vnoise(2.2 * refr));
  var col = mix(bed * l.lit * l.absorb + l.scatter * (1.0 - l.absorb), refl.xyz, refl.w);
  if (port()) { col += 1.5 * flood_light(in.wp, n, l.v, 0.12).spec; }
  let foam_n = vnoise(2.4 * p + vec2f(0.25 * t, -0.18 * t)) * vnoise(0.8 * p - 0.1 * t);
  let foam = sstep(0.32, 0.0, depth) * sstep(0.15, 0.55, foam_n + 0.2 * (1.0 - 3.0 * depth));
  col = mix(col, 1.2 * l.lit * vec3f(0.62, 0.6, 0.55), 0.35 * foam);
  let fd = 0.03 * G.drift.xy;
  let fnz = 0.6 * vnoise(0.6 * (p - fd)) + 0.4 * vnoise(2.3 * (p - fd));
  let cover = clamp(1.6 * air.z, 0.0, 0.95);
  let caps = sstep(1.0 - cover, 1.06 - cover, fnz) * sstep(0.0, 0.002, air.z);
  col = mix(col, 1.35 * l.lit * vec3f(0.85, 0.86, 0.84), 0.85 * caps);
  return water_out(col, refl.w, depth, in.wp);
}
