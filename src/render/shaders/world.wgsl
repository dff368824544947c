// The world's data at group 0 beside the globals block.
struct Events {
  push: array<vec4f, 12>,     // feet, then blast fronts: x, z, radius or time, strength or power
  scorch: array<vec4f, 20>,   // burns: x, z, radius, strength
  ripples: array<vec4f, 10>,  // water rings: x, z, start time, strength
  warm_origin: vec4f,         // warm-mark grid corner xz, cell width; w burns in view
  bodies: array<vec4f, 8>,    // two vec4 per mech body
  gouge_origin: vec4f,        // furrow grid corner xz, cell width, pieces
}

@group(0) @binding(1) var<uniform> E: Events;
@group(0) @binding(2) var fields: texture_2d<f32>;
@group(0) @binding(3) var lin_samp: sampler;
@group(0) @binding(4) var height: texture_2d<f32>;
@group(0) @binding(5) var ground: texture_2d<f32>;
@group(0) @binding(6) var trample: texture_2d<f32>;
@group(0) @binding(7) var blades: texture_2d<f32>;
@group(0) @binding(8) var rep_samp: sampler;
@group(0) @binding(9) var air_tex: texture_2d<f32>;
@group(0) @binding(10) var sand_tex: texture_2d<f32>;
@group(0) @binding(11) var wall_table: texture_2d<u32>;
@group(0) @binding(12) var wall_atlas: texture_2d<f32>;
@group(0) @binding(13) var pits: texture_2d<f32>;
@group(0) @binding(14) var lookups: texture_2d<f32>;
@group(0) @binding(15) var lattice: texture_2d<f32>;

// Folded to a constant when the module is built for one map.
fn on_map(id: f32) -> bool {
  if (MAP_ONLY >= 0.0) { return abs(MAP_ONLY - id) < 0.5; }
  return abs(G.sand.w - id) < 0.5;
}

const WARM_ROW: i32 = 96;
const GOUGE_ROW: i32 = 102;
const GOUGE_GRID: f32 = 24.0;
const GOUGE_DRAWN: i32 = 96;
const GOUGE_LIFE: f32 = 120.0;
const NOISE_N: f32 = 4096.0;
const SOUND: f32 = 343.0;
const STORM_HEAD: f32 = 45.0;
const STORM_PUFF: f32 = 1.8;
const MAP_HALF: f32 = 260.0;
const ASH_FLAT: f32 = 0.55;
const ASH_K: f32 = 0.075;
const ASH_COL: vec3f = vec3f(0.085, 0.07, 0.066);

fn desert() -> bool { return on_map(1.0); }
fn city() -> bool { return on_map(2.0); }
fn port() -> bool { return on_map(3.0); }
fn lake() -> bool { return on_map(4.0); }
fn farm() -> bool { return on_map(5.0); }
fn volcano() -> bool { return on_map(6.0); }
fn canyon() -> bool { return on_map(7.0); }
fn stage() -> bool { return G.meadow.w > 0.5; }

// One filtered fetch of the baked lattice in place of four hashes; shading detail only.
fn vnoise_baked(p: vec2f) -> f32 {
  let i = floor(p);
  let f = p - i;
  let u = f * f * (3.0 - 2.0 * f);
  return textureSampleLevel(lattice, rep_samp, (i + u + 0.5) / NOISE_N, 0.0).r;
}

fn vnoise_d_baked(p: vec2f) -> vec3f {
  let i = floor(p);
  let f = p - i;
  let u = f * f * (3.0 - 2.0 * f);
  let du = 6.0 * f * (1.0 - f);
  let g = textureGather(0, lattice, rep_samp, (i + 1.0) / NOISE_N);
  let a = g.w;
  let b = g.z;
  let c = g.x;
  let d = g.y;
  let k = a - b - c + d;
  return vec3f(a + (b - a) * u.x + (c - a) * u.y + k * u.x * u.y, du.x * (b - a + k * u.y), du.y * (c - a + k * u.x));
}

