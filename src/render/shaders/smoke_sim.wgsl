#include "globals.wgsl"
// The volumetric smoke's fluid step: velocity, pressure and light on a 2 m grid, density on a 1 m
// grid, in a box that follows the view. The grid constants are put in front by the smoke's set-up.
struct SmokeParams {  // 192 bytes
  origin: vec4f,  // the box's lower corner; w 1 with a field to carry on
  prev: vec4f,    // last step's corner; w the time since the last update
  misc: vec4f,    // game time, splats, extinction per unit density, 0
  march: vec4f,   // render over march size, most steps, detail noise, debug number
  bodies: array<vec4f, 8>,
}

struct Splat {  // 48 bytes
  a: vec4f,  // centre, radius
  b: vec4f,  // velocity, density fed per second
  c: vec4f,  // heat, seed, grey, warmth
}

@group(0) @binding(1) var<uniform> P: SmokeParams;
@group(0) @binding(2) var fields: texture_2d<f32>;
@group(0) @binding(3) var air_tex: texture_2d<f32>;
@group(0) @binding(4) var samp: sampler;
@group(0) @binding(5) var dens_src: texture_3d<f32>;
@group(0) @binding(6) var vel_src: texture_3d<f32>;
@group(0) @binding(7) var dens_dst: texture_storage_3d<rgba16float, write>;
@group(0) @binding(8) var vel_dst: texture_storage_3d<rgba16float, write>;
@group(0) @binding(9) var light_dst: texture_storage_3d<rgba8unorm, write>;
@group(0) @binding(10) var<storage, read> splats: array<Splat>;
@group(0) @binding(11) var<storage, read> tiles: array<u32>;
@group(0) @binding(12) var<storage, read> refs: array<u32>;
@group(0) @binding(13) var<storage, read_write> p_src: array<f32>;
@group(0) @binding(14) var<storage, read_write> p_dst: array<f32>;
@group(0) @binding(15) var<storage, read_write> div: array<f32>;
@group(0) @binding(16) var<storage, read_write> scratch: array<vec4f>;

fn dcentre(c: vec3i) -> vec3f { return P.origin.xyz + (vec3f(c) + 0.5) * CELL; }
fn vcentre(c: vec3i) -> vec3f { return P.origin.xyz + (vec3f(c) + 0.5) * VCELL; }
fn in_grid(c: vec3i, n: vec3i) -> bool { return all(c >= vec3i(0)) && all(c < n); }
fn vi(c: vec3i) -> u32 { return u32(c.x + VN.x * (c.y + VN.y * c.z)); }
fn in01(u: vec3f) -> bool { return all(u >= vec3f(0.0)) && all(u <= vec3f(1.0)); }

fn ground(xz: vec2f) -> f32 { return textureSampleLevel(fields, samp, xz * G.wind.z + G.wind.w, 0.0).r; }
fn amb() -> vec3f { return vec3f(G.wind.x, 0.0, G.wind.y) * G.air.w; }

fn air_at(xz: vec2f) -> vec2f {
  let uv = (xz - G.air.xy) * G.air.z;
  let edge = min(min(uv.x, uv.y), min(1.0 - uv.x, 1.0 - uv.y));
  let a = amb().xz;
  if (edge <= 0.0) { return a; }
  return mix(a, textureSampleLevel(air_tex, samp, uv, 0.0).xy, sstep(0.0, 0.05, edge));
}

fn vel_old(p: vec3f) -> vec3f {
  let uvw = (p - P.prev.xyz) / EXT;
  if (P.origin.w < 0.5 || !in01(uvw)) { return amb(); }
  return textureSampleLevel(vel_src, samp, uvw, 0.0).xyz;
}

fn vel_new(p: vec3f) -> vec3f {
  let uvw = (p - P.origin.xyz) / EXT;
  if (!in01(uvw)) { return amb(); }
  return textureSampleLevel(vel_src, samp, uvw, 0.0).xyz;
}

fn dens_old(p: vec3f) -> vec4f {
  let uvw = (p - P.prev.xyz) / EXT;
  if (P.origin.w < 0.5 || !in01(uvw)) { return vec4f(0.0); }
  return textureSampleLevel(dens_src, samp, uvw, 0.0);
}

fn dens_now(p: vec3f) -> f32 {
  let uvw = (p - P.origin.xyz) / EXT;
  if (!in01(uvw)) { return 0.0; }
  return textureSampleLevel(dens_src, samp, uvw, 0.0).r;
}

fn tile_range(p: vec3f) -> vec2u {
  let t = vec3i(floor((p - P.origin.xyz) / TILE));
  if (!in_grid(t, TN)) { return vec2u(0u, 0u); }
  let k = u32(t.x + 16 * (t.y + 8 * t.z));
  return vec2u(tiles[k], tiles[k + 1u]);
}

