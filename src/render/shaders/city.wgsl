// The city: building facades with their windows and the damage the walls took, shards of broken
// plates, the streets with their markings, rubble heaps, the pits blasts broke into the ground and
// the cutaway round the player's mech. Plain values only; the caller lights and fogs them.

const C_FLOOR: f32 = 3.2;
const C_PITCH: f32 = 60.0;
const C_STREET: f32 = 20.0;
const C_ROAD: f32 = 13.0;
const C_ORIGIN: vec2f = vec2f(24.0, 58.0);
const C_LEVEL: f32 = 2.0;
const P_HALF: f32 = 260.0;
const P_CELL: f32 = 0.3125;
const W_BAY: f32 = 3.4;
const W_TILE: f32 = 16.0;
const W_ATLAS: u32 = 64u;
const W_TABLE: u32 = 256u;
const W_BARED: f32 = 0.3;
const W_HOLE: f32 = 0.75;

struct Wall {
  albedo: vec3f,
  rough: f32,
}

// The damage wall_open read for this fragment, so the facade need not look it up again.
var<private> wall_seen: f32 = -1.0;

struct Pit {
  albedo: vec3f,
  n: vec3f,
  ao: f32,
  sun: f32,
}

// A pixel's footprint on the ground, in metres.
fn px_at(wp: vec3f) -> f32 { return length(wp - G.cam_pos.xyz) * G.quality.w; }

// Markings and the road's layout for one street band; `across` from the street's axis, `along`
// from the crossing's centre, `side` the offset that picks the stop line's half.
fn street_band(xz: vec2f, across: f32, along: f32, side: f32, px: f32) -> vec3f {
  let detail = sstep(0.12, 0.04, px);
  let a = abs(across);
  let half_road = 0.5 * C_ROAD;
  if (a < half_road) {
    var col = vec3f(0.07, 0.07, 0.072) * (0.82 + 0.3 * vnoise(0.7 * xz)) * (0.9 + 0.2 * mix(0.5, vnoise(3.1 * xz + 2.0), detail));
    let repair = sstep(0.7, 0.72, vnoise(0.11 * xz + vec2f(5.0, 1.0)));
    col = mix(col, vec3f(0.05, 0.05, 0.053) * (0.9 + 0.2 * vnoise(1.3 * xz)), repair);
    let d = abs(along);
    var paint = 0.0;
    // The dashed centre line, from the crossing's mouth on.
    let dash = 1.0 - sstep(0.07, 0.11 + px, a);
    let dash_on = select(0.0, 1.0, fract(d / 6.0) < 0.5);
    paint = max(paint, dash * dash_on * sstep(14.5, 15.0, d));
    // The zebra crossing: stripes along the road, 1 m period, half on.
    let zebra_span = sstep(10.4, 10.6, d) * (1.0 - sstep(13.4, 13.6, d)) * (1.0 - sstep(half_road - 0.6, half_road - 0.4, a));
    let zs = fract(across + 0.25);
    let stripe = sstep(0.0, 0.04 + px, zs) * (1.0 - sstep(0.5, 0.54 + px, zs));
    paint = max(paint, zebra_span * mix(0.5, stripe, detail));
    // The stop line on the approach's half of the road.
    if (side >= 0.0) {
      let stop = (1.0 - sstep(0.15, 0.2 + px, abs(d - 14.1))) * (1.0 - sstep(half_road - 0.45, half_road - 0.4, a));
      paint = max(paint, stop);
    }
    let worn = 0.55 + 0.45 * vnoise(1.9 * xz);
    let pc = vec3f(0.5, 0.5, 0.47) * worn * mix(0.5, 1.0, detail);
    return mix(col, pc, paint);
  }
  if (a < half_road + 0.25) { return vec3f(0.36, 0.35, 0.33) * (0.9 + 0.2 * vnoise(2.7 * xz)); }
  // Sidewalk slabs of 1.5 m with their joints.
  let s = xz / 1.5;
  let j = min(abs(fract(s.x + 0.5) - 0.5), abs(fract(s.y + 0.5) - 0.5)) * 1.5;
  let joint = (1.0 - sstep(0.02, 0.05 + px, j)) * detail;
  let slab = vec3f(0.27, 0.26, 0.245) * (0.92 + 0.16 * mix(0.5, hash12(floor(s) + vec2f(17.0, 3.0)), detail));
  return slab * (1.0 - 0.35 * joint);
}