fn fbm3_baked(p0: vec2f) -> f32 {
  var p = p0;
  var sum = 0.0;
  var amp = 0.5;
  for (var o = 0; o < 3; o++) {
    sum += amp * vnoise_baked(p);
    p = 2.03 * p + vec2f(1.7, 9.2);
    amp *= 0.5;
  }
  return sum / 0.875;
}

fn hm_uv(xz: vec2f) -> vec2f { return xz * G.wind.z + G.wind.w; }
fn hm_at(xz: vec2f) -> vec4f { return textureSampleLevel(fields, lin_samp, hm_uv(xz), 0.0); }

fn sand_at(xz: vec2f) -> f32 {
  let uv = (xz - G.sand.xy) * G.sand.z;
  if (any(uv < vec2f(0.002)) || any(uv > vec2f(0.998))) { return 0.0; }
  return textureSampleLevel(sand_tex, lin_samp, uv, 0.0).r;
}

// The sand height at xz and its differences over a step e along x and z: one-sided on the light
// ground, central otherwise.
fn sand_diffs(xz: vec2f, e: f32, one_sided: bool) -> vec3f {
  let s0 = sand_at(xz);
  if (one_sided) {
    return vec3f(s0, 2.0 * (sand_at(xz + vec2f(e, 0.0)) - s0), 2.0 * (sand_at(xz + vec2f(0.0, e)) - s0));
  }
  return vec3f(s0, sand_at(xz + vec2f(e, 0.0)) - sand_at(xz - vec2f(e, 0.0)),
               sand_at(xz + vec2f(0.0, e)) - sand_at(xz - vec2f(0.0, e)));
}

fn trample_uv(xz: vec2f) -> vec2f {
  let n = f32(textureDimensions(height).x);
  let world = (1.0 / G.wind.z) * (n - 1.0) / n;
  return (xz + world * 0.5) / world;
}
fn trample_at(xz: vec2f) -> f32 { return textureSampleLevel(trample, lin_samp, trample_uv(xz), 0.0).r; }

fn point_lights_min(wp: vec3f, n: vec3f, min_d: f32) -> vec3f {
  var e = vec3f(0.0);
  for (var k = 0; k < 6; k++) {
    let col = G.lights[2 * k + 1].xyz;
    if (all(col == vec3f(0.0))) { break; }
    let d = G.lights[2 * k].xyz - wp;
    let dist = length(d);
    let q = dist / 90.0;
    let cut = clamp(1.0 - q * q * q * q, 0.0, 1.0);
    let dd = max(dist, min_d);
    e += col * cut * cut / (dd * dd) * max(dot(n, d / max(dist, 1e-3)), 0.0);
  }
  return e;
}
fn point_lights(wp: vec3f, n: vec3f) -> vec3f { return point_lights_min(wp, n, 0.1); }

// Zenith, horizon and ground colours of the map's sky; the sky light integrates the same.
fn sky_color(d: vec3f, sun_dir: vec3f, sun_col: vec3f) -> vec3f {
  var zen = vec3f(0.11, 0.2, 0.42);
  var hor = vec3f(0.78, 0.62, 0.46);
  var gnd = vec3f(0.16, 0.13, 0.09);
  if (desert()) { zen = vec3f(0.2, 0.32, 0.55); hor = vec3f(0.86, 0.74, 0.58); gnd = vec3f(0.42, 0.34, 0.24); }
  if (city()) { zen = vec3f(0.14, 0.24, 0.44); hor = vec3f(0.74, 0.72, 0.7); gnd = vec3f(0.24, 0.23, 0.21); }
  if (port()) { zen = vec3f(0.012, 0.018, 0.04); hor = vec3f(0.06, 0.055, 0.055); gnd = vec3f(0.025, 0.025, 0.028); }
  if (lake()) { zen = vec3f(0.2, 0.3, 0.46); hor = vec3f(0.74, 0.78, 0.84); gnd = vec3f(0.5, 0.53, 0.58); }
  if (farm()) { zen = vec3f(0.3, 0.32, 0.36); hor = vec3f(0.56, 0.58, 0.62); gnd = vec3f(0.14, 0.15, 0.13); }
  if (canyon()) { zen = vec3f(0.13, 0.25, 0.52); hor = vec3f(0.84, 0.68, 0.5); gnd = vec3f(0.3, 0.19, 0.11); }
  if (volcano()) { zen = vec3f(0.09, 0.08, 0.17); hor = vec3f(0.78, 0.36, 0.17); gnd = vec3f(0.07, 0.05, 0.045); }
  var c: vec3f;
  if (d.y > 0.0) {
    c = mix(hor, zen, pow(sstep(0.0, 0.7, d.y), 0.7));
  } else {
    c = mix(hor, gnd, sstep(0.0, -0.2, d.y));
  }
  let s = max(dot(d, sun_dir), 0.0);
  let s2 = s * s;
  let s4 = s2 * s2;
  let s12 = s4 * s4 * s4;
  return c + sun_col * (0.25 * s12 + 0.8 * pow(s, 90.0));
}

