#include "globals.wgsl"
// The smoke's ray march at half the render size, lit from the light volume, the point lights and
// its own heat. SCENE_DEPTH is replaced by the scene depth's type when the march is set up.
struct SmokeParams {  // 192 bytes
  origin: vec4f,
  prev: vec4f,
  misc: vec4f,
  march: vec4f,
  bodies: array<vec4f, 8>,
}

@group(0) @binding(1) var<uniform> P: SmokeParams;
@group(0) @binding(2) var dens: texture_3d<f32>;
@group(0) @binding(3) var light: texture_3d<f32>;
@group(0) @binding(4) var samp: sampler;
@group(0) @binding(5) var noise: texture_3d<f32>;
@group(0) @binding(6) var wrap: sampler;
@group(0) @binding(7) var depth: SCENE_DEPTH;

struct FullOut {
  @builtin(position) pos: vec4f,
}

struct MarchOut {
  @location(0) colour: vec4f,
  @location(1) depth: f32,
}

@vertex fn vs_full(@builtin(vertex_index) vi: u32) -> FullOut {
  let uv = vec2f(f32((vi << 1u) & 2u), f32(vi & 2u));
  var out: FullOut;
  out.pos = vec4f(uv * 2.0 - 1.0, 0.0, 1.0);
  return out;
}

fn hg(c: f32, g: f32) -> f32 {
  let q = 1.0 + g * g - 2.0 * g * c;
  return (1.0 - g * g) / (q * sqrt(q));
}

fn ign(p: vec2f) -> f32 { return fract(52.9829189 * fract(dot(p, vec2f(0.06711056, 0.00583715)))); }

fn heat_col(h: f32) -> vec3f {
  var c = mix(vec3f(0.25, 0.05, 0.01), vec3f(1.6, 0.35, 0.05), sstep(0.08, 0.35, h));
  c = mix(c, vec3f(4.0, 1.5, 0.3), sstep(0.35, 0.6, h));
  return mix(c, vec3f(7.0, 4.6, 1.6), sstep(0.6, 0.85, h));
}

fn smoke_at(p: vec3f, drift: vec3f, detail: bool) -> vec4f {
  let uvw0 = (p - P.origin.xyz) / EXT;
  if (!detail) { return textureSampleLevel(dens, samp, uvw0, 0.0); }
  let q = (p - drift) * 0.05;
  let n = textureSampleLevel(noise, wrap, q, 0.0);
  let wv = (vec3f(n.b, n.a, 1.6 * n.r) - vec3f(0.5, 0.5, 0.45)) * WARP;
  let s = textureSampleLevel(dens, samp, uvw0 + wv / EXT, 0.0);
  if (P.march.w > 2.5 || s.r <= 1e-4) { return s; }
  let dn = textureSampleLevel(noise, wrap, q * 3.3 + vec3f(n.b, n.a, n.b) * 0.2, 0.0).g;
  let f = sstep(0.1, 0.5, n.r) * 0.6 + sstep(0.3, 0.75, dn) * 0.4;
  if (P.march.w > 0.5) { return vec4f(s.r * select(0.0, 1.0, f >= 0.5) * 3.0, s.g, s.b, s.a); }
  let c = clamp(s.r / 0.3, 0.0, 1.0);
  let e = sstep(0.75 - 0.75 * c, 1.0 - 0.6 * c, f);
  return vec4f(s.r * e * (0.55 + 0.9 * f), s.g, s.b, s.a);
}

fn unproject(ndc: vec2f, z: f32) -> vec3f {
  let h = G.inv_view_proj * vec4f(ndc, z, 1.0);
  return h.xyz / h.w;
}