fn hash3(p: vec3f) -> f32 {
  var q = fract(p * vec3f(0.1031, 0.1030, 0.0973));
  q = q + dot(q, q.yxz + 33.33);
  return fract((q.x + q.y) * q.z);
}

fn vnoise(p: vec3f) -> f32 {
  let i = floor(p);
  let f = p - i;
  let u = f * f * (3.0 - 2.0 * f);
  let x00 = mix(hash3(i), hash3(i + vec3f(1.0, 0.0, 0.0)), u.x);
  let x10 = mix(hash3(i + vec3f(0.0, 1.0, 0.0)), hash3(i + vec3f(1.0, 1.0, 0.0)), u.x);
  let x01 = mix(hash3(i + vec3f(0.0, 0.0, 1.0)), hash3(i + vec3f(1.0, 0.0, 1.0)), u.x);
  let x11 = mix(hash3(i + vec3f(0.0, 1.0, 1.0)), hash3(i + vec3f(1.0, 1.0, 1.0)), u.x);
  return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}

fn lobes(s: Splat, p: vec3f) -> f32 {
  let q = (p - s.a.xyz) / max(s.a.w, 0.7) * 1.6 + vec3f(17.0, 7.0, 3.0) * s.c.y;
  let n = 0.7 * vnoise(q) + 0.3 * vnoise(2.3 * q);
  return sstep(0.3, 0.7, n) * 2.0;
}

fn splat_w(s: Splat, p: vec3f) -> f32 {
  let d = p - s.a.xyz;
  let r2 = dot(d, d) / (s.a.w * s.a.w);
  if (r2 > 2.0) { return 0.0; }
  return exp(-2.5 * r2);
}

fn body_at(p: vec3f) -> vec4f {
  var best = vec4f(0.0, 0.0, 0.0, -1000.0);
  for (var k = 0u; k < 4u; k++) {
    let a = P.bodies[2u * k];
    let b = P.bodies[2u * k + 1u];
    if (b.w <= 0.0) { break; }
    let inz = min(p.y - b.z, a.w - p.y);
    let inr = a.z - length(p.xz - a.xy);
    let depth = min(inz, inr);
    if (depth > best.w) { best = vec4f(b.x, 0.0, b.y, depth); }
  }
  return best;
}

fn solid(c: vec3i) -> bool { return scratch[vi(c)].w > 0.5; }

fn p_nb(c: vec3i, here: f32) -> f32 {
  if (c.y < 0) { return here; }
  if (!in_grid(c, VN)) { return 0.0; }
  if (solid(c)) { return here; }
  return p_src[vi(c)];
}

fn vload(c: vec3i) -> vec3f { return textureLoad(vel_src, clamp(c, vec3i(0), VN - 1), 0).xyz; }

fn curl_len(c: vec3i) -> f32 {
  if (!in_grid(c, VN)) { return 0.0; }
  return scratch[vi(c)].w;
}

const X1: vec3i = vec3i(1, 0, 0);
const Y1: vec3i = vec3i(0, 1, 0);
const Z1: vec3i = vec3i(0, 0, 1);

@compute @workgroup_size(4, 4, 4) fn clear_p(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  p_dst[vi(c)] = 0.0;
}

@compute @workgroup_size(4, 4, 4) fn curl(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  let dx = vload(c + X1) - vload(c - X1);
  let dy = vload(c + Y1) - vload(c - Y1);
  let dz = vload(c + Z1) - vload(c - Z1);
  let w = vec3f(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x) / (2.0 * VCELL);
  scratch[vi(c)] = vec4f(w, length(w));
}

