#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "city.wgsl"
#include "port.wgsl"
#include "lava.wgsl"
#include "canyon.wgsl"
// Every instanced object: trees, rocks, mech parts, wrecks, casings, birds.
// One lit path; the instance's flag word switches what each material adds.

const F_VCOLOR: u32 = 1u;
const F_GRIME: u32 = 2u;
const F_TREE: u32 = 4u;
const F_BIRD: u32 = 8u;
const F_GLASS: u32 = 16u;
const F_SHRUB: u32 = 32u;
const F_FOLIAGE: u32 = 64u;
const F_SHOCK: u32 = 128u;
const F_TINT: u32 = 256u;
const F_FAR: u32 = 512u;
const F_BUILDING: u32 = 1024u;
const F_INTERIOR: u32 = 2048u;
const F_CAR: u32 = 4096u;
const F_PORT: u32 = 8192u;
const F_TORN: u32 = 16384u;
const F_HOLO: u32 = 32768u;
const HEAT_SHIFT: u32 = 16u;

struct MeshIn {
  @location(0) pos: vec3f,
  @location(1) nrm: vec3f,
  @location(2) col: vec3f,
  @location(3) aux: f32,
  @location(11) uv: vec2f,
  @location(12) wind: vec3f,
  @location(13) root: f32,
  @location(4) r0: vec4f,
  @location(5) r1: vec4f,
  @location(6) r2: vec4f,
  @location(7) color: vec4f,
  @location(8) mat: vec4f,
  @location(9) extra: vec4f,
  @location(10) emis: vec4f,
  @location(14) place: vec4f,
}

struct MeshOut {
  @builtin(position) clip: vec4f,
  @location(0) wp: vec3f,
  @location(1) nrm: vec3f,
  @location(2) albedo: vec3f,
  @location(3) lp: vec3f,
  @location(4) @interpolate(flat, either) flags: u32,
  @location(5) pbr: vec4f,
  @location(6) @interpolate(flat, either) extra: vec4f,
  @location(7) aux: vec2f,
  @location(8) emis: vec3f,
  @location(9) uv: vec2f,
  @location(10) root: f32,
  @location(11) @interpolate(flat, either) fade: f32,
  @location(12) lnrm: vec3f,
  @location(13) aux2: vec2f,
  @location(14) cloud: f32,
}

struct Shaded {
  col: vec3f,
  alpha: f32,
  heat: f32,
}

fn has(flags: u32, f: u32) -> bool { return (flags & f) != 0u; }

// The canyon's rocks carry -3 in extra.w and the middle of the whole in place.
fn canyon_rock_of(flags: u32, extra: vec4f) -> bool { return has(flags, F_TINT) && extra.w < -2.5; }

// 3D value noise.
fn h13(p0: vec3f) -> f32 {
  var p = fract(p0 * 0.1031);
  p += dot(p, p.zyx + 31.32);
  return fract((p.x + p.y) * p.z);
}

fn n3(p: vec3f) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let w = f * f * (3.0 - 2.0 * f);
  let a = mix(h13(i), h13(i + vec3f(1.0, 0.0, 0.0)), w.x);
  let b = mix(h13(i + vec3f(0.0, 1.0, 0.0)), h13(i + vec3f(1.0, 1.0, 0.0)), w.x);
  let c = mix(h13(i + vec3f(0.0, 0.0, 1.0)), h13(i + vec3f(1.0, 0.0, 1.0)), w.x);
  let d = mix(h13(i + vec3f(0.0, 1.0, 1.0)), h13(i + vec3f(1.0, 1.0, 1.0)), w.x);
  return mix(mix(a, b, w.y), mix(c, d, w.y), w.z);
}

fn ggx_f0(n: vec3f, v: vec3f, l: vec3f, rough: f32, f0: vec3f) -> vec3f {
  let h = normalize(v + l);
  let nh = max(dot(n, h), 0.0);
  let nl = max(dot(n, l), 0.0);
  let nv = max(dot(n, v), 0.001);
  let a = rough * rough;
  let a2 = a * a;
  let dd = nh * nh * (a2 - 1.0) + 1.0;
  let D = a2 / (PI * dd * dd);
  let k = a * 0.5;
  let vis = 0.25 / ((nv * (1.0 - k) + k) * (nl * (1.0 - k) + k));
  let F = f0 + (1.0 - f0) * pow(1.0 - max(dot(v, h), 0.0), 5.0);
  return D * vis * F * nl;
}

fn hot_col(h: f32) -> vec3f {
  return vec3f(1.0, 0.3, 0.05) * 5.0 * h * h + vec3f(1.0, 0.7, 0.32) * 9.0 * h * h * h * h;
}

fn blast_time() -> f32 { return time(); }

