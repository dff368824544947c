#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "lava.wgsl"
// Billows (lit, alpha-blended puffs shaped by the noise volume) and glows (additive points,
// streaks and rings): one 64-byte instance a camera-facing quad.
@group(2) @binding(0) var smoke_vol: texture_3d<f32>;
@group(2) @binding(1) var wrap_samp: sampler;
@group(2) @binding(2) var smoke_depth: texture_2d<f32>;
// The scene's depth, read as unfilterable floats: the compatibility level loads no depth texture.
@group(2) @binding(3) var scene_depth: texture_2d<f32>;

const OUTSIDE: vec4f = vec4f(0.0, 0.0, -1.0, 1.0);

struct PIn {
  @location(0) a: vec4f,  // position, size
  @location(1) b: vec4f,  // colour, alpha
  @location(2) c: vec4f,  // streak, rotation
  @location(3) d: vec4f,  // heat, emissive, seed, erosion
}

struct BillowOut {
  @builtin(position) clip: vec4f,
  @location(0) lp: vec2f,
  @location(1) @interpolate(flat, either) rot: f32,
  @location(2) @interpolate(flat, either) col: vec4f,
  @location(3) @interpolate(flat, either) d: vec4f,
  @location(4) wp: vec3f,
  @location(5) @interpolate(flat, either) size: f32,
  @location(6) @interpolate(flat, either) fog: vec4f,
  @location(7) @interpolate(flat, either) near: f32,
  @location(8) lit: vec4f,
  @location(9) inner: vec4f,
}

struct GlowOut {
  @builtin(position) clip: vec4f,
  @location(0) uv: vec2f,
  @location(1) @interpolate(flat, either) col: vec4f,
  @location(2) @interpolate(flat, either) streak: f32,
  @location(3) @interpolate(flat, either) fog: f32,
}

fn corner(vi: u32) -> vec2f {
  switch (vi % 6u) {
    case 0u: { return vec2f(-0.5, -0.5); }
    case 1u: { return vec2f(0.5, -0.5); }
    case 2u: { return vec2f(0.5, 0.5); }
    case 3u: { return vec2f(-0.5, -0.5); }
    case 4u: { return vec2f(0.5, 0.5); }
    default: { return vec2f(-0.5, 0.5); }
  }
}

fn rotate(v: vec2f, r: f32) -> vec2f {
  let c = cos(r);
  let s = sin(r);
  return vec2f(v.x * c - v.y * s, v.x * s + v.y * c);
}

fn rich() -> bool { return G.quality.z > 1.5; }
fn cheap_smoke() -> bool { return LITE || G.quality.z < 0.5; }
fn ground_at(xz: vec2f) -> f32 { return hm_at(xz).r; }
fn ground_grad(xz: vec2f, e: f32) -> vec2f {
  let gx = ground_at(xz + vec2f(e, 0.0)) - ground_at(xz - vec2f(e, 0.0));
  let gz = ground_at(xz + vec2f(0.0, e)) - ground_at(xz - vec2f(0.0, e));
  return vec2f(gx, gz) / (2.0 * e);
}
fn smoke(q: vec3f) -> vec4f { return textureSampleLevel(smoke_vol, wrap_samp, q, 0.0); }
fn smoke1(q: vec3f) -> vec4f { return textureSampleLevel(smoke_vol, wrap_samp, q, 1.0); }

fn heat_col(h: f32) -> vec3f {
  var c = mix(vec3f(0.25, 0.05, 0.01), vec3f(1.6, 0.35, 0.05), sstep(0.08, 0.35, h));
  c = mix(c, vec3f(4.0, 1.5, 0.3), sstep(0.35, 0.6, h));
  c = mix(c, vec3f(7.0, 4.6, 1.6), sstep(0.6, 0.85, h));
  return mix(c, vec3f(9.0, 8.0, 6.5), sstep(0.85, 1.0, h));
}

fn ramp_col(h: f32, ramp: f32) -> vec3f {
  let c = heat_col(h);
  if (ramp > 2.5) { return c * vec3f(1.12, 0.86, 0.58); }
  if (ramp > 1.5) {
    let w = sstep(0.3, 0.8, h);
    let grey = dot(c, vec3f(0.3, 0.5, 0.2));
    return mix(c, grey * vec3f(0.92, 1.0, 1.18), w * 0.75) * (1.0 + 0.3 * w);
  }
  if (ramp > 0.5) { return heat_col(h * 0.88) * vec3f(1.08, 0.82, 0.55); }
  return c;
}