fn sky_irradiance(n: vec3f) -> vec3f {
  return G.sh[0].xyz + G.sh[1].xyz * n.y + G.sh[2].xyz * n.z + G.sh[3].xyz * n.x + G.sh[4].xyz * n.x * n.y +
         G.sh[5].xyz * n.y * n.z + G.sh[6].xyz * (3.0 * n.z * n.z - 1.0) + G.sh[7].xyz * n.x * n.z +
         G.sh[8].xyz * (n.x * n.x - n.y * n.y);
}

fn edge_fog(wp: vec3f) -> f32 { return sstep(MAP_HALF - 24.0, MAP_HALF - 1.0, max(abs(wp.x), abs(wp.z))); }

fn apply_fog_tau(col: vec3f, wp: vec3f, tau: f32) -> vec3f {
  let d = length(wp - G.cam_pos.xyz) * G.cam_pos.w;
  let haze = d * d;
  let c = mix(G.fog_col.xyz, G.storm_col.xyz, tau / max(haze + tau, 1e-4));
  var o = mix(mix(col, c, 1.0 - exp(-haze - tau)), G.fog_col.xyz, edge_fog(wp));
  if (volcano()) {
    o = mix(o, ASH_COL * (0.7 + 0.5 * G.sun_col.xyz / max(G.sun_col.x, 1e-3)), 1.0 - exp(-ash_tau(wp)));
  }
  return o;
}

fn fog_amount_tau(wp: vec3f, tau: f32) -> f32 {
  let d = length(wp - G.cam_pos.xyz) * G.cam_pos.w;
  return 1.0 - exp(-d * d - tau) * (1.0 - edge_fog(wp));
}

fn ggx(n: vec3f, v: vec3f, l: vec3f, rough: f32) -> f32 {
  let h = normalize(v + l);
  let a = rough * rough;
  let a2 = a * a;
  let nh = max(dot(n, h), 0.0);
  let nl = max(dot(n, l), 0.0);
  let nv = max(dot(n, v), 1e-3);
  let q = nh * nh * (a2 - 1.0) + 1.0;
  let dd = a2 / (PI * q * q);
  let k = a * 0.5;
  let vis = 0.25 / ((nv * (1.0 - k) + k) * (nl * (1.0 - k) + k));
  let fr = 0.04 + 0.96 * pow(1.0 - max(dot(v, h), 0.0), 5.0);
  return dd * vis * fr * nl;
}