fn shock_radius(extra: vec4f) -> f32 { return max(SOUND * (blast_time() - extra.y) - 2.0, 0.3); }

fn oct_dec(k: f32) -> vec3f {
  let u = floor((k + 0.5) / 2048.0);
  let w = k - u * 2048.0;
  let e = vec2f(u, w) / 2047.0 * 2.0 - 1.0;
  var n = vec3f(e.x, e.y, 1.0 - abs(e.x) - abs(e.y));
  if (n.z < 0.0) {
    let s = vec2f(select(-1.0, 1.0, e.x >= 0.0), select(-1.0, 1.0, e.y >= 0.0));
    n = vec3f((1.0 - abs(e.y)) * s.x, (1.0 - abs(e.x)) * s.y, n.z);
  }
  return normalize(n);
}

fn tear_jag(lp: vec3f, pl: vec4f) -> f32 {
  let c = select(-1.0, 1.0, dot(pl.xyz, vec3f(0.613, 0.527, 0.589)) > 0.0);
  let q = lp + vec3f(abs(pl.w) * 7.31, abs(pl.w) * 3.17, 0.0);
  var j = (n3(q * 2.3) - 0.5) * 0.4 + (n3(q * 6.7 + 4.0) - 0.5) * 0.16;
  if (!LITE) { j += (n3(q * 21.0 + 9.0) - 0.5) * 0.06; }
  return c * j;
}

fn torn_s(lp: vec3f, a: vec4f, b: vec4f) -> vec2f {
  let sa = dot(lp, a.xyz) - a.w + tear_jag(lp, a);
  var sb = -1.0;
  if (b.w < 1000.0) {
    let nb = oct_dec(b.z);
    sb = dot(lp, nb) - b.w + tear_jag(lp, vec4f(nb, b.w));
  }
  return vec2f(sa, sb);
}

fn bird_flap(p: vec3f, aux: f32, extra: vec4f) -> vec3f {
  let seg = abs(aux);
  if (seg <= 0.5) { return p; }
  let side = sign(aux);
  var angle = side * (sin(extra.x) * extra.y + 0.12);
  if (seg > 1.5) { angle += side * sin(extra.x - 0.7) * extra.y * 0.7; }
  let c = cos(angle);
  let s = sin(angle);
  return vec3f(p.x * c - p.y * s, p.x * s + p.y * c, p.z);
}

fn transform(in: MeshIn, p: vec3f) -> vec3f {
  let p1 = vec4f(p, 1.0);
  return vec3f(dot(in.r0, p1), dot(in.r1, p1), dot(in.r2, p1));
}

fn inst_dir(in: MeshIn, d: vec3f) -> vec3f {
  return vec3f(dot(in.r0.xyz, d), dot(in.r1.xyz, d), dot(in.r2.xyz, d));
}

fn inst_scale(in: MeshIn) -> vec3f {
  return vec3f(length(vec3f(in.r0.x, in.r1.x, in.r2.x)), length(vec3f(in.r0.y, in.r1.y, in.r2.y)),
               length(vec3f(in.r0.z, in.r1.z, in.r2.z)));
}

// Trunk sway as a cantilever, limbs and leaves in the air: noise in time, scaled by how hard it blows.
fn wind_tree(in: MeshIn, wp0: vec3f, base: vec3f, h: f32) -> vec3f {
  var p = wp0;
  let hf = clamp(in.pos.y, 0.0, 1.2);
  let t = time();
  var sway = in.extra.xy;
  if (in.extra.w > 0.5) { sway = vec2f(0.0); }
  let agit = in.extra.z;
  let d = sway * h * hf * hf;
  p += vec3f(d.x, -dot(d, d) / (h + 1.0) * 0.5, d.y);
  let air = air_at(wp0.xz);
  let sp = length(air.xy);
  let dir = air.xy / (sp + 0.001);
  let reach = in.wind.x * h;
  let lp = in.wind.y * 31.7 + dot(base.xz, vec2f(0.13, 0.071));
  let na = vnoise(vec2f(t * (1.1 + in.wind.y * 0.6) + lp, lp * 0.37)) - 0.5;
  let nb = vnoise(vec2f(t * 1.7 + lp * 1.3, 4.0 + lp)) - 0.5;
  let push = sp * sp / (sp * sp + 80.0);
  let shake = (0.015 + 0.07 * air.w + 0.05 * agit) * reach;
  p += vec3f(dir.x * reach * push * 0.12 + dir.x * na * shake, nb * shake * 0.5,
             dir.y * reach * push * 0.12 + dir.y * na * shake);
  p += vec3f(-dir.y, 0.0, dir.x) * nb * shake * 0.6;
  let fq = t * (7.0 + 5.0 * fract(lp)) + dot(in.pos, vec3f(41.0, 37.0, 29.0));
  let fl = vnoise(vec2f(fq, lp)) - 0.5;
  p += normal_world(in) * in.wind.z * fl * (0.04 + 0.12 * air.w + 0.012 * sp + 0.15 * agit);
  if (in.aux > 0.5 && in.aux < 1.5) {
    // Lumpy foliage boils a little and leans with the wind.
    let g = air.w;
    let ph = dot(base.xz, vec2f(0.13, 0.071));
    let w3 = vec3f(vnoise(vec2f(t * 5.0 + in.pos.x * 40.0, ph)), vnoise(vec2f(t * 4.3 + in.pos.z * 37.0, ph + 3.0)),
                   vnoise(vec2f(t * 6.1 + in.pos.y * 31.0, ph + 7.0))) - 0.5;
    p += w3 * (0.008 + 0.024 * g) * h;
    p += vec3f(dir.x, 0.0, dir.y) * h * hf * hf * push * 0.45;
  }
  return p;
}

