// The field grass as a thin volume over the ground: the view ray marched through the canopy, the
// tiling blade texture saying how much grass stands at each height once the wind has bent it.

const MEADOW_TILE: f32 = 2.5;
const MEADOW_TILE2: f32 = 6.7;
const MEADOW_SIGMA: f32 = 7.0;

struct Breeze {
  lean: vec2f,
  gust: f32,
  flat_: f32,
}

struct MeadowOut {
  col: vec3f,
  trans: f32,
  hit: vec3f,
}

struct MeadowLight {
  sun: vec3f,
  sky: vec3f,
  sun_k: f32,
}

struct Tiling {
  oa: vec2f,
  ob: vec2f,
  sa: f32,
  sb: f32,
  w: f32,
}

fn grass_mode() -> u32 { return u32(G.meadow.x + 0.5); }
fn meadow_steps() -> i32 { return i32(G.meadow.y + 0.5); }
fn meadow_height() -> f32 { return G.meadow.z; }

// The wind over the meadow from the air near the ground, and the feet pressing it down.
fn breeze(xz: vec2f) -> Breeze {
  let a = air_at(xz);
  let sp = length(a.xy) + 1e-3;
  let dir = a.xy / sp;
  let side = vec2f(-dir.y, dir.x);
  // The blades live near 0.5 m, where the wind is about half the layer's.
  let ug = 0.48 * sp;
  let lean_k = ug * ug / (ug * ug + 7.0);
  let shimmer = vnoise(0.42 * xz - 0.42 * G.drift.xy) - 0.5;
  let wander = vnoise(0.3 * xz + vec2f(7.0, 3.0) - 0.3 * G.drift.xy) - 0.5;
  var lean = dir * (1.05 * lean_k + shimmer * (0.08 + 0.3 * a.w)) + 0.14 * wander * side;
  var push = vec2f(0.0);
  for (var k = 0; k < 8; k++) {
    let f = E.push[k];
    if (f.w <= 0.0) { break; }
    let d = xz - f.xy;
    let dl = length(d) + 1e-4;
    push += d / dl * f.w * (1.0 - sstep(0.45 * f.z, f.z, dl));
  }
  lean += 1.3 * push;
  let bf = blast_fronts(xz);
  let blown = max(sstep(13.0, 30.0, sp), bf.z);
  let flatness = clamp(1.15 * trample_at(xz) + 0.6 * length(push) + 0.75 * blown, 0.0, 1.0);
  lean = lean * (1.0 - 0.6 * flatness) + 0.5 * dir * sstep(13.0, 30.0, sp) + bf.xy;
  let ld = laid_at(xz);
  lean = mix(lean, 1.3 * ld.yz + 0.2 * lean, ld.x);
  return Breeze(lean, a.w * (1.0 - 0.7 * ld.x), max(flatness, 0.8 * ld.x));
}

// Grass only where the fields' cover says, none in a furrow, half buried on its lip.
fn meadow_cover(xz: vec2f) -> f32 {
  let g = gouge_at(xz);
  return sstep(0.06, 0.55, hm_at(xz).g) * (1.0 - g.torn) * (1.0 - 0.6 * g.lip) * (1.0 - g.clod);
}

fn meadow_clump(xz: vec2f, flatness: f32) -> f32 {
  return meadow_height() * (0.3 + 0.35 * vnoise(0.13 * xz + 3.0) + 0.22 * vnoise(0.47 * xz) + 0.13 * vnoise(1.9 * xz + 7.0)) *
         (1.0 - 0.85 * flatness);
}

fn meadow_h(xz: vec2f, flatness: f32) -> f32 { return meadow_clump(xz, flatness) * meadow_cover(xz); }

// Dry light tips, deep green near the roots; a gust shows the blades' silvery side.
fn blade_albedo(base: vec3f, tint: f32, f: f32, gust: f32) -> vec3f {
  var c = base * (0.72 + 0.56 * tint);
  let tip = 1.45 * c + vec3f(0.035, 0.03, 0.005);
  c = mix(0.7 * c, tip, f * f);
  return mix(c, vec3f(0.36, 0.38, 0.26), 0.45 * gust * f);
}

// Shifts and mirrors each sampling in steps across the field to hide the tiles' repetition.
fn tiling(xz: vec2f, seed: f32) -> Tiling {
  let l = 7.0 * vnoise(0.09 * xz + seed);
  let ia = floor(l);
  let oa = hash22(vec2f(ia, seed));
  let ob = hash22(vec2f(ia + 1.0, seed));
  let sa = sign(fract(7.31 * oa.x) - 0.5);
  let sb = sign(fract(7.31 * ob.x) - 0.5);
  return Tiling(oa, ob, sa, sb, sstep(0.25, 0.75, l - ia));
}