fn street(xz: vec2f, blocks: vec3f, px: f32) -> vec3f {
  if (abs(xz.x) >= 236.0 || abs(xz.y) >= 236.0) { return blocks; }
  let rel = xz - C_ORIGIN;
  let g = rel - C_PITCH * round(rel / C_PITCH);
  let band = 0.5 * C_STREET;
  let in_ns = abs(g.x) < band;
  let in_ew = abs(g.y) < band;
  if (!in_ns && !in_ew) { return blocks; }
  if (in_ns && (!in_ew || abs(g.x) <= abs(g.y))) { return street_band(xz, g.x, g.y, g.x, px); }
  return street_band(xz, g.y, g.x, -g.y, px);
}

fn rubble(wp: vec3f) -> vec3f {
  let a = vnoise(1.9 * wp.xz + 3.0);
  let b = vnoise(5.3 * wp.xz + 2.0 * wp.y);
  let c = mix(vec3f(0.15, 0.145, 0.135), vec3f(0.17, 0.085, 0.055), sstep(0.62, 0.7, a)) * (0.55 + 0.7 * b);
  return mix(c, vec3f(0.24, 0.23, 0.215), 0.4 * vnoise(0.8 * wp.xz + 9.0));
}

fn pit_at(xz: vec2f) -> f32 {
  let size = f32(textureDimensions(pits).x);
  return textureSampleLevel(pits, lin_samp, ((xz + P_HALF) / P_CELL + 0.5) / size, 0.0).r;
}

fn pit_rag(xz: vec2f, det: f32) -> f32 {
  return (vnoise(3.3 * xz) - 0.5) * 0.16 + (vnoise(9.7 * xz + 4.0) - 0.5) * 0.08 * det;
}

fn pit_ground(wp: vec3f, alb: vec3f, n: vec3f, px: f32) -> Pit {
  var out = Pit(alb, n, 1.0, 1.0);
  let xz = wp.xz;
  let p0 = pit_at(xz);
  if (p0 < 0.004) { return out; }
  let e = 0.2;
  let grad = vec2f(pit_at(xz + vec2f(e, 0.0)) - pit_at(xz - vec2f(e, 0.0)), pit_at(xz + vec2f(0.0, e)) - pit_at(xz - vec2f(0.0, e)));
  let inward = grad / max(length(grad), 1e-5);
  let det = sstep(0.16, 0.05, px);
  let q = p0 + pit_rag(xz, det);
  let hole = sstep(0.49, 0.515, q);
  let lip = sstep(0.1, 0.45, q) * (1.0 - hole);
  var a = alb;
  let cracks = max(1.0 - sstep(0.0, 0.05 + px, abs(vnoise(1.4 * xz + 2.0) - 0.5)),
                   (1.0 - sstep(0.0, 0.04 + px, abs(vnoise(4.3 * xz) - 0.5))) * det);
  a *= 1.0 - 0.6 * cracks * lip;
  a = mix(a, vec3f(0.02, 0.018, 0.015), sstep(0.12, 0.48, q) * 0.6);
  // Slabs of the surface tipped towards the hole.
  let tilt = (hash12(floor(xz / 0.7)) * 0.6 + 0.2) * lip * 0.7;
  var nn = normalize(n + vec3f(inward.x, 0.0, inward.y) * tilt);
  let edge = 1.0 - sstep(0.55, 0.58, q);
  let earth = mix(vec3f(0.062, 0.056, 0.047), vec3f(0.04, 0.038, 0.035), vnoise(2.1 * xz)) * (1.0 - 0.75 * sstep(0.6, 1.0, q));
  let inside = mix(earth, vec3f(0.035, 0.034, 0.033), edge);
  a = mix(a, inside, hole);
  nn = normalize(mix(nn, normalize(vec3f(inward.x, 0.35, inward.y)), hole * edge));
  out.albedo = a;
  out.n = nn;
  out.ao = 1.0 - hole * (0.3 + 0.4 * (1.0 - sstep(0.52, 0.85, q)));
  // The sun reaches the bottom only where its ray leaves the hole soon enough.
  let l = G.sun_dir.xyz;
  let depth = max(2.0 - wp.y, 0.0) + 0.15;
  let sn = sqrt(max(1.0 - l.y * l.y, 0.0));
  let reach = depth * sn / max(l.y, 0.12);
  let ldir = l.xz / max(length(l.xz), 1e-4);
  let there = pit_at(xz + ldir * reach);
  let wall = edge * clamp(dot(inward, ldir), 0.0, 1.0);
  out.sun = 1.0 - hole * (1.0 - wall) * sstep(0.52, 0.42, there) * 0.85;
  return out;
}