// Bushes give way under feet and before a blast's push.
fn shrub_squash(in: MeshIn, wp: vec3f, base: vec3f, h: f32) -> vec3f {
  let tr = trample_at(base.xz);
  var push = vec2f(0.0);
  for (var k = 0; k < 8; k++) {
    let e = E.push[k];
    if (e.w <= 0.0) { continue; }
    let dv = base.xz - e.xy;
    let dist = length(dv);
    push += dv / (dist + 0.0001) * e.w * (1.0 - sstep(e.z * 0.45, e.z, dist));
  }
  let hf = clamp(in.pos.y, 0.0, 1.0);
  var p = wp - base;
  p.y *= 1.0 - 0.65 * tr;
  p = vec3f(p.x * (1.0 + 0.35 * tr), p.y, p.z * (1.0 + 0.35 * tr));
  p += vec3f(push.x, 0.0, push.y) * h * hf * hf * 0.6;
  return base + p;
}

fn world_pos(in: MeshIn, flags: u32) -> vec3f {
  var p = in.pos;
  if (has(flags, F_BIRD)) { p = bird_flap(p, in.aux, in.extra); }
  if (has(flags, F_SHOCK)) { p = p * shock_radius(in.extra); }
  var wp = transform(in, p);
  if (has(flags, F_TREE)) {
    let base = vec3f(in.r0.w, in.r1.w, in.r2.w);
    let h = length(vec3f(in.r0.y, in.r1.y, in.r2.y));
    wp = wind_tree(in, wp, base, h);
    if (has(flags, F_SHRUB)) { wp = shrub_squash(in, wp, base, h); }
  }
  return wp;
}

fn normal_world(in: MeshIn) -> vec3f {
  let c0 = vec3f(in.r0.x, in.r1.x, in.r2.x);
  let c1 = vec3f(in.r0.y, in.r1.y, in.r2.y);
  let c2 = vec3f(in.r0.z, in.r1.z, in.r2.z);
  let m = mat3x3f(cross(c1, c2), cross(c2, c0), cross(c0, c1));
  let n = m * in.nrm;
  let l = length(n);
  return select(vec3f(0.0, 1.0, 0.0), n / l, l > 1e-12);
}