@fragment fn fs_march(in: FullOut) -> MarchOut {
  let k = P.march.x;
  let size = vec2i(textureDimensions(depth));
  let px = min(vec2i(floor(in.pos.xy * k)), size - 1);
  let d = vec4f(textureLoad(depth, px, 0)).x;
  let ndc = ((vec2f(px) + 0.5) * G.res.zw * 2.0 - 1.0) * vec2f(1.0, -1.0);
  let ro = G.cam_pos.xyz;
  let rd = normalize(unproject(ndc, 0.01) - unproject(ndc, 1.0));
  var t_max = 1e6;
  if (d > 0.0) { t_max = distance(ro, unproject(ndc, d)); }
  var out = MarchOut(vec4f(0.0, 0.0, 0.0, 1.0), d);

  var rdi = rd;
  if (abs(rdi.x) < 1e-6) { rdi.x = 1e-6; }
  if (abs(rdi.y) < 1e-6) { rdi.y = 1e-6; }
  if (abs(rdi.z) < 1e-6) { rdi.z = 1e-6; }
  let inv = 1.0 / rdi;
  let ta = (P.origin.xyz - ro) * inv;
  let tb = (P.origin.xyz + EXT - ro) * inv;
  let tn = min(ta, tb);
  let tf = max(ta, tb);
  let t0 = max(max(max(tn.x, tn.y), tn.z), 0.0);
  let t1 = min(min(min(tf.x, tf.y), tf.z), t_max);
  if (t1 <= t0) { return out; }

  let kx = P.misc.z;
  let cs = dot(rd, G.sun_dir.xyz);
  let phase = mix(hg(cs, 0.4), hg(cs, -0.2), 0.4);
  let drift = vec3f(G.drift.x, -0.6 * time(), G.drift.y);
  let detail = P.march.z > 0.5;
  var tr = 1.0;
  var acc = vec3f(0.0);
  var tw = 0.0;
  var ww = 0.0;
  var t = t0 + ign(in.pos.xy) * 0.9;
  for (var i = 0; i < i32(P.march.y); i++) {
    if (t >= t1) { break; }
    let p = ro + rd * t;
    let lt = textureSampleLevel(light, samp, (p - P.origin.xyz) / EXT, 0.0);
    if (lt.b < 0.01) {
      t += 2.2;
      continue;
    }
    let ds = clamp(0.45 + 0.006 * t, 0.5, 1.4);
    let s = smoke_at(p, drift, detail);
    if (s.r > 1e-4) {
      var sun_local = 1.0;
      if (detail) { sun_local = exp(-smoke_at(p + G.sun_dir.xyz * 1.4, drift, detail).r * kx * 1.4); }
      let sig = s.r * kx;
      let ab = 1.0 - exp(-sig * ds);
      let grey = clamp(s.b / max(s.r, 1e-4), 0.0, 0.45);
      let warm = clamp(s.a / max(s.r, 1e-4), -0.5, 0.5);
      let alb = max(vec3f(grey + 0.3 * warm, grey, grey - 0.3 * warm), vec3f(0.0)) * 0.85;
      let sun = mix(lt.r, pow(lt.r, 0.25), 0.25) * mix(0.15, 1.0, sun_local);
      var lit = alb * (G.sun_col.xyz * sun * phase * 0.75 + G.amb_col.xyz * (0.25 + 0.6 * lt.g) * mix(0.55, 1.0, sun_local));
      for (var j = 0u; j < 6u; j++) {
        let col = G.lights[2u * j + 1u].xyz;
        if (dot(col, col) == 0.0) { break; }
        let dl = G.lights[2u * j].xyz - p;
        let dd = max(dot(dl, dl), 16.0);
        lit += alb * col * 0.25 / (PI * dd);
      }
      lit += heat_col(min(s.g, 1.0)) * sstep(0.45, 1.0, s.g) * 0.4;
      acc += tr * lit * ab;
      tw += tr * ab * t;
      ww += tr * ab;
      tr *= 1.0 - ab;
      if (tr < 0.01) { break; }
    }
    t += ds;
  }
  if (ww > 0.0) {
    let fogf = 1.0 - exp(-(tw / ww) * G.cam_pos.w);
    acc = mix(acc, G.fog_col.xyz * (1.0 - tr), fogf);
  }
  out.colour = vec4f(acc, tr);
  return out;
}