fn blast_ramp(seed: f32) -> f32 { return floor(max(seed, 0.0) / 8.0); }

fn puff_density(lp: vec2f, n: vec2f) -> f32 {
  let rr = length(lp) + (0.5 - n.x) + (0.5 - n.y) * 0.4;
  return sstep(1.0, 0.3, rr) * (0.55 + 0.7 * n.x);
}

// The share of the line wp +- h * dir inside the live bodies' cylinders.
fn carved(wp: vec3f, dir: vec3f, h: f32) -> f32 {
  var sum = 0.0;
  let a = wp - dir * h;
  let ab = dir * (2.0 * h);
  for (var k = 0; k < 4; k++) {
    let p = E.bodies[2 * k];
    let q = E.bodies[2 * k + 1];
    if (q.w <= 0.0) { break; }
    let lo = q.z;
    let hi = p.w + p.z * 0.3;
    var len = 0.0;
    for (var s = 0; s < 2; s++) {
      let rad = p.z * select(1.35, 0.95, s == 0);
      // Horizontal circle against the segment's xz, then clipped to the height span.
      let o = a.xz - p.xy;
      let dd = ab.xz;
      let qa = dot(dd, dd);
      let qb = 2.0 * dot(o, dd);
      let qc = dot(o, o) - rad * rad;
      var t0 = 0.0;
      var t1 = 1.0;
      if (qa < 1e-8) {
        if (qc > 0.0) { continue; }
      } else {
        let disc = qb * qb - 4.0 * qa * qc;
        if (disc <= 0.0) { continue; }
        let sq = sqrt(disc);
        t0 = max(t0, (-qb - sq) / (2.0 * qa));
        t1 = min(t1, (-qb + sq) / (2.0 * qa));
      }
      if (abs(ab.y) < 1e-6) {
        if (a.y < lo || a.y > hi) { continue; }
      } else {
        let ya = (lo - a.y) / ab.y;
        let yb = (hi - a.y) / ab.y;
        t0 = max(t0, min(ya, yb));
        t1 = min(t1, max(ya, yb));
      }
      len += max(t1 - t0, 0.0) * 2.0 * h;
    }
    sum += len * 0.5;
  }
  return clamp(sum / (2.0 * h), 0.0, 1.0);
}