@vertex fn vs(in: MeshIn) -> MeshOut {
  var out: MeshOut;
  let flags = u32(in.mat.z);
  out.flags = flags;
  let wp = world_pos(in, flags);
  out.wp = wp;
  out.nrm = normal_world(in);
  out.lp = in.pos;
  var albedo = in.color.rgb;
  if (has(flags, F_VCOLOR)) { albedo = in.col * select(vec3f(1.0), in.color.rgb, has(flags, F_TINT)); }
  if (has(flags, F_CAR)) { albedo = select(in.col, in.col * in.color.rgb, abs(in.aux - 1.0) < 0.5); }
  out.albedo = albedo;
  out.pbr = vec4f(in.color.a, in.mat.x, in.mat.y, in.mat.w);
  out.extra = in.extra;
  out.emis = in.emis.rgb;
  out.uv = in.uv;
  out.root = in.root;
  out.lnrm = in.nrm;
  out.fade = in.emis.w;
  out.aux2 = vec2f(0.0);
  if (has(flags, F_BUILDING)) {
    // Where in the whole building the fragment is, as if it stood.
    let piece = inst_scale(in);
    var whole = vec3f(in.place.w, in.extra.z * C_FLOOR + 1.5, in.extra.y);
    if (in.extra.z < 0.5) { whole = piece; }
    out.lp = (in.place.xyz + (in.pos + 0.5) * piece) / whole - 0.5;
    out.uv = whole.xz;
    out.root = whole.y;
    out.lnrm = normalize(in.nrm / piece);
  }
  if (canyon_rock_of(flags, in.extra)) {
    // Where in the whole rock the fragment is, as if it stood: beds that run on across its pieces.
    let piece = inst_scale(in);
    let q = in.pos * piece;
    let a = in.extra.y;
    let b = in.extra.z;
    out.lp = in.place.xyz + vec3f(q.x * a - q.z * b, q.y, q.x * b + q.z * a);
    let ln = normalize(in.nrm / piece);
    out.lnrm = vec3f(ln.x * a - ln.z * b, ln.y, ln.x * b + ln.z * a);
    let own = (abs(in.nrm.x) > 0.95 && abs(in.pos.x) > 0.49) || (abs(in.nrm.y) > 0.95 && abs(in.pos.y) > 0.49) ||
              (abs(in.nrm.z) > 0.95 && abs(in.pos.z) > 0.49);
    out.root = select(0.0, 1.0, own);
  }
  var gust = 0.0;
  if (has(flags, F_TREE)) { gust = min(gust_at(vec2f(in.r0.w, in.r2.w)) + in.extra.z * 0.3, 1.0) * min(in.aux, 1.0); }
  out.aux = vec2f(in.aux, gust);
  if (has(flags, F_PORT)) {
    let piece = inst_scale(in);
    out.uv = piece.xz;
    out.root = piece.y;
    out.aux = in.place.xy;
    out.aux2 = in.place.zw;
  }
  if (has(flags, F_TORN)) {
    let sc = inst_scale(in);
    out.lp = in.pos * sc;
    out.aux = in.place.xy;
    out.aux2 = in.place.zw;
    out.lnrm = normalize(inst_dir(in, in.place.xyz / sc));
    out.emis = normalize(inst_dir(in, oct_dec(in.extra.z) / sc));
  }
  out.cloud = cloud_shade(wp);
  out.clip = G.view_proj * vec4f(wp, 1.0);
  return out;
}

fn leaf_cut(uv: vec2f) -> f32 {
  let pat = floor(uv.x * 0.5);
  let q = vec2f(uv.x - pat * 2.0, uv.y);
  let c = q * 2.0 - 1.0;
  let seed = vec2f(pat * 17.3, pat * 5.1);
  let r = length(c * vec2f(1.0, 1.0 + 0.15 * pat));
  if (LITE) { return (0.8 - r) * 1.2 + (vnoise(q * 12.0 + seed + 3.0) - 0.5) * 2.0 + 0.5; }
  let edge = 0.8 + 0.25 * (vnoise(c * 3.0 + seed) - 0.5) * 2.0;
  let leaves = vnoise(q * 12.0 + seed + 3.0) * 0.65 + vnoise(q * 27.0 - seed) * 0.35;
  return (edge - r) * 1.2 + (leaves - 0.5) * 2.0 + 0.5;
}

fn cut_away(root: f32, lp: vec3f, extra: vec4f) -> bool {
  if (extra.w < 0.5) { return false; }
  let a = atan2(lp.z, lp.x);
  let jag = (vnoise(vec2f(a * 1.6 + 7.0, root * 3.0)) - 0.5) * 0.035;
  let r = root + jag;
  return r < extra.x || r >= extra.y;
}

// A facade code on a face the plate broke along.
fn is_break(code: f32) -> bool { return select(code, code - 2.0, code > 1.5) > 0.9; }

fn whole_size(in: MeshOut) -> vec3f { return vec3f(in.uv.x, in.root, in.uv.y); }

// Buildings and port boxes open where they hide the mech; a holed wall shows the room behind.
fn box_cut(in: MeshOut) -> bool {
  if (has(in.flags, F_BUILDING)) {
    if (cut_out(in.wp, in.clip.xy)) { return true; }
    return !is_break(in.aux.x) && wall_open(normalize(in.lnrm), in.lp, whole_size(in), in.extra);
  }
  return has(in.flags, F_PORT) && cut_out(in.wp, in.clip.xy);
}

fn faded(f: f32, px: vec2f) -> bool {
  if (f == 0.0) { return false; }
  let h = hash12(floor(px));
  if (f > 0.0) { return h < f; }
  return h >= -f;
}

