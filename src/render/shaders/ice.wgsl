// The frozen lake's ice, for the ground and the water alike: the slabs (the simulation's cells
// and hash), the ice's thickness and the holes in it.

const ICE_CELL: f32 = 6.5;
const ICE_CRACKED: f32 = 0.45;
const ICE_WATER: f32 = 0.5;
const ICE_WATERLINE: f32 = -0.12;
const ICE_CELLS: i32 = 96;

struct IceCell {
  seed: vec2f,
  edge: f32,
  id: vec2i,
}

// The three hashes of a cell; near the middle from the lookup rows, else computed.
fn ice_hashes(c: vec2i) -> vec3f {
  let t = c + vec2i(ICE_CELLS / 2);
  if (all(t >= vec2i(0)) && all(t < vec2i(ICE_CELLS))) { return textureLoad(lookups, t, 0).xyz; }
  return vec3f(ice_hash(c, 1u), ice_hash(c, 2u), ice_hash(c, 3u));
}

fn ice_seed(c: vec2i) -> vec2f { return (vec2f(c) + 0.15 + 0.7 * ice_hashes(c).xy) * ICE_CELL; }

fn ice_near(p: vec2f, s: vec2f, k: i32, best: ptr<function, f32>, at: ptr<function, vec2f>, idx: ptr<function, i32>) {
  let d = dot(p - s, p - s);
  if (d < *best) {
    *best = d;
    *at = s;
    *idx = k;
  }
}

fn ice_gap(p: vec2f, s: vec2f, best: f32, at: vec2f, e: ptr<function, f32>) {
  let sep = length(s - at);
  if (sep < 1e-6) { return; }
  *e = min(*e, (dot(p - s, p - s) - best) / (2.0 * max(sep, 1e-3)));
}

fn ice_cell(p: vec2f) -> IceCell {
  let c0 = vec2i(floor(p / ICE_CELL));
  // Nine seeds in their own variables, in the simulation's order.
  let s0 = ice_seed(c0 + vec2i(-1, -1));
  let s1 = ice_seed(c0 + vec2i(0, -1));
  let s2 = ice_seed(c0 + vec2i(1, -1));
  let s3 = ice_seed(c0 + vec2i(-1, 0));
  let s4 = ice_seed(c0);
  let s5 = ice_seed(c0 + vec2i(1, 0));
  let s6 = ice_seed(c0 + vec2i(-1, 1));
  let s7 = ice_seed(c0 + vec2i(0, 1));
  let s8 = ice_seed(c0 + vec2i(1, 1));
  var best = 1e30;
  var at = s0;
  var k = 0;
  ice_near(p, s0, 0, &best, &at, &k);
  ice_near(p, s1, 1, &best, &at, &k);
  ice_near(p, s2, 2, &best, &at, &k);
  ice_near(p, s3, 3, &best, &at, &k);
  ice_near(p, s4, 4, &best, &at, &k);
  ice_near(p, s5, 5, &best, &at, &k);
  ice_near(p, s6, 6, &best, &at, &k);
  ice_near(p, s7, 7, &best, &at, &k);
  ice_near(p, s8, 8, &best, &at, &k);
  var e = 1e30;
  ice_gap(p, s0, best, at, &e);
  ice_gap(p, s1, best, at, &e);
  ice_gap(p, s2, best, at, &e);
  ice_gap(p, s3, best, at, &e);
  ice_gap(p, s4, best, at, &e);
  ice_gap(p, s5, best, at, &e);
  ice_gap(p, s6, best, at, &e);
  ice_gap(p, s7, best, at, &e);
  ice_gap(p, s8, best, at, &e);
  return IceCell(at, e, c0 + vec2i(k % 3 - 1, k / 3 - 1));
}

// Thickness (m) and the ice's share of the ground.
fn ice_thick(xz: vec2f) -> vec2f {
  let f = hm_at(xz);
  return vec2f(max(f.g - 0.3, 0.0), sstep(0.02, 0.12, f.g) * sstep(1.0, 0.975, f.a));
}

// Above 0: open water.
fn ice_hole(xz: vec2f) -> f32 { return pit_at(xz) + pit_rag(xz, 1.0) * 0.5 - 0.5; }