// The air near the ground through a cubic B-spline: four bilinear taps.
fn air_at(xz: vec2f) -> vec4f {
  let uv = (xz - G.air.xy) * G.air.z;
  let mean = vec4f(G.wind.xy * G.air.w, 0.0, 0.0);
  let edge = min(min(uv.x, uv.y), min(1.0 - uv.x, 1.0 - uv.y));
  if (edge <= 0.0) { return mean; }
  let size = vec2f(textureDimensions(air_tex));
  let p = uv * size - 0.5;
  let i = floor(p);
  let f = p - i;
  let f2 = f * f;
  let f3 = f2 * f;
  let w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  let w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  let w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  let w3 = f3 / 6.0;
  let g0 = w0 + w1;
  let g1 = w2 + w3;
  let c0 = (i - 0.5 + w1 / g0) / size;
  let c1 = (i + 1.5 + w3 / g1) / size;
  let s = textureSampleLevel(air_tex, lin_samp, vec2f(c0.x, c0.y), 0.0) * g0.x * g0.y +
          textureSampleLevel(air_tex, lin_samp, vec2f(c1.x, c0.y), 0.0) * g1.x * g0.y +
          textureSampleLevel(air_tex, lin_samp, vec2f(c0.x, c1.y), 0.0) * g0.x * g1.y +
          textureSampleLevel(air_tex, lin_samp, vec2f(c1.x, c1.y), 0.0) * g1.x * g1.y;
  return mix(mean, s, sstep(0.0, 0.05, edge));
}

// The same air through one bilinear tap.
fn air_at_lin(xz: vec2f) -> vec4f {
  let uv = (xz - G.air.xy) * G.air.z;
  let mean = vec4f(G.wind.xy * G.air.w, 0.0, 0.0);
  let edge = min(min(uv.x, uv.y), min(1.0 - uv.x, 1.0 - uv.y));
  if (edge <= 0.0) { return mean; }
  return mix(mean, textureSampleLevel(air_tex, lin_samp, uv, 0.0), sstep(0.0, 0.05, edge));
}

// How gusty the air is at xz, 0..1.
fn gust_at(xz: vec2f) -> f32 { return air_at(xz).a; }

// The sandstorm and the blizzard: a band along the storm's wind with ramps of G.storm2.z metres at
// its edges and a denser head of STORM_HEAD metres behind its front.
fn storm_on() -> bool { return G.storm2.x > 0.0; }

fn ramp_int(x: f32, r: f32) -> f32 {
  let c = clamp(x, 0.0, r);
  return c * c / (2.0 * r) + max(x - r, 0.0);
}

fn storm_int(u: f32) -> f32 {
  let f = G.storm.z;
  let b = G.storm.w;
  let r = G.storm2.z;
  return ramp_int(b - u, r) - ramp_int(f - u, r) + STORM_PUFF * (ramp_int(f - STORM_HEAD - u, r) - ramp_int(f - u, r));
}

fn storm_at(xz: vec2f) -> f32 {
  if (!storm_on()) { return 0.0; }
  let u = dot(xz, G.storm.xy);
  let r = G.storm2.z;
  return clamp((G.storm.z - u) / r, 0.0, 1.0) - clamp((G.storm.w - u) / r, 0.0, 1.0);
}

// Optical depth of the storm between the eye and wp; the subject keeps a clear pocket round it.
fn storm_tau(wp: vec3f) -> f32 {
  if (!storm_on()) { return 0.0; }
  let wind = G.storm.xy;
  let t = time();
  let f = G.storm.z;
  let b = G.storm.w;
  let r = G.storm2.z;
  let across = dot(wp.xz, vec2f(-wind.y, wind.x));
  let wob = 30.0 * (vnoise(vec2f(0.013 * across, 0.05 * t)) - 0.5) + 9.0 * (vnoise(vec2f(0.05 * across + 7.0, 0.11 * t)) - 0.5);
  let u0 = dot(G.cam_pos.xz, wind) - wob;
  let u1 = dot(wp.xz, wind) - wob;
  let dist = length(wp - G.cam_pos.xyz);
  var l: f32;
  if (abs(u1 - u0) < 0.5) {
    let u = 0.5 * (u0 + u1);
    let head = clamp((f - u) / r, 0.0, 1.0);
    l = (head - clamp((b - u) / r, 0.0, 1.0) + STORM_PUFF * (head - clamp((f - STORM_HEAD - u) / r, 0.0, 1.0))) * dist;
  } else {
    l = abs(storm_int(u1) - storm_int(u0)) / abs(u1 - u0) * dist;
  }
  let clear = 0.65 * length(G.subject.xyz - G.cam_pos.xyz);
  l = l * max(dist - clear, 0.0) / max(dist, 1e-3);
  let sheet = vnoise((wp.xz - 11.0 * t * wind) * 0.018 + vec2f(0.01 * across, 0.0));
  return (G.storm2.x * l + G.storm2.y * l * l) * (0.7 + 0.6 * sheet);
}