@vertex fn vs_billow(in: PIn, @builtin(vertex_index) vi: u32) -> BillowOut {
  var out: BillowOut;
  let size = in.a.w;
  let centre = in.a.xyz;
  let right = G.cam_right.xyz;
  let up = G.cam_up.xyz;
  var cn = rotate(corner(vi), in.c.w);
  var near_body = 0.0;
  if (rich()) {
    let sv = vec2f(dot(in.c.xyz, right), dot(in.c.xyz, up));
    let sl = length(sv);
    if (sl > 0.3) {
      let d = sv / sl;
      let e = min(1.0 + sl * 0.15 / max(size, 1.0) * sstep(0.8, 2.0, size), 1.5);
      let along = dot(cn, d);
      let across = cn - d * along;
      cn = d * along * e + across / e;
    }
    for (var k = 0; k < 4; k++) {
      let p = E.bodies[2 * k];
      let q = E.bodies[2 * k + 1];
      if (q.w <= 0.0) { break; }
      let reach = p.z * 1.6 + size * 0.5 + 0.5;
      if (length(centre.xz - p.xy) < reach && centre.y + size * 0.5 >= q.z && centre.y - size * 0.5 <= p.w + p.z) {
        near_body = 1.0;
      }
    }
  }
  let wp = centre + (right * cn.x + up * cn.y) * size;
  out.lp = corner(vi) * 2.0;
  out.rot = in.c.w;
  out.d = in.d;
  out.wp = wp;
  out.size = size;
  out.clip = G.view_proj * vec4f(wp, 1.0);
  out.near = near_body;

  let dist = length(G.cam_pos.xyz - centre);
  let haze = dist * G.cam_pos.w;
  let tau = storm_tau(centre);
  // On the volcano the lava under a puff lights it from below.
  var glow = 0.0;
  if (volcano()) {
    let lv = lava_at(centre.xz);
    if (lv.temp > 0.01) { glow = pow(lv.temp, 1.4) * 2.4 * exp(-max(centre.y - ground_at(centre.xz), 0.0) / 7.0); }
  }
  out.fog = vec4f(1.0 - exp(-haze - tau), tau / max(haze + tau, 1e-4), cloud_shade(centre), glow);

  var alpha = in.b.w;
  var fade = 1.0;
  if (cheap_smoke() || G.puffs.z > 0.5) { fade = sstep(1.5, 6.0, dist - size * 0.5); }
  if (G.puffs.y > 0.0) {
    let share = size / max(dist, 0.1) / (G.quality.w * G.res.y);
    fade *= sstep(G.puffs.y * 1.5, G.puffs.y, share);
  }
  alpha *= fade;
  out.col = vec4f(in.b.xyz, alpha);
  if (!(alpha > 0.0)) { out.clip = OUTSIDE; }

  out.lit = vec4f(0.0);
  out.inner = vec4f(0.0, 0.0, 0.0, 1.0);
  if (cheap_smoke()) {
    let towards = normalize(cross(right, up));
    let nw = normalize(right * out.lp.x + up * out.lp.y + towards * 0.35);
    out.lit = vec4f(point_lights_min(wp, nw, 5.0) * 0.3 / PI, sun_shadow1_map(wp));
    let e = max(1.4, size * 0.25);
    let g = ground_grad(wp.xz, e);
    let heat = in.d.x;
    out.inner = vec4f(ramp_col(heat * 0.7, blast_ramp(in.d.z)) * in.d.y * sstep(0.05, 0.4, heat) * 0.25,
                      1.0 / sqrt(1.0 + dot(g, g)));
  }
  return out;
}

