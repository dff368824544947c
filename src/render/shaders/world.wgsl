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
  return mix(mix(col, c, 1.0 - exp(-haze - tau)), G.fog_col.xyz, edge_fog(wp));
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