fn apply_fog(col: vec3f, wp: vec3f) -> vec3f { return apply_fog_tau(col, wp, storm_tau(wp)); }
fn fog_amount(wp: vec3f) -> f32 { return fog_amount_tau(wp, storm_tau(wp)); }

// The desert's quicksand flats: how far in (1 inside), and the slope of its slow swell.
fn quick_at(xz: vec2f) -> vec3f {
  var best = vec3f(0.0);
  for (var k = 0; k < 4; k++) {
    let qf = G.quick[k];
    if (qf.z <= 0.0) { continue; }
    let d = xz - qf.xy;
    let l = length(d);
    if (l >= 1.19 * qf.z) { continue; }
    var q = 1.0;
    if (l > 0.567 * qf.z) {
      let a = atan2(d.y, d.x);
      let re = qf.z * (1.0 + 0.12 * sin(3.0 * a + qf.w) + 0.07 * sin(5.0 * a + 2.3 * qf.w));
      q = sstep(re, 0.7 * re, l);
    }
    if (q > best.x) {
      let phase = 1.9 * l - 0.35 * time() + qf.w;
      let g = 1.9 * 0.03 * q * cos(phase);
      best = vec3f(q, d / max(l, 1e-3) * g);
    }
  }
  return best;
}

// Texel t of a lookups table starting at row r0.
fn lookup(r0: i32, t: i32) -> vec4f { return textureLoad(lookups, vec2i(t % 96, r0 + t / 96), 0); }

// How much warmer the port's thermal camera sees a point.
fn warm_at(wp: vec3f) -> f32 {
  if (dbg(16384u) || E.warm_origin.z <= 0.0) { return 0.0; }
  let g = (wp.xz - E.warm_origin.xy) / E.warm_origin.z;
  if (any(g < vec2f(0.0)) || any(g >= vec2f(16.0))) { return 0.0; }
  let c = 16 * i32(floor(g.y)) + i32(floor(g.x));
  var best = 0.0;
  for (var h = 0; h < 2; h++) {
    let slots = lookup(WARM_ROW, 64 + 2 * c + h);
    for (var k = 0; k < 4; k++) {
      let s = i32(slots[k]);
      if (s == 0) { return best; }
      let m = lookup(WARM_ROW, s - 1);
      let r = floor(m.w) / 50.0;
      let dv = wp - m.xyz;
      let q = max(1.0 - dot(dv, dv) / (r * r), 0.0);
      best = max(best, fract(m.w) * q * q);
    }
  }
  return best;
}

struct Gouge {
  torn: f32,
  lip: f32,
  clod: f32,
  slope: vec2f,
  hard: f32,
  across: f32,
  along: f32,
}