// Box average over [x - w/2, x + w/2] of a train that is 1 on [e, 1 - e] of each unit.
fn pulse_sum(a: f32, e: f32) -> f32 { return floor(a) * (1.0 - 2.0 * e) + clamp(fract(a) - e, 0.0, 1.0 - 2.0 * e); }

fn pulse(x: f32, e: f32, w: f32) -> f32 {
  return (pulse_sum(x + 0.5 * w, e) - pulse_sum(x - 0.5 * w, e)) / max(w, 1e-5);
}

// Stretcher bond, filtered over the footprint so it fades to its mean instead of shimmering.
fn brick(p: vec2f, fw: vec2f, seed: f32) -> vec3f {
  let row = floor(p.y / 0.075);
  let q = vec2f(p.x / 0.25 + 0.5 * (row - 2.0 * floor(0.5 * row)), p.y / 0.075);
  let wq = max(fw / vec2f(0.25, 0.075), vec2f(0.06, 0.12));
  let face = pulse(q.x, 0.03, wq.x) * pulse(q.y, 0.07, wq.y);
  let tone = mix(hash12(floor(q) + seed * 37.0), 0.5, sstep(0.5, 1.0, max(wq.x, wq.y)));
  let b = mix(vec3f(0.24, 0.085, 0.045), vec3f(0.4, 0.17, 0.09), tone);
  let c = mix(vec3f(0.3, 0.28, 0.25), b, face);
  return mix(vec3f(0.29, 0.135, 0.08), c, sstep(0.06, 0.03, max(fw.y, fw.x * 0.3)));
}

// A pixel's footprint along the surface direction t, stretched where the eye grazes the surface.
fn footprint(wp: vec3f, n: vec3f, t: vec3f, px: f32) -> f32 {
  let v = normalize(G.cam_pos.xyz - wp);
  let nv = dot(n, v);
  let c = max(abs(nv), 0.05);
  let d = v - n * nv;
  let dl = length(d);
  var td = 0.0;
  if (dl > 1e-4) { td = dot(t, d) / dl; }
  return px * sqrt(1.0 + td * td * (1.0 / (c * c) - 1.0));
}

fn in_building(lp: vec3f, size: vec3f) -> vec3f { return (lp + 0.5) * size; }

// Height over the street: a building's box starts half a metre under it, roof clutter does not.
fn street_v(bp: vec3f, floors: f32) -> f32 { return select(bp.y, bp.y - 0.5, floors > 0.5); }

// 0 -x, 1 +x, 2 -z, 3 +z.
fn wall_face(n: vec3f) -> i32 {
  if (abs(n.x) >= abs(n.z)) { return select(0, 1, n.x > 0.0); }
  return select(2, 3, n.z > 0.0);
}

fn wall_u(bp: vec3f, face: i32) -> f32 { return select(bp.x, bp.z, face < 2); }

fn wall_width(size: vec3f, face: i32) -> f32 { return select(size.x, size.z, face < 2); }