@compute @workgroup_size(4, 4, 4) fn vel_step(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  let dt = P.prev.w;
  let p = vcentre(c);
  let h = p.y - ground(p.xz);
  let u = vel_old(p);
  var v = vel_old(p - u * dt);
  if (h < 0.0) {
    textureStore(vel_dst, c, vec4f(0.0));
    return;
  }
  let near = exp(-h / 7.0);
  let want = mix(amb().xz * WIND_ALOFT, air_at(p.xz), near);
  let pull = mix(v.xz, want, 1.0 - exp(-dt * (0.25 + 2.2 * near)));
  v = vec3f(pull.x, v.y * exp(-0.35 * dt), pull.y);
  let s = dens_old(p);
  v.y += (BUOY * min(s.g, 1.5) + BUOY_SMOKE * min(s.r, 1.0)) * dt;
  // Vorticity confinement from last frame's curl, found where the box stood then.
  let shift = vec3i(round((P.origin.xyz - P.prev.xyz) / VCELL));
  let co = c + shift;
  if (P.origin.w > 0.5 && in_grid(co, VN)) {
    let w = scratch[vi(co)];
    let g = vec3f(curl_len(co + X1) - curl_len(co - X1), curl_len(co + Y1) - curl_len(co - Y1),
                  curl_len(co + Z1) - curl_len(co - Z1));
    let gl = length(g);
    if (gl > 1e-4) { v += VORT * VCELL * cross(g / gl, w.xyz) * dt; }
  }
  let r = tile_range(p);
  for (var i = r.x; i < r.y; i++) {
    let sp = splats[refs[i]];
    let k = splat_w(sp, p);
    if (k > 0.0) { v = mix(v, sp.b.xyz * 0.6, min(3.0 * k * dt, 1.0)); }
  }
  let b = body_at(p);
  if (b.w > -VCELL) {
    let k = sstep(-VCELL, 0.5 * VCELL, b.w);
    let m = mix(v.xz, b.xz, k);
    v = vec3f(m.x, v.y * (1.0 - 0.5 * k), m.y);
  }
  if (h < VCELL) { v.y = max(v.y, 0.0); }
  let sp = length(v);
  if (sp > 45.0) { v = v * (45.0 / sp); }
  textureStore(vel_dst, c, vec4f(v, 0.0));
}

@compute @workgroup_size(4, 4, 4) fn divergence(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  let p = vcentre(c);
  let g = ground(p.xz);
  let gr = p.y - g < 0.0;
  scratch[vi(c)] = vec4f(0.0, 0.0, 0.0, select(0.0, 1.0, gr));
  if (gr) {
    div[vi(c)] = 0.0;
    return;
  }
  var below = 0.0;
  if (c.y > 0 && p.y - VCELL - g >= 0.0) { below = vload(c - Y1).y; }
  var d = (vload(c + X1).x - vload(c - X1).x + vload(c + Y1).y - below + vload(c + Z1).z - vload(c - Z1).z) /
          (2.0 * VCELL);
  let r = tile_range(p);
  for (var i = r.x; i < r.y; i++) {
    let sp = splats[refs[i]];
    d -= splat_w(sp, p) * sp.c.x * 0.5;
  }
  div[vi(c)] = d;
}

@compute @workgroup_size(4, 4, 4) fn jacobi(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  if (solid(c)) {
    p_dst[vi(c)] = 0.0;
    return;
  }
  let here = p_src[vi(c)];
  let sum = p_nb(c + X1, here) + p_nb(c - X1, here) + p_nb(c + Y1, here) + p_nb(c - Y1, here) +
            p_nb(c + Z1, here) + p_nb(c - Z1, here);
  p_dst[vi(c)] = (sum - div[vi(c)] * VCELL * VCELL) / 6.0;
}

@compute @workgroup_size(4, 4, 4) fn project(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  if (solid(c)) {
    textureStore(vel_dst, c, vec4f(0.0));
    return;
  }
  let here = p_src[vi(c)];
  let grad = vec3f(p_nb(c + X1, here) - p_nb(c - X1, here), p_nb(c + Y1, here) - p_nb(c - Y1, here),
                   p_nb(c + Z1, here) - p_nb(c - Z1, here)) / (2.0 * VCELL);
  textureStore(vel_dst, c, vec4f(vload(c) - grad, 0.0));
}

@compute @workgroup_size(4, 4, 4) fn light(@builtin(global_invocation_id) id: vec3u) {
  let c = vec3i(id);
  if (!in_grid(c, VN)) { return; }
  let p = vcentre(c);
  var occ = 0.0;
  for (var z = -1; z <= 1; z++) {
    for (var y = -1; y <= 1; y++) {
      for (var x = -1; x <= 1; x++) { occ = max(occ, dens_now(p + vec3f(f32(x), f32(y), f32(z)) * 1.6)); }
    }
  }
  if (occ < 2e-3) {
    textureStore(light_dst, c, vec4f(1.0, 1.0, 0.0, 0.0));
    return;
  }
  var tau = 0.0;
  for (var i = 0; i < 14; i++) { tau += dens_now(p + G.sun_dir.xyz * (2.2 * f32(i) + 0.8)) * 2.2; }
  var up = 0.0;
  for (var i = 0; i < 6; i++) { up += dens_now(p + vec3f(0.0, 3.0 * f32(i) + 1.0, 0.0)) * 3.0; }
  textureStore(light_dst, c, vec4f(exp(-tau * P.misc.z), exp(-up * P.misc.z * 0.6), 1.0, 0.0));
}