@fragment fn fs_billow(in: BillowOut) -> @location(0) vec4f {
  let lp = in.lp;
  let r2 = dot(lp, lp);
  if (r2 >= 1.0) { discard; }
  let zf = sqrt(1.0 - r2);
  let right = G.cam_right.xyz;
  let up = G.cam_up.xyz;
  let towards = normalize(cross(right, up));
  let size = in.size;
  let heat = in.d.x;
  let emissive = in.d.y;
  let ramp = blast_ramp(in.d.z);

  // Soft against the solids drawn into the smoke's depth.
  let px = vec2i(in.clip.xy * G.puffs.x);
  let ds = textureLoad(smoke_depth, px, 0).r;
  let fw = clamp(size * 0.4, 0.3, 5.0);
  var soft = 1.0;
  if (ds > 0.0) {
    let gap = dot(G.cam_pos.xyz - in.wp, towards) * (in.clip.z / ds - 1.0);
    soft = select(sstep(0.0, fw, gap), 1.0, gap < -fw);
  }
  if (soft <= 0.0) { discard; }

  let t = time();
  let seed = fract(vec3f(0.6180, 0.3772, 0.2113) * (in.d.z * 7.13 + 1.0) * 9.7);
  let drift = vec3f(fract(t * 0.011), -fract(t * 0.023), fract(t * 0.017));
  let q0 = vec3f(lp, zf * 0.7) * 0.3 + seed + drift;
  var q = q0;
  var w = vec2f(0.0);
  if (!LITE) {
    w = smoke(q0 * 0.6 + vec3f(0.31, fract(t * 0.07), 0.53)).ba - 0.5;
    q = q0 + vec3f(w, w.x * w.y) * (0.1 + 0.22 * heat);
  }
  var n = smoke(q);
  let full = G.quality.z > 0.5;
  if (full) {
    let qd = vec3f(lp, zf) * size * 0.07 + seed.zxy + drift.yzx * 1.7;
    n.g = mix(n.g, smoke(qd + vec3f(w, 0.0) * 0.05).g, sstep(1.0, 4.0, size));
  }
  var density = puff_density(lp, n.rg);

  if (in.near > 0.5) {
    let h = max(zf * size * 0.5, 0.2);
    let cut = carved(in.wp, towards, h);
    density *= 1.0 - sstep(0.0, 0.6, cut + (n.g - 0.5) * 0.3 * cut);
  }
  let erosion = in.d.w;
  var a = sstep(erosion, erosion + 0.25, density) * in.col.w * soft;
  if (a < 0.003) { discard; }

  // The sun in the puff's own frame.
  let sun = G.sun_dir.xyz;
  let lc = vec3f(dot(sun, right), dot(sun, up), dot(sun, towards));
  let ll = rotate(lc.xy, -in.rot);
  var nl = n;
  if (full) { nl = smoke(q + vec3f(ll, lc.z) * 0.084); }
  let dens_l = puff_density(lp + ll * 0.28, vec2f(nl.r, n.g));
  let wrap = dot(vec3f(lp, zf), lc) * 0.5 + 0.5;
  var diff = clamp(wrap * 0.55 + (density - dens_l) * 1.8 + 0.12, 0.0, 1.0);
  var self_shade = mix(0.5, 1.0, exp(-dens_l * 1.2));
  let nw = normalize(right * lp.x + up * lp.y + towards * (zf + 0.35));
  var sun_w = 0.5;
  var amb_w = mix(1.2, 0.85, density) * (0.8 + 0.32 * nw.y);
  if (rich()) {
    let far = smoke1(q + vec3f(ll, lc.z) * 0.24);
    let tau = dens_l * 0.28 + puff_density(lp + ll * 0.8, far.rg) * 0.75;
    self_shade = mix(0.22, 1.0, exp(-tau * 2.6)) * mix(1.0, 1.0 - exp(-density * 3.0), 0.35);
    diff = clamp(wrap * 0.45 + (density - dens_l) * 2.2 + 0.2, 0.0, 1.0);
    sun_w = 0.78;
    amb_w = mix(1.1, 0.62, density * density) * (0.72 + 0.4 * nw.y);
  }
  let cheap = cheap_smoke();
  var shadow = 1.0;
  var lights = vec3f(0.0);
  if (cheap) {
    shadow = in.lit.w;
    lights = in.lit.xyz;
  } else {
    shadow = sun_shadow1_map(in.wp);
    lights = point_lights_min(in.wp, nw, 5.0) * 0.3 / PI;
  }
  let sh = mix(0.35, 1.0, shadow * in.fog.z);
  let colour = in.col.xyz;
  let view = normalize(in.wp - G.cam_pos.xyz);
  var lit = colour * (G.sun_col.xyz * diff * sun_w * self_shade * sh + G.amb_col.xyz * amb_w + lights);
  lit += colour * vec3f(1.0, 0.33, 0.07) * in.fog.w * clamp(0.6 - nw.y * 0.5, 0.0, 1.0);
  lit += colour * G.sun_col.xyz * pow(max(dot(-view, sun), 0.0), 6.0) * (1.0 - density) * 0.6 * sh;

  // Fire: hot cores glow from inside.
  let core = sstep(0.15, 0.85, density);
  let heat2 = clamp(heat * 1.3 - (1.0 - core) * 0.6 + (n.b - 0.5) * 0.7 - (1.0 - n.g) * 0.25, 0.0, 1.0) *
              sstep(0.0, 0.2, heat);
  let emis = emissive * sstep(0.05, 0.3, heat2);
  var inner = in.inner.xyz;
  if (!cheap) { inner = colour * ramp_col(heat * 0.7, ramp) * emissive * sstep(0.05, 0.4, heat) * 0.25; }
  var col = (lit + inner) * (1.0 - emis * 0.8);
  if (emis > 0.0) { col += ramp_col(heat2, ramp) * emis; }

  // Soft against the ground.
  let fade = min(size * 1.5, max(1.4, size * 0.25));
  var over = in.wp.y - ground_at(in.wp.xz);
  if (cheap) {
    over *= in.inner.w;
  } else if (over < fade * 8.0) {
    let g = ground_grad(in.wp.xz, max(fade, 1.3));
    over *= 1.0 / sqrt(1.0 + dot(g, g));
  }
  a *= sstep(0.0, fade, over);

  col = mix(col, mix(G.fog_col.xyz, G.storm_col.xyz, in.fog.y), in.fog.x);
  return vec4f(col * a, a);
}