fn shade(in: MeshOut, front: bool) -> Shaded {
  let flags = in.flags;
  var albedo = in.albedo;
  var rough = in.pbr.x;
  var metal = in.pbr.y;
  var n = normalize(in.nrm);
  let card = has(flags, F_TREE) && in.aux.x > 1.5;
  if (!front && !card) { n = -n; }
  let v = normalize(G.cam_pos.xyz - in.wp);
  let l = G.sun_dir.xyz;
  var translucency = 0.0;
  var dim = 1.0;
  var glow = vec3f(0.0);
  let far = has(flags, F_FAR);

  if (has(flags, F_TREE)) {
    let leaf = in.aux.x;
    // Far off the mean of the mottling; near, the leaves' noise and the gust's flip.
    var ln = 0.5;
    var gl = 0.5;
    if (!far) {
      ln = vnoise(in.wp.xz * 1.6 + in.wp.y * 1.3);
      if (!LITE) {
        ln = ln * 0.6 + vnoise(in.wp.xz * 4.1 - in.wp.y * 2.0) * 0.4;
        gl = sstep(0.35, 0.75, vnoise(in.wp.xz * 3.0 + in.wp.y * 2.0 + time() * 1.5));
      }
    }
    albedo *= mix(1.0, 0.62 + 0.62 * ln, leaf);
    // A gust whitens the leaves as they flip their pale undersides.
    let flip = in.aux.y * gl;
    albedo = mix(albedo, vec3f(0.3, 0.34, 0.24), flip * 0.62);
    rough = mix(rough, 0.5, flip);
    translucency = min(leaf, 1.0) * 0.55;
    if (card) {
      translucency = 0.9;
      albedo = mix(in.albedo * (0.8 + 0.4 * ln), vec3f(0.22, 0.26, 0.17), in.aux.y * gl * 0.3);
      rough = 0.85;
    }
    if (has(flags, F_SHRUB)) {
      // Stiff little leaves.
      let q = in.lp * 13.0;
      let k = n3(q);
      albedo = in.albedo * (0.62 + 1.1 * k * k);
      if (!LITE) {
        albedo *= 0.85 + 0.3 * n3(q * 2.7 + 9.0);
        n = normalize(n + (vec3f(n3(q + 3.0), n3(q + 7.0), n3(q + 11.0)) - 0.5) * 1.6);
      }
      rough = 0.9;
    }
  }

  // Snow lies on the lake's trees, rocks and props.
  if (lake() && (has(flags, F_TREE) || has(flags, F_TINT) || in.extra.w < -0.5) && !has(flags, F_BIRD)) {
    var lump = 0.0;
    if (!far) { lump = n3(in.wp * 1.4) - 0.5; }
    let k = sstep(0.2, 0.7, n.y + lump * 0.8) * select(0.9, 0.75, card);
    albedo = mix(albedo, vec3f(0.8, 0.84, 0.9), k);
    rough = mix(rough, 0.85, k);
    translucency *= 1.0 - k;
  }

  // The canyon's rocks: the cliffs' beds on their own faces, the same beds fresh and paler where
  // they broke.
  if (canyon() && canyon_rock_of(flags, in.extra)) {
    let rn = normalize(in.lnrm);
    let rp = in.lp;
    let beds = 0.86 + 0.28 * vnoise(vec2f(rp.y * 5.5, 2.7));
    let side = canyon_rock(rp, rn, in.albedo, 1.0) * beds;
    let grain = vnoise(rp.xz * 0.9) * 0.6 + vnoise(rp.xz * 3.7 + 5.0) * 0.4;
    let wy = rp.y + (vnoise(rp.xz * 0.22) - 0.5) * 4.0 + (vnoise(rp.xz * 1.1 + 3.0) - 0.5) * 1.2;
    let flat_col = canyon_rock(vec3f(rp.x, wy, rp.z), vec3f(1.0, 0.0, 0.0), in.albedo, 1.0) *
                   (0.86 + 0.28 * vnoise(vec2f(wy * 5.5, 2.7)));
    let top = mix(flat_col, in.albedo * (0.78 + 0.44 * grain), 0.35);
    let level = sstep(0.6, 0.86, abs(rn.y)) * in.root;
    albedo = mix(side, select(flat_col * 0.85, top, rn.y > 0.0), level);
    let grit = 0.82 + 0.36 * vnoise(rp.xz * 2.3 + rp.y * 1.7);
    let raw = mix(flat_col, vec3f(0.55, 0.38, 0.22), 0.2) * 1.08 * grit;
    albedo = mix(albedo, raw, 1.0 - in.root);
  }

  if (has(flags, F_GRIME)) {
    let p = in.lp;
    let gn1 = n3(p * 2.6);
    var gn2 = 1.0 - gn1;
    var gn3 = 0.5;
    var streak = 0.0;
    if (!LITE) {
      gn2 = n3(p * 9.0 + 3.0);
      gn3 = n3(p * 23.0);
      streak = sstep(0.55, 0.9, n3(vec3f(p.x * 14.0, p.y * 1.2, p.z * 14.0)));
    }
    let dust = sstep(3.4, 0.1, in.wp.y - in.extra.y);
    albedo *= 0.84 + 0.24 * gn1;
    albedo *= 0.95 + 0.1 * gn3;
    albedo = mix(albedo, vec3f(0.2, 0.15, 0.09), dust * (0.35 + 0.45 * gn2));
    albedo *= 1.0 - streak * 0.22;
    let burn = sstep(0.3, 0.7, gn1 * 0.55 + gn2 * 0.45 + in.pbr.w - 0.62);
    if (in.extra.y < -50.0) {
      let temper = sstep(0.05, 0.45, in.pbr.w) * (1.0 - burn) * sstep(0.25, 0.65, gn1);
      albedo = mix(albedo, mix(vec3f(0.2, 0.12, 0.04), vec3f(0.07, 0.055, 0.13), gn3), temper * 0.6);
    }
    albedo = mix(albedo, vec3f(0.012, 0.011, 0.01), burn);
    rough = clamp(rough + dust * 0.35 + (gn2 - 0.5) * 0.18 + burn * 0.3, 0.05, 1.0);
    metal *= 1.0 - burn;
    if (has(flags, F_CAR)) {
      let part = in.aux.x;
      albedo = mix(albedo, in.albedo * (0.94 + 0.12 * gn1), 0.65);
      let glass = part > 1.5;
      if (glass) {
        let gone = in.extra.z > 0.5;
        albedo = select(in.albedo * 1.6, vec3f(0.02, 0.018, 0.016), gone);
        rough = select(0.08, 0.95, gone);
        metal = select(0.55, 0.0, gone);
      }
      if (part < 0.5) {
        rough = max(rough, 0.7);
        metal = 0.0;
      }
      let ch = in.pbr.w;
      let rust = mix(vec3f(0.13, 0.06, 0.03), vec3f(0.1, 0.095, 0.088), sstep(0.35, 0.75, gn2));
      let k = sstep(0.0, 0.6, ch) * select(1.0, 0.6, glass);
      albedo = mix(albedo, mix(rust, vec3f(0.012, 0.011, 0.01), sstep(0.9, 1.4, ch + gn1 * 0.4) * 0.6), k);
      rough = mix(rough, 0.92, k);
      metal = mix(metal, 0.1, k);
    }
  }

  if (has(flags, F_BUILDING)) {
    if (front) {
      let code = in.aux.x;
      let wall = facade(in.wp, normalize(in.lnrm), in.lp, whole_size(in), in.albedo, in.extra, px_at(in.wp), code);
      albedo = wall.albedo;
      rough = wall.rough;
      if (is_break(code) && !far && !LITE) {
        let b = vec3f(vnoise(in.wp.xz * 4.0), vnoise(in.wp.zy * 4.0 + 3.0), vnoise(in.wp.xy * 4.0 + 7.0));
        n = normalize(n + (b - 0.5) * 0.9);
      }
    } else {
      albedo = vec3f(0.05, 0.048, 0.045);
      rough = 1.0;
      dim = 0.3;
    }
  }
  if (has(flags, F_PORT)) {
    let ln = normalize(in.lnrm);
    let ps = port_surface(in.wp, in.lp, whole_size(in), ln, in.albedo, in.extra, vec4f(in.aux, in.aux2), px_at(in.wp));
    albedo = ps.albedo;
    rough = ps.rough;
    metal = ps.metal;
    glow = ps.emis;
    if (dot(n, ln) > 0.999 && !far && !LITE) { n = ps.n; }
  }
  if (has(flags, F_INTERIOR)) {
    let depth = max(in.extra.z - dot(in.extra.xy, in.wp.xz), 0.0);
    dim = mix(0.35, 2.4, exp(-depth / 2.6));
    albedo *= 1.0 + 1.2 * exp(-depth / 1.6);
    if (n.y > 0.5) { albedo *= vec3f(1.25, 0.94, 0.66); }
  }

  // Far objects filter the maps with the far tap count; near ones take the clouds from their vertices.
  var shadow: f32;
  if (far) {
    shadow = sun_shadow_map(in.wp, n, i32(G.quality.y + 0.5));
  } else {
    shadow = sun_shadow_nocloud(in.wp, n);
  }
  shadow *= in.cloud;
  var ndl = max(dot(n, l), 0.0);
  if (card) { ndl = max((dot(n, l) + 0.45) / 1.45, 0.0); }
  let diff = albedo * (1.0 - metal);
  let f0 = mix(vec3f(0.04), albedo, metal);
  var amb = sky_irradiance(n) * 0.55 * dim;
  if (has(flags, F_INTERIOR)) { amb *= vec3f(1.0, 0.9, 0.76); }
  if (card) { amb = mix(amb, sky_irradiance(vec3f(0.0, 1.0, 0.0)) * 0.55, 0.5); }
  var col = diff * ((G.sun_col.rgb * ndl * shadow + point_lights(in.wp, n)) / PI + amb);
  col += diff * vec3f(0.30, 0.25, 0.14) * 0.08 * clamp(0.5 - n.y * 0.5, 0.0, 1.0);
  col += G.sun_col.rgb * ggx_f0(n, v, l, max(rough, 0.04), f0) * shadow;
  let r = reflect(-v, n);
  let fres = f0 + (1.0 - f0) * pow(1.0 - max(dot(n, v), 0.0), 5.0) * (1.0 - rough);
  var env = sky_irradiance(r) * 1.1;
  if (!LITE && !stage()) { env = mix(sky_color(r, l, G.sun_col.rgb * 0.12), env, rough); }
  col += env * fres * select(0.8, 0.15, card) * dim;
  col += albedo * G.sun_col.rgb * pow(max(dot(-v, l), 0.0), 3.0) * translucency * shadow * 0.35;
  col += in.emis * in.pbr.z + glow;
  if (volcano()) {
    // Hot lava lights an object from below.
    let lv = lava_at(in.wp.xz);
    if (lv.temp > 0.01) {
      let above = max(in.wp.y - hm_at(in.wp.xz).r, 0.0);
      col += diff * lava_col(lv.temp) * pow(lv.temp, 1.4) * 2.2 * clamp(0.35 - n.y * 0.65, 0.0, 1.0) * exp(-above / 5.0);
    }
  }
  if (port()) {
    let fl = flood_light(in.wp, n, v, rough);
    col += diff * fl.diff / PI + fl.spec * mix(vec3f(1.0), f0, metal);
  }
  col = apply_fog(col, in.wp);

  var alpha = 1.0;
  if (has(flags, F_HOLO)) {
    let rim = (1.0 - abs(dot(n, v))) * (1.0 - abs(dot(n, v)));
    let scan = 0.55 + 0.45 * sstep(0.62, 0.9, fract(in.wp.y * 3.2 - time() * 1.3));
    col = (col * 0.35 + in.emis * in.pbr.z * (0.4 + 1.6 * rim)) * scan;
    alpha = clamp(0.16 + 0.7 * rim, 0.0, 0.85) * scan;
  } else if (has(flags, F_GLASS)) {
    let k = 1.0 - max(dot(n, v), 0.0);
    alpha = 0.72 + 0.28 * k * k * k;
  }
  var heat = f32(flags >> HEAT_SHIFT) / 63.0 * (0.82 + 0.18 * max(dot(n, v), 0.0));
  if (port() && has(flags, F_PORT)) {
    let w0 = warm_at(in.wp);
    if (w0 > 0.0) { heat += w0 * (0.7 + 0.6 * vnoise(in.wp.xz * 2.1 + in.wp.y * 1.3)); }
  }
  return Shaded(col, alpha, heat);
}