// The furrows the skids tore near a point, from the pieces listed over its cell.
fn gouge_at(xz: vec2f) -> Gouge {
  var out = Gouge(0.0, 0.0, 0.0, vec2f(0.0), 0.0, 0.0, 0.0);
  if (E.gouge_origin.w < 0.5 || E.gouge_origin.z <= 0.0) { return out; }
  let g = (xz - E.gouge_origin.xy) / E.gouge_origin.z;
  if (any(g < vec2f(0.0)) || any(g >= vec2f(GOUGE_GRID))) { return out; }
  let c = i32(GOUGE_GRID) * i32(floor(g.y)) + i32(floor(g.x));
  let tatter = 0.3 * (vnoise_baked(3.3 * xz) - 0.5) + 0.16 * (vnoise_baked(8.1 * xz + 4.0) - 0.5);
  let now = time();
  for (var h = 0; h < 2; h++) {
    let slots = lookup(GOUGE_ROW, 2 * GOUGE_DRAWN + 2 * c + h);
    for (var k = 0; k < 4; k++) {
      let p = i32(slots[k]);
      if (p == 0) { return out; }
      let ab = lookup(GOUGE_ROW, 2 * (p - 1));
      let m = lookup(GOUGE_ROW, 2 * (p - 1) + 1);
      let kind = floor(m.w);
      let dep = m.w - kind;
      let a = ab.xy;
      let d = ab.zw - a;
      let l = length(d);
      var dir = vec2f(1.0, 0.0);
      if (l > 1e-3) { dir = d / max(l, 1e-4); }
      let u = clamp(dot(xz - a, dir), 0.0, l);
      let q = (xz - a) - dir * u;
      let along = dot(xz, dir);
      let seed = fract(dot(a, vec2f(0.37, 0.71)));
      let wav = 0.82 + 0.3 * vnoise_baked(vec2f(along * 2.9, 61.0 * seed)) + 0.16 * vnoise_baked(vec2f(along * 7.3, 23.0 * seed));
      var share = 0.0;
      if (l > 1e-3) { share = u / l; }
      let hw = mix(m.x, m.y, share) * wav;
      let r = length(q) / hw + tatter;
      if (r > 2.6) { continue; }
      let fade = 1.0 - sstep(0.66 * GOUGE_LIFE, GOUGE_LIFE, now - m.z);
      let nq = q / max(length(q), 1e-4);
      if (kind > 2.5) {
        let dome = 1.0 - sstep(0.55, 1.05, r);
        out.lip = max(out.lip, dome * fade);
        out.clod = max(out.clod, sstep(0.66, 0.74, vnoise_baked(2.4 * xz + 40.0 * seed)) * (1.0 - sstep(1.5, 2.2, r)) * (1.0 - dome) * fade);
        out.slope -= nq * 2.0 * min(r, 1.0) * dep / hw * fade;
        continue;
      }
      let torn = (1.0 - sstep(0.72, 1.0, r)) * fade;
      let lip = sstep(0.78, 1.06, r) * (1.0 - sstep(1.18, 1.75, r)) * fade;
      var dh: f32;
      if (r < 1.0) {
        dh = 2.0 * r * dep;
      } else if (r < 1.15) {
        dh = dep * 0.5 / 0.15;
      } else {
        dh = -dep * 0.5 / 0.6 * (1.0 - sstep(1.7, 1.85, r));
      }
      let hard = select(0.0, 1.0, kind > 0.5);
      out.slope += nq * (dh / hw) * fade * (1.0 - 0.85 * hard);
      if (torn > out.torn) {
        out.across = dot(q, vec2f(-dir.y, dir.x)) / hw;
        out.along = along;
      }
      out.torn = max(out.torn, torn);
      out.lip = max(out.lip, lip);
      out.hard = max(out.hard, hard * max(torn, lip));
      out.clod = max(out.clod, (1.0 - hard) * sstep(0.68, 0.76, vnoise_baked(2.6 * xz + 40.0 * seed)) * sstep(1.05, 1.3, r) *
                                 (1.0 - sstep(1.8, 2.6, r)) * fade);
    }
  }
  return out;
}

// The ground's colour in and beside a furrow: torn earth, scraped asphalt, turned-up lips.
fn gouge_ground(albedo: vec3f, g: Gouge, xz: vec2f) -> vec3f {
  if (g.torn + g.lip + g.clod <= 0.0) { return albedo; }
  let lump = 0.6 * vnoise_baked(4.3 * xz + 11.0) + 0.4 * vnoise_baked(11.0 * xz + 5.0);
  let streak = 0.8 + 0.4 * sstep(0.3, 0.75, vnoise_baked(vec2f(2.6 * g.across, 0.45 * g.along)));
  let earth = mix(vec3f(0.055, 0.038, 0.024), vec3f(0.13, 0.092, 0.058), sstep(0.45, 0.75, lump)) * streak;
  let floor_col = mix(0.4 * albedo, earth, 0.85);
  let heap = mix(0.7 * albedo, vec3f(0.19, 0.135, 0.085), 0.7) * (0.8 + 0.4 * lump);
  let scratch = sstep(0.62, 0.9, vnoise_baked(vec2f(7.0 * g.across, 0.35 * g.along)));
  let scrape = mix(0.62 * albedo, vec3f(0.26, 0.25, 0.235), 0.55 * scratch);
  let lip_col = mix(heap, 0.8 * albedo, g.hard);
  let inside = mix(floor_col, scrape, g.hard);
  return mix(mix(mix(albedo, 0.75 * heap, g.clod), lip_col, 0.85 * g.lip), inside, g.torn);
}