fn blades_at(uv: vec2f, gx: vec2f, gy: vec2f, t: Tiling) -> vec4f {
  var s = vec4f(0.0);
  if (t.w < 0.999) { s = textureSampleGrad(blades, rep_samp, uv * t.sa + t.oa, gx * t.sa, gy * t.sa); }
  if (t.w > 0.001) {
    let b = textureSampleGrad(blades, rep_samp, uv * t.sb + t.ob, gx * t.sb, gy * t.sb);
    s = select(mix(s, b, t.w), b, t.w >= 0.999);
  }
  return s;
}

fn meadow_march(wp: vec3f, n: vec3f, base: vec3f, br: Breeze, lt: MeadowLight, gx: vec2f, gy: vec2f) -> MeadowOut {
  var out = MeadowOut(vec3f(0.0), 1.0, wp);
  let to_eye = wp - G.cam_pos.xyz;
  let dist = length(to_eye);
  let vd = to_eye / max(dist, 1e-4);
  let slope = -n.xz / max(n.y, 0.2);
  // Height gained over the local ground per metre back along the ray; grazing rays a little
  // steeper, so the soil does not show through.
  let a = max(-vd.y + dot(slope, vd.xz), 0.08);
  let s_max = 1.15 * meadow_height() / a;
  let h0 = meadow_h(wp.xz, br.flat_);
  let h1 = meadow_h(wp.xz - s_max * vd.xz, br.flat_);
  if (h0 < 0.01 && h1 < 0.01) { return out; }
  let steps = max(2, i32(floor(f32(meadow_steps()) * clamp(1.4 - dist / 220.0, 0.3, 1.0))));
  let s_top = min(1.15 * max(h0, h1) / a, s_max);
  let ds = s_top / f32(steps);
  let off = select(0.5, 0.75, steps == 2);
  let cr = cos(0.61);
  let sr = sin(0.61);
  let g1x = gx / MEADOW_TILE;
  let g1y = gy / MEADOW_TILE;
  let g2x = vec2f(cr * gx.x - sr * gx.y, sr * gx.x + cr * gx.y) / MEADOW_TILE2;
  let g2y = vec2f(cr * gy.x - sr * gy.y, sr * gy.x + cr * gy.y) / MEADOW_TILE2;
  let ta = tiling(wp.xz, 0.0);
  let tb = tiling(wp.xz, 17.0);
  var trans = 1.0;
  var col = vec3f(0.0);
  var s_hit = 0.0;
  var hit = false;
  for (var i = 0; i < steps; i++) {
    let s = s_top - (f32(i) + off) * ds;
    let p = wp - s * vd;
    let y = a * s;
    let hl = mix(h0, h1, s / s_max);
    if (y > 1.15 * hl || hl < 0.01) { continue; }
    // The blades have drifted downwind.
    let q = p.xz - br.lean * y * min(y / hl, 1.2);
    let t1 = blades_at(q / MEADOW_TILE, g1x, g1y, ta);
    let qr = vec2f(cr * q.x - sr * q.y, sr * q.x + cr * q.y);
    let t2 = blades_at(qr / MEADOW_TILE2 + 0.37, g2x, g2y, tb);
    let ht1 = hl * (0.55 + 0.6 * t1.g);
    let ht2 = hl * (0.65 + 0.5 * t2.g);
    let o1 = t1.r * sstep(ht1, 0.55 * ht1, y);
    let o2 = 0.8 * t2.r * sstep(ht2, 0.55 * ht2, y);
    let occ = 1.0 - (1.0 - o1) * (1.0 - o2);
    if (occ <= 0.001) { continue; }
    let alpha = 1.0 - exp(-MEADOW_SIGMA / hl * occ * ds);
    let w1 = o1 / (o1 + o2 + 1e-4);
    let tint = mix(t2.b, t1.b, w1);
    let f = clamp(y / mix(ht2, ht1, w1), 0.0, 1.0);
    let depth = clamp(1.0 - y / hl, 0.0, 1.0);
    let c = blade_albedo(base, tint, f, br.gust);
    let light = lt.sun * exp(-lt.sun_k * depth) + lt.sky * (0.3 + 0.7 * (1.0 - depth));
    col += trans * alpha * c * light;
    trans *= 1.0 - alpha;
    if (!hit && trans < 0.5) {
      hit = true;
      s_hit = s;
    }
    if (trans < 0.01) { break; }
  }
  out.col = col;
  out.trans = trans;
  if (hit) { out.hit = wp - s_hit * vd; }
  return out;
}