fn written(s: Shaded) -> vec4f {
  if (port() && s.alpha >= 1.0) { return vec4f(s.col, s.heat); }
  return vec4f(s.col, s.alpha);
}

fn shock_cloud(in: MeshOut) -> vec4f {
  let age = blast_time() - in.extra.y;
  let r = SOUND * age - 2.0;
  let reach = 18.0 * pow(max(in.extra.z, 0.1), 0.33);
  let fade = sstep(0.0, 1.5, r) * (1.0 - sstep(reach * 0.3, reach, r));
  if (fade <= 0.0 || in.wp.y < 0.0) { discard; }
  let n = normalize(in.nrm);
  let v = normalize(G.cam_pos.xyz - in.wp);
  let rim = 1.0 - abs(dot(n, v));
  let thick = 0.12 + 0.88 * rim * rim * rim;
  let wisp = 0.65 + 0.7 * vnoise(in.wp.xz * 0.9 + in.wp.y * 1.3);
  let alpha = clamp(thick * wisp * fade * 0.65, 0.0, 0.7);
  let light = G.sun_col.rgb * (0.35 + 0.65 * max(dot(n, G.sun_dir.xyz), 0.0)) / PI + sky_irradiance(n) * 0.9;
  return vec4f(apply_fog(0.95 * light, in.wp), alpha);
}