// On the whole building's outer skin, not a face a break or a cut opened.
fn own_side(bp: vec3f, n: vec3f, size: vec3f) -> bool {
  let e = 0.03;
  if (n.y > 0.5) { return bp.y > size.y - e; }
  if (n.y < -0.5) { return bp.y < e; }
  let face = wall_face(n);
  if (face == 0) { return bp.x < e; }
  if (face == 1) { return bp.x > size.x - e; }
  if (face == 2) { return bp.z < e; }
  return bp.z > size.z - e;
}

// How far the panel under (u, v) of a face is broken: 0 intact ... 1 gone.
fn wall_damage(base: f32, floors: f32, size: vec3f, face: i32, u: f32, v: f32) -> f32 {
  if (base < 0.0) { return 0.0; }
  let bx = max(1.0, round(size.x / W_BAY));
  let bz = max(1.0, round(size.z / W_BAY));
  let rows = floors + 1.0;
  let along_z = face < 2;
  let bays = select(bx, bz, along_z);
  let bw = select(size.x, size.z, along_z) / bays;
  var offset = 0.0;
  if (face == 1) { offset = bz * rows; }
  if (face == 2) { offset = 2.0 * bz * rows; }
  if (face == 3) { offset = 2.0 * bz * rows + bx * rows; }
  let fb = u / bw;
  let fr = v / C_FLOOR;
  let bay = clamp(floor(fb), 0.0, bays - 1.0);
  let row = clamp(floor(fr), 0.0, rows - 1.0);
  let index = u32(base + offset + row * bays + bay);
  if (index >= W_TABLE * W_TABLE) { return 0.0; }
  let tile = textureLoad(wall_table, vec2u(index % W_TABLE, index / W_TABLE), 0).r;
  if (tile == 0u) { return 0.0; }
  let corner = vec2f(f32(tile % W_ATLAS), f32(tile / W_ATLAS)) * W_TILE;
  let texel = corner + clamp(vec2f(fb - bay, fr - row) * W_TILE, vec2f(0.5), vec2f(W_TILE - 0.5));
  return textureSampleLevel(wall_atlas, lin_samp, texel / (f32(W_ATLAS) * W_TILE), 0.0).r;
}

fn wall_rag(u: f32, v: f32, seed: f32) -> f32 { return (vnoise(vec2f(u, v) * 4.3 + seed * 7.0) - 0.5) * 0.1; }

// A wall panel broken open here: both faces of the wall are discarded so the room behind shows.
fn wall_open(nrm: vec3f, lp: vec3f, size: vec3f, extra: vec4f) -> bool {
  if (extra.w < 0.0 || abs(nrm.y) > 0.5) { return false; }
  let bp = in_building(lp, size);
  if (!own_side(bp, nrm, size)) { return false; }
  let face = wall_face(nrm);
  let u = wall_u(bp, face);
  let v = street_v(bp, extra.z);
  let d = wall_damage(extra.w, extra.z, size, face, u, v);
  wall_seen = d;
  return d + wall_rag(u, v, extra.x) * 0.6 > W_HOLE;
}