// Grass flicking away from passing blast fronts: outward lean (xy) and how flat (z).
fn blast_fronts(xz: vec2f) -> vec3f {
  let t = time() - 1.0 / 60.0;
  var res = vec3f(0.0);
  for (var k = 8; k < 12; k++) {
    let e = E.push[k];
    if (e.w <= 0.0) { break; }
    let age = t - e.z;
    if (age <= 0.0 || age > 1.2) { continue; }
    let d = xz - e.xy;
    let r = length(d) + 1e-3;
    let tau = age - r / SOUND;
    if (tau <= -0.005) { continue; }
    let s = pow(e.w, 1.0 / 3.0);
    let drive = 2.4 * s * pow(10.0 * s / max(r, 2.0), 2.2);
    let a = drive / (drive + 0.5);
    let rise = sstep(-0.005, 0.035, tau);
    let tp = max(tau, 0.0);
    let ring = exp(-tp / 0.22) * cos(11.0 * tp);
    res = vec3f(res.xy + d / r * a * 1.4 * rise * ring, max(res.z, a * rise * exp(-tp / 0.15)));
  }
  return res;
}

// Grass laid by blasts: how much (x) and the direction it lies (yz), down the mark's slope.
fn laid_at(xz: vec2f) -> vec3f {
  let v = textureSampleLevel(trample, lin_samp, trample_uv(xz), 0.0).g;
  if (v < 0.2) { return vec3f(0.0); }
  let e = 0.75;
  let gx = textureSampleLevel(trample, lin_samp, trample_uv(xz + vec2f(e, 0.0)), 0.0).g -
           textureSampleLevel(trample, lin_samp, trample_uv(xz - vec2f(e, 0.0)), 0.0).g;
  let gz = textureSampleLevel(trample, lin_samp, trample_uv(xz + vec2f(0.0, e)), 0.0).g -
           textureSampleLevel(trample, lin_samp, trample_uv(xz - vec2f(0.0, e)), 0.0).g;
  let g = vec2f(gx, gz) / (2.0 * e);
  return vec3f(clamp((v - 0.2) / 0.62, 0.0, 1.0), -g / (length(g) + 0.006));
}

// The volcano's ash clouds between the eye and wp: flattened spheres whose density falls off as
// 1 - r^2, integrated along the chord, billowing.
fn ash_tau(wp: vec3f) -> f32 {
  let e = G.cam_pos.xyz;
  var tau = 0.0;
  for (var k = 0; k < 4; k++) {
    let th = G.ash_d[k];
    if (th <= 0.0) { continue; }
    let cl = G.ash[k];
    let s = vec3f(1.0, 1.0 / ASH_FLAT, 1.0) / cl.w;
    let o = (e - cl.xyz) * s;
    let d = (wp - e) * s;
    let a2 = dot(d, d);
    let b = dot(o, d);
    let cc = dot(o, o) - 1.0;
    let disc = b * b - a2 * cc;
    if (disc <= 0.0) { continue; }
    let root = sqrt(disc);
    let s0 = clamp((-b - root) / a2, 0.0, 1.0);
    let s1 = clamp((-b + root) / a2, 0.0, 1.0);
    if (s1 <= s0) { continue; }
    let f = (s1 - s0) * (-cc) - b * (s1 * s1 - s0 * s0) - a2 * (s1 * s1 * s1 - s0 * s0 * s0) / 3.0;
    let mid = (o + d * (s0 + s1) * 0.5) / s + cl.xyz;
    let billow = 0.65 + 0.7 * vnoise(0.06 * mid.xz + vec2f(0.04 * time(), 7.0 * f32(k)));
    tau += th * ASH_K * length(wp - e) * f * billow;
  }
  return min(tau, 1.7);
}