@fragment fn fs(in: MeshOut, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  if (has(in.flags, F_SHOCK)) { return shock_cloud(in); }
  return written(shade(in, front));
}

@fragment fn fs_veg(in: MeshOut, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  if (faded(in.fade, in.clip.xy) || box_cut(in)) { discard; }
  return written(shade(in, front));
}

@fragment fn fs_torn(in: MeshOut, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  let s = torn_s(in.lp, vec4f(in.aux, in.aux2), in.extra);
  let edge = max(s.x, s.y);
  if (edge > 0.0) { discard; }
  var heat = clamp((-100.0 - in.extra.y) * 0.1, 0.0, 1.0);
  var c = in;
  c.flags = in.flags & ~F_GLASS;
  let q = in.lp;
  var rib = 0.0;
  if (!front) {
    var n = select(in.lnrm, in.emis, s.y > s.x);
    if (!LITE) { n = n + (vec3f(n3(q * 9.0), n3(q * 9.0 + 3.0), n3(q * 9.0 + 7.0)) - 0.5) * 0.8; }
    c.nrm = normalize(n);
    rib = max(sstep(0.8, 0.9, fract(q.x * 2.6 + q.y * 0.4)), sstep(0.82, 0.92, fract(q.y * 2.2 - q.z * 0.5)));
    let prim = sstep(0.55, 0.7, n3(q * 1.6 + 2.0));
    c.albedo = mix(mix(vec3f(0.05, 0.046, 0.04), vec3f(0.16, 0.06, 0.03), prim * 0.8), vec3f(0.45, 0.43, 0.4), rib);
    c.pbr = vec4f(mix(0.7, 0.35, rib), mix(0.35, 0.95, rib), 0.0, 0.0);
    c.flags = c.flags & ~F_GRIME;
  }
  c.emis = vec3f(0.0);
  var sh = shade(c, true);
  if (!front) {
    let hot = heat * (0.5 + 0.5 * n3(q * 3.5 + 1.0));
    sh.col += hot_col(hot) * (1.0 - 0.6 * rib);
    sh.heat += hot;
  } else {
    let lip = 1.0 - sstep(0.0, 0.07, -edge);
    sh.col *= 1.0 - 0.75 * (1.0 - sstep(0.0, 0.28, -edge));
    sh.col += hot_col(heat * lip);
    sh.heat += heat * lip;
  }
  sh.alpha = 1.0;
  return written(sh);
}