// A face the building broke along: slab edges with rebar, dark storeys, rubble on the floors.
fn broken(bp: vec3f, n: vec3f, px: f32, seed: f32, v: f32) -> Wall {
  let along = wall_u(bp, wall_face(n));
  let g = vnoise(vec2f(along, v) * 1.7 + seed * 11.0);
  let concrete = vec3f(0.22, 0.215, 0.205) * (0.75 + 0.45 * g);
  if (abs(n.y) > 0.5) {
    var c = concrete;
    if (n.y > 0.0) {
      let heap = sstep(0.5, 0.72, vnoise(bp.xz * 0.9 + seed * 5.0)) * 0.8;
      c = mix(c, vec3f(0.3, 0.2, 0.15) * (0.7 + 0.5 * g), heap);
    } else {
      c *= 0.55;
    }
    return Wall(c, 0.95);
  }
  let storey = round(v / C_FLOOR);
  let slab = abs(v - storey * C_FLOOR);
  let edge = 0.13 + (vnoise(vec2f(along * 0.8, storey * 3.1 + seed)) - 0.5) * 0.1;
  if (slab < edge || v < 0.1) {
    let stub = sstep(0.82, 0.9, fract(along * 3.3 + seed * 3.0)) * (1.0 - sstep(0.02, 0.05, abs(slab - edge * 0.5)));
    return Wall(mix(concrete, vec3f(0.08, 0.05, 0.035), stub * sstep(0.12, 0.05, px)), 0.9);
  }
  var c = vec3f(0.055, 0.05, 0.044) * (0.8 + 0.4 * g);
  let wall = sstep(0.6, 0.63, vnoise(vec2f(along * 0.35 + seed * 13.0, storey * 1.7)));
  c = mix(c, brick(vec2f(along, v), vec2f(px), seed) * 0.5, wall);
  let below = C_FLOOR * (floor(v / C_FLOOR) + 1.0) - v;
  c *= mix(0.6, 1.0, sstep(0.0, 0.9, below));
  return Wall(c, 1.0);
}

// The broken faces of a shard: a slab's concrete and rebar, or a wall's brick under its render.
fn fractured(bp: vec3f, n: vec3f, size: vec3f, base: vec3f, px: f32, seed: f32, slab: bool, v: f32) -> Wall {
  let along = select(wall_u(bp, wall_face(n)), bp.x + bp.z, abs(n.y) > 0.5);
  let g = vnoise(vec2f(along, v) * 2.3 + seed * 5.0);
  let det = sstep(0.12, 0.04, px);
  if (slab) {
    var c = vec3f(0.34, 0.33, 0.31) * (0.8 + 0.3 * g);
    let grit = hash12(floor(vec2f(along, v) / 0.03));
    c *= mix(1.0, 0.8 + 0.35 * grit, det);
    c *= 1.0 - 0.5 * sstep(0.93, 0.97, grit) * det;
    let below = C_FLOOR * ceil(v / C_FLOOR) - v;
    let bar = max(1.0 - sstep(0.012, 0.025, abs(below - 0.05)), 1.0 - sstep(0.012, 0.025, abs(below - 0.2)));
    let dots = 1.0 - sstep(0.012, 0.025, abs(fract(along / 0.2) - 0.5) * 0.2);
    c = mix(c, vec3f(0.11, 0.055, 0.03), bar * dots * det * select(1.0, 0.0, abs(n.y) > 0.5));
    return Wall(c, 0.97);
  }
  var c = brick(vec2f(along, v), vec2f(px), seed) * (0.62 + 0.5 * g);
  c = mix(c, vec3f(0.3, 0.28, 0.25), 0.25 * vnoise(vec2f(along, v) * 6.0));
  let skin = min(min(bp.x, size.x - bp.x), min(bp.z, size.z - bp.z));
  c = mix(c, base * 0.92, 1.0 - sstep(0.03, 0.05, skin));
  return Wall(c, 0.95);
}

// A plate's face that was inside the building: floor boards, ceiling or painted plaster.
fn inside(bp: vec3f, n: vec3f, seed: f32, slab: bool) -> Wall {
  if (slab && n.y > 0.5) {
    let plank = hash12(vec2f(floor(bp.x / 0.16), floor(bp.z / 1.8 + hash12(vec2f(floor(bp.x / 0.16), seed)))));
    return Wall(vec3f(0.3, 0.2, 0.12) * (0.75 + 0.5 * plank), 0.85);
  }
  if (slab && n.y < -0.5) { return Wall(vec3f(0.5, 0.48, 0.44), 0.95); }
  return Wall(mix(vec3f(0.56, 0.5, 0.41), vec3f(0.42, 0.47, 0.44), fract(seed * 7.3)), 0.92);
}