@vertex fn vs_glow(in: PIn, @builtin(vertex_index) vi: u32) -> GlowOut {
  var out: GlowOut;
  let cn = corner(vi);
  let vp = (G.view * vec4f(in.a.xyz, 1.0)).xyz;
  let vv = (G.view * vec4f(in.c.xyz, 0.0)).xyz;
  let s = in.a.w;
  var p = vp;
  out.uv = cn * 2.0;
  if (in.d.x > 0.5) {
    if (in.d.x >= 1.5) {
      p = vp + vec3f(cn * s, 0.0);
    } else {
      // Flat in xz: the world offset turned into view space.
      p = vp + (G.view * vec4f(cn.x * s, 0.0, cn.y * s, 0.0)).xyz;
    }
    out.streak = 2.0 + clamp(in.d.y, 0.02, 0.9);
  } else if (length(vv) > 1e-4) {
    var head = vp;
    var tail = vp - vv;
    if (head.z > -1.0 && tail.z > -1.0) {
      out.clip = vec4f(0.0, 0.0, 1.0, 0.0);
      out.col = vec4f(0.0);
      return out;
    }
    // Clip each end to the plane z = -1 along the segment.
    if (head.z > -1.0) { head = tail + (head - tail) * ((-1.0 - tail.z) / (head.z - tail.z)); }
    if (tail.z > -1.0) { tail = head + (tail - head) * ((-1.0 - head.z) / (tail.z - head.z)); }
    let sd = head.xy / -min(head.z, -1.0) - tail.xy / -min(tail.z, -1.0);
    var d = vec2f(0.0, 1.0);
    if (length(sd) > 1e-6) { d = sd / length(sd); }
    let perp = vec2f(-d.y, d.x);
    p = mix(tail, head, cn.y + 0.5) + vec3f(perp * cn.x * s + d * sign(cn.y) * s * 0.5, 0.0);
    out.streak = 1.0;
  } else {
    p = vp + vec3f(rotate(cn, in.c.w) * s, 0.0);
    out.streak = 0.0;
  }
  let dist = length(vp);
  out.fog = exp(-dist * G.cam_pos.w - storm_tau(in.a.xyz));
  out.col = in.b;
  // The view's rotation is orthonormal: its transpose takes the point back to the world.
  let m = mat3x3f(G.view[0].xyz, G.view[1].xyz, G.view[2].xyz);
  let world = transpose(m) * (p - G.view[3].xyz);
  out.clip = G.view_proj * vec4f(world, 1.0);
  return out;
}

fn edge_low(f: f32, edge: f32) -> f32 { return max(f - edge, 0.0); }

fn glow(in: GlowOut) -> vec4f {
  let uv = in.uv;
  var g = 0.0;
  if (in.streak > 1.5) {
    let w = in.streak - 2.0;
    let r = length(uv);
    let k = (r - (1.0 - 0.6 * w)) / (0.5 * w);
    g = max(exp(-k * k) - 0.0183, 0.0) * sstep(1.0, 0.96, r) + 0.08 * sstep(0.2, 1.0 - w, r) * sstep(1.0, 0.9, r);
  } else if (in.streak > 0.5) {
    g = max(exp(-5.0 * uv.x * uv.x) - 0.0067, 0.0) * 1.0068 * sstep(1.0, 0.6, abs(uv.y));
  } else {
    let r = length(uv);
    g = max(exp(-4.5 * r * r) - 0.0111, 0.0) * 1.0112 + exp(-40.0 * r * r) * 1.5;
  }
  let c = in.col.xyz * g * in.col.w * in.fog;
  var alpha = 0.0;
  if (port()) { alpha = min(dot(c, vec3f(0.3, 0.5, 0.2)) * 0.12, 1.5); }
  return vec4f(c, alpha);
}

@fragment fn fs_glow(in: GlowOut) -> @location(0) vec4f { return glow(in); }

@fragment fn fs_glow_top(in: GlowOut) -> @location(0) vec4f {
  let z = textureLoad(scene_depth, vec2i(in.clip.xy), 0).r;
  if (in.clip.z <= z) { discard; }
  return glow(in);
}