@fragment fn fs_leaf_a2c(in: MeshOut, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  // The cut-out's derivative before any branch.
  let k = leaf_cut(in.uv);
  let fw = fwidth(k);
  if (cut_away(in.root, in.lp, in.extra) || faded(in.fade, in.clip.xy)) { discard; }
  var alpha = 1.0;
  if (in.aux.x > 1.5) {
    alpha = clamp((k - 0.5) / max(fw, 0.0001) + 0.5, 0.0, 1.0);
    if (alpha <= 0.0) { discard; }
  }
  return vec4f(shade(in, front).col, alpha);
}

@fragment fn fs_leaf_cut(in: MeshOut, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  if (cut_away(in.root, in.lp, in.extra) || faded(in.fade, in.clip.xy)) { discard; }
  if (in.aux.x > 1.5 && leaf_cut(in.uv) < 0.5) { discard; }
  return vec4f(shade(in, front).col, 1.0);
}

@fragment fn fs_depth(in: MeshOut) {
  if (has(in.flags, F_SHOCK) || faded(in.fade, in.clip.xy) || box_cut(in)) { discard; }
  if (has(in.flags, F_TORN)) {
    let s = torn_s(in.lp, vec4f(in.aux, in.aux2), in.extra);
    if (max(s.x, s.y) > 0.0) { discard; }
  }
}

// Shadow maps.
struct LeafShadow {
  @builtin(position) clip: vec4f,
  @location(0) uv: vec2f,
  @location(1) aux: f32,
  @location(2) root: f32,
  @location(3) lp: vec3f,
  @location(4) extra: vec4f,
}

struct TornShadow {
  @builtin(position) clip: vec4f,
  @location(0) lp: vec3f,
  @location(1) a: vec4f,
  @location(2) b: vec4f,
}

@vertex fn vs_shadow(in: MeshIn) -> @builtin(position) vec4f {
  let flags = u32(in.mat.z);
  return G.shadow_mat * vec4f(world_pos(in, flags), 1.0);
}

@vertex fn vs_shadow_leaf(in: MeshIn) -> LeafShadow {
  var out: LeafShadow;
  out.clip = G.shadow_mat * vec4f(world_pos(in, u32(in.mat.z)), 1.0);
  out.uv = in.uv;
  out.aux = in.aux;
  out.root = in.root;
  out.lp = in.pos;
  out.extra = in.extra;
  return out;
}

@vertex fn vs_shadow_torn(in: MeshIn) -> TornShadow {
  var out: TornShadow;
  out.clip = G.shadow_mat * vec4f(world_pos(in, u32(in.mat.z)), 1.0);
  out.lp = in.pos * inst_scale(in);
  out.a = in.place;
  out.b = in.extra;
  return out;
}

@fragment fn fs_shadow_leaf(in: LeafShadow) {
  if (cut_away(in.root, in.lp, in.extra)) { discard; }
  if (in.aux > 1.5 && leaf_cut(in.uv) < 0.5) { discard; }
}

@fragment fn fs_shadow_torn(in: TornShadow) {
  let s = torn_s(in.lp, in.a, in.b);
  if (max(s.x, s.y) > 0.0) { discard; }
}