// The outside of a building or one of its pieces. `n` is the normal in the building's own frame.
fn facade(wp: vec3f, n: vec3f, lp: vec3f, size: vec3f, base: vec3f, extra: vec4f, px: f32, code: f32) -> Wall {
  let bp = in_building(lp, size);
  let seed = extra.x;
  let floors = extra.z;
  let own = own_side(bp, n, size);
  let v = street_v(bp, floors);
  if (code > 0.1) {
    let slab = code > 1.5;
    let c = select(code, code - 2.0, slab);
    if (c > 0.9 || (c > 0.5 && !own)) { return fractured(bp, n, size, base, px, seed, slab, v); }
    if (!own) { return inside(bp, n, seed, slab); }
  } else if (!own) {
    return broken(bp, n, px, seed, v);
  }
  if (n.y > 0.5) {
    let g = vnoise(bp.xz * 0.6 + seed * 9.0);
    var c = vec3f(0.1, 0.097, 0.092) * (0.7 + 0.6 * g);
    let e = min(min(bp.x, size.x - bp.x), min(bp.z, size.z - bp.z));
    c = mix(c, base * 0.85, 1.0 - sstep(0.4, 0.6, e));
    return Wall(c, 0.95);
  }
  if (n.y < -0.5) { return Wall(base * 0.5, 1.0); }

  let face = wall_face(n);
  let u = wall_u(bp, face);
  let w = wall_width(size, face);
  let t = select(vec3f(1.0, 0.0, 0.0), vec3f(0.0, 0.0, 1.0), face < 2);
  let fu = footprint(wp, n, t, px);
  let fv = footprint(wp, n, vec3f(0.0, 1.0, 0.0), px);
  let det = sstep(0.12, 0.04, max(fu, fv));
  var alb = base * (0.86 + 0.26 * vnoise(vec2f(u, v) * 0.7 + seed * 3.0)) * mix(0.68, 1.0, sstep(0.0, 1.4, v));
  var rough = 0.92;
  if (!LITE) {
    let wn = vnoise(vec2f(u, v) * 1.1 + seed * 5.0) * 0.65 + vnoise(vec2f(u, v) * 3.7 + seed * 2.0) * 0.35;
    let worn = sstep(0.8, 0.83, wn + (1.0 - sstep(0.0, 2.5, v)) * 0.15);
    alb = mix(alb, brick(vec2f(u, v), vec2f(fu, fv), seed), worn);
  }
  var mean = alb;
  var in_window = false;

  if (floors > 0.5) {
    let bays = max(1.0, round(w / W_BAY));
    let bw = w / bays;
    let bay = floor(u / bw);
    let ax = abs(u / bw - bay - 0.5) * bw;
    let storey = floor(v / C_FLOOR);
    let sv = v / C_FLOOR - storey;
    let shop = storey < 0.5;
    let half = select(0.22, 0.39, shop) * bw;
    let sill = select(0.27, 0.03, shop);
    let head = select(0.84, 0.8, shop);
    let id = hash12(vec2f(bay + f32(face) * 37.0 + seed * 91.0, storey + seed * 13.0));
    let top = floors * C_FLOOR;
    // A string course at each slab, a cornice and its shadow under the parapet.
    let slab = abs(v - C_FLOOR * round(v / C_FLOOR));
    if (v > 0.5 && v < top - 0.5) { alb *= mix(1.0, 1.1, (1.0 - sstep(0.06, 0.09, slab)) * det); }
    if (v >= top && v < top + 0.28) { alb = base * 1.08; }
    if (v < top && v > top - 0.3) { alb *= mix(0.7, 1.0, sstep(0.0, 0.3, top - v)); }
    mean = mix(mean, vec3f(0.034, 0.036, 0.038), 0.3 * (head - sill) * 0.44);
    let rows_up = v >= 0.0 && v < top;
    if (rows_up && ax < half && sv >= sill && sv <= head) {
      in_window = true;
      let edge = min(half - ax, min(sv - sill, head - sv) * C_FLOOR);
      var wc = vec3f(0.0);
      var wr = 0.08;
      if (edge < 0.07) {
        wc = vec3f(0.5, 0.49, 0.46);
        wr = 0.6;
      } else if (shop && id < 0.3) {
        let rib = 0.5 + 0.5 * pulse(v / 0.09, 0.2, fv / 0.09);
        wc = vec3f(0.3, 0.3, 0.31) * mix(0.85, mix(0.7, 1.0, rib), det);
        wr = 0.55;
      } else if (!shop && id < 0.24) {
        let k = fract(id * 17.0);
        let paint = select(select(vec3f(0.2, 0.24, 0.28), vec3f(0.22, 0.12, 0.07), k < 0.66), vec3f(0.1, 0.2, 0.12), k < 0.33);
        let slat = pulse(v / 0.06, 0.15, fv / 0.06);
        wc = paint * mix(0.85, mix(0.6, 1.0, slat), det);
        wr = 0.75;
      } else {
        wc = mix(vec3f(0.018, 0.022, 0.028), vec3f(0.05, 0.05, 0.048), id);
        if (id > 0.75 && sv > 0.5 * (sill + head)) { wc = vec3f(0.3, 0.26, 0.2) * (0.8 + 0.3 * fract(id * 29.0)); wr = 0.9; }
      }
      // The reveal's shade near the head.
      wc *= mix(0.55, 1.0, sstep(0.0, 0.25, (head - sv) * C_FLOOR));
      alb = wc;
      rough = wr;
    } else if (rows_up && ax < half + 0.06 && sv < sill && sv > sill - 0.04 / C_FLOOR && !shop) {
      alb = vec3f(0.52, 0.5, 0.46);
    } else if (!LITE && rows_up && ax < half && sv < sill && !shop) {
      let streak = sstep(0.55, 0.8, vnoise(vec2f(u * 9.0, v * 0.6 + seed))) * (1.0 - sstep(0.0, 1.2, (sill - sv) * C_FLOOR));
      alb *= 1.0 - 0.3 * streak * det;
    }
  }

  var d = wall_seen;
  if (d < 0.0) { d = wall_damage(extra.w, floors, size, face, u, v); }
  if (d > 0.01) {
    let rag = wall_rag(u, v, seed);
    d += rag;
    let du = wall_damage(extra.w, floors, size, face, u + 0.2, v) + wall_rag(u + 0.2, v, seed) - d;
    let dv = wall_damage(extra.w, floors, size, face, u, v + 0.2) + wall_rag(u, v + 0.2, seed) - d;
    let bw = clamp(length(vec2f(du, dv)) * 0.5, 0.0, 0.2);
    let h = max(0.03, bw);
    let bared = sstep(W_BARED - h, W_BARED + h, d);
    let rim = sstep(W_BARED - h - 0.1, W_BARED - h, d) * (1.0 - bared);
    alb = mix(alb, vec3f(0.56, 0.54, 0.5), rim * 0.8);
    var inner = brick(vec2f(u, v), vec2f(fu, fv), seed) * mix(1.0, 0.45, sstep(W_BARED, W_HOLE, d));
    if (in_window) { inner = vec3f(0.025, 0.024, 0.022); }
    alb = mix(alb, inner, bared);
    alb *= 1.0 - 0.55 * sstep(0.61 - bw, 0.73 + bw, d);
    rough = mix(rough, 0.95, bared);
  }
  let far = sstep(0.09, 0.22, px);
  return Wall(mix(alb, mean, far), mix(rough, 0.85, far));
}

// Buildings between the eye and the player's mech open round the line to it, with a dithered rim.
fn cut_out(wp: vec3f, pixel: vec2f) -> bool {
  let s = G.subject;
  if (s.w < 0.02) { return false; }
  let e = G.cam_pos.xyz;
  let seg = s.xyz - e;
  let len = length(seg);
  if (len < 1e-3) { return false; }
  let t = dot(wp - e, seg) / (len * len);
  if (t <= 0.0 || t >= 1.0 - 2.5 / len) { return false; }
  let d = length(wp - (e + seg * t));
  return d < mix(2.5, 7.0, t) * s.w - 1.5 * hash12(floor(pixel));
}
