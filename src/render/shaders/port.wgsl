// The port at night: floodlights with the shade the yard's blocks cast from them, the apron's and
// the lanes' markings, the ground's warmth for the thermal look, and the steel of containers,
// warehouses, the ship, cranes, lamps and quay edges.

const P_LANE_X0: f32 = -198.0;
const P_PITCH_X: f32 = 66.0;
const P_LANE_WX: f32 = 14.0;
const P_LANE_Z0: f32 = -108.0;
const P_PITCH_Z: f32 = 27.0;
const P_LANE_WZ: f32 = 12.0;
const P_COLS: i32 = 6;
const P_ROWS: i32 = 11;
const P_QUAY: f32 = -150.0;
const P_TIER: f32 = 2.59;
const P_WIDE: f32 = 2.44;
const P_REACH: f32 = 32.0;
const P_FLOODS: i32 = 16;

struct Flood {
  diff: vec3f,
  spec: vec3f,
}

struct PortSurf {
  albedo: vec3f,
  rough: f32,
  metal: f32,
  n: vec3f,
  emis: vec3f,
}

// The yard block under a point, or -1 on the lanes and outside the grid.
fn p_block(xz: vec2f) -> i32 {
  let fx = (xz.x - P_LANE_X0) / P_PITCH_X;
  let fz = (xz.y - P_LANE_Z0) / P_PITCH_Z;
  let i = i32(floor(fx));
  let j = i32(floor(fz));
  if (i < 0 || j < 0 || i >= P_COLS || j >= P_ROWS) { return -1; }
  let lx = (fx - f32(i)) * P_PITCH_X;
  let lz = (fz - f32(j)) * P_PITCH_Z;
  if (lx <= 0.5 * P_LANE_WX || lx >= P_PITCH_X - 0.5 * P_LANE_WX) { return -1; }
  if (lz <= 0.5 * P_LANE_WZ || lz >= P_PITCH_Z - 0.5 * P_LANE_WZ) { return -1; }
  return j * P_COLS + i;
}

fn p_top(b: i32) -> f32 {
  let v = G.tops[b / 4];
  let k = b % 4;
  return select(select(select(v.w, v.z, k == 2), v.y, k == 1), v.x, k == 0);
}

// How much of a lamp's light reaches p past the stacks on the way.
fn p_shade(p: vec3f, lamp: vec3f) -> f32 {
  var lit = 1.0;
  let d = lamp - p;
  let n = select(5, 2, LITE);
  for (var k = 0; k < n; k++) {
    var f = 0.08;
    if (LITE) {
      f = select(0.34, 0.12, k == 0);
    } else {
      f = select(select(select(select(0.55, 0.38, k == 3), 0.26, k == 2), 0.16, k == 1), 0.08, k == 0);
    }
    let q = p + f * d;
    let b = p_block(q.xz);
    if (b >= 0) {
      let top = p_top(b);
      lit = min(lit, sstep(top - 0.6, top + 0.6, q.y));
    }
  }
  return lit;
}

fn flood_light(wp: vec3f, n: vec3f, v: vec3f, rough: f32) -> Flood {
  var out = Flood(vec3f(0.0), vec3f(0.0));
  if (dbg(2048u)) { return out; }
  let count = select(P_FLOODS, 4, LITE);
  for (var k = 0; k < count; k++) {
    let col = G.floods[2 * k + 1];
    if (col.w < 0.5) { continue; }
    let lamp = G.floods[2 * k].xyz;
    let h = length(lamp.xz - wp.xz);
    if (h >= P_REACH) { continue; }
    let d = lamp - wp;
    let dist = length(d);
    let l = d / max(dist, 1e-4);
    let ndl = dot(n, l);
    if (ndl <= 0.0) { continue; }
    let kk = (1.0 - sstep(9.6, P_REACH, h)) / (dist * dist + 4.0) * sstep(2.0, 4.5, dist);
    if (kk <= 0.0) { continue; }
    let e = col.xyz * kk * p_shade(wp + 0.3 * n, lamp);
    out.diff += e * ndl;
    out.spec += e * ggx(n, v, l, max(rough, 0.08)) * 0.6;
  }
  return out;
}

// Distance to the nearest line of a set every `period` metres, from `offset`.
fn p_line(x: f32, period: f32, offset: f32) -> f32 {
  let t = (x - offset) / period;
  return abs(t - round(t)) * period;
}

fn port_ground(xz: vec2f, px: f32) -> vec3f {
  let detail = sstep(0.12, 0.04, px);
  let worn = (0.55 + 0.45 * vnoise(1.9 * xz)) * mix(0.35, 1.0, detail);
  if (xz.y < -114.0) {
    // The apron: concrete slabs, oil, the crane rails and the quay's painted edge.
    var c = vec3f(0.26, 0.25, 0.235) * (0.86 + 0.22 * vnoise(0.45 * xz)) * (0.94 + 0.12 * mix(0.5, vnoise(2.9 * xz), detail));
    c *= 0.92 + 0.16 * hash12(floor(xz / 6.0) + vec2f(3.0, 5.0));
    let joint = 1.0 - sstep(0.03, 0.06 + px, min(p_line(xz.x, 6.0, 0.0), p_line(xz.y, 6.0, 0.0)));
    c *= 1.0 - 0.45 * joint * detail;
    c *= 1.0 - 0.4 * sstep(0.68, 0.8, vnoise(0.35 * xz + vec2f(11.0, 4.0)));
    for (var r = 0; r < 2; r++) {
      let dz = abs(xz.y - select(-118.0, -144.0, r == 0));
      let bed = 1.0 - sstep(0.35, 0.45, dz);
      c = mix(c, vec3f(0.05, 0.048, 0.045), bed);
      let steel = 1.0 - sstep(0.03, 0.05 + px, abs(dz - 0.18));
      c = mix(c, vec3f(0.32, 0.32, 0.34), steel * mix(0.4, 1.0, detail));
    }
    let edge = xz.y - P_QUAY;
    if (edge >= 0.0 && edge < 1.2) {
      let on = fract((xz.x + xz.y) / 2.8) < 0.5;
      let stripe = select(vec3f(0.03, 0.03, 0.03), vec3f(0.55, 0.42, 0.04), on);
      c = mix(c, mix(vec3f(0.29, 0.225, 0.035), stripe, detail), 1.0 - sstep(1.1, 1.2, edge));
    }
    return c;
  }
  // The yard's asphalt.
  var c = vec3f(0.085, 0.085, 0.088) * (0.85 + 0.3 * vnoise(0.6 * xz)) * (0.93 + 0.14 * mix(0.5, vnoise(3.3 * xz), detail));
  c = mix(c, vec3f(0.065, 0.065, 0.068), sstep(0.72, 0.74, vnoise(0.09 * xz + vec2f(2.0, 8.0))));
  let b = p_block(xz);
  if (b >= 0) {
    // Slot outlines every 13 m by 2.5 m.
    let line = 1.0 - sstep(0.04, 0.08 + px, min(p_line(xz.x, 13.0, P_LANE_X0 + 0.5 * P_LANE_WX),
                                                 p_line(xz.y, 2.5, P_LANE_Z0 + 0.5 * P_LANE_WZ)));
    return mix(c, vec3f(0.42, 0.42, 0.4), 0.6 * line * worn);
  }
  let inside = xz.x > P_LANE_X0 - 0.5 * P_LANE_WX && xz.x < P_LANE_X0 + f32(P_COLS) * P_PITCH_X + 0.5 * P_LANE_WX &&
               xz.y < P_LANE_Z0 + f32(P_ROWS) * P_PITCH_Z + 0.5 * P_LANE_WZ;
  if (!inside) { return c; }
  let ax = p_line(xz.x, P_PITCH_X, P_LANE_X0);
  let az = p_line(xz.y, P_PITCH_Z, P_LANE_Z0);
  var across = az;
  var along = xz.x;
  var half = 0.5 * P_LANE_WZ;
  if (ax <= 0.5 * P_LANE_WX && (ax / P_LANE_WX < az / P_LANE_WZ || az > 0.5 * P_LANE_WZ)) {
    across = ax;
    along = xz.y;
    half = 0.5 * P_LANE_WX;
  }
  let edge_line = 1.0 - sstep(0.06, 0.1 + px, abs(across - (half - 0.6)));
  c = mix(c, vec3f(0.5, 0.38, 0.05), 0.8 * edge_line * worn);
  let dash = select(0.0, 1.0, fract(along / 5.0) < 0.55);
  let mid = (1.0 - sstep(0.06, 0.1 + px, across)) * dash;
  return mix(c, vec3f(0.45, 0.45, 0.42), mid * worn);
}

fn port_ground_heat(xz: vec2f) -> f32 {
  return select(0.21, 0.17, xz.y < -114.0) + vnoise(0.25 * xz) * 0.025 + vnoise(1.3 * xz) * 0.012;
}

// The eleven liveries by floor(h x 11); selects, not a table indexed at run time.
fn p_livery(h: f32) -> vec3f {
  let k = floor(h * 11.0);
  var c = vec3f(0.12, 0.12, 0.13);
  c = select(c, vec3f(0.55, 0.42, 0.04), k == 9.0);
  c = select(c, vec3f(0.03, 0.18, 0.22), k == 8.0);
  c = select(c, vec3f(0.18, 0.07, 0.04), k == 7.0);
  c = select(c, vec3f(0.6, 0.6, 0.58), k == 6.0);
  c = select(c, vec3f(0.22, 0.22, 0.22), k == 5.0);
  c = select(c, vec3f(0.45, 0.37, 0.25), k == 4.0);
  c = select(c, vec3f(0.5, 0.24, 0.02), k == 3.0);
  c = select(c, vec3f(0.06, 0.2, 0.08), k == 2.0);
  c = select(c, vec3f(0.42, 0.05, 0.03), k == 1.0);
  c = select(c, vec3f(0.05, 0.12, 0.28), k <= 0.0);
  return c;
}

// The livery of a container by its line's hue and its tier, as the simulation picks it.
fn p_paint(seed: f32, tier: f32) -> vec3f {
  return p_livery(hash12(vec2f(seed * 13.1 + tier * 7.3, tier + seed)));
}

// 1 on a line of half width `half` every `period`, filtered by the footprint.
fn p_rib(x: f32, period: f32, half: f32, px: f32) -> f32 {
  let d = abs(fract(x / period + 0.5) - 0.5) * period;
  return (1.0 - sstep(half, half + px, d)) * sstep(0.12, 0.04, px);
}

// One container of a tier: bp in metres from its lowest corner (y within the tier), `size` its box.
fn p_container(bp: vec3f, size: vec3f, ln: vec3f, tier: f32, seed: f32, px: f32, crumple: f32, dent: f32,
               burst: f32) -> PortSurf {
  let det = sstep(0.12, 0.04, px);
  var col = p_paint(seed, tier) * (0.85 + 0.3 * hash12(vec2f(seed, 3.1 * tier)));
  var n = ln;
  let y = bp.y;
  var edge = 1.0;
  var dark = false;
  if (abs(ln.y) > 0.5) {
    // The roof, ribbed every 0.6 m.
    let rib = sin(bp.x / 0.6 * 2.0 * PI);
    n = normalize(ln + vec3f(rib * 0.25 * det, 0.0, 0.0));
    col *= 0.85 * (0.94 + 0.06 * rib * det);
    edge = min(min(bp.x, size.x - bp.x), min(bp.z, size.z - bp.z));
  } else if (abs(ln.z) > 0.5) {
    // The sides: ribs every 0.28 m and, on some, the line's name faded in a band.
    let rib = sin(bp.x / 0.28 * 2.0 * PI);
    n = normalize(ln + vec3f(rib * 0.35 * det, 0.0, 0.0));
    col *= 0.93 + 0.07 * rib * det;
    let f = bp.x / max(size.x, 0.01);
    if (hash12(vec2f(seed * 3.7, tier + 11.0)) > 0.45 && y > 0.9 && y < 2.0 && f > 0.12 && f < 0.85) {
      let letters = select(0.3, 1.0, hash12(floor(vec2f(bp.x / 0.55, (y - 0.9) / 0.36)) + seed) > 0.35);
      col = mix(col, vec3f(0.62, 0.61, 0.58), 0.3 * mix(0.6, letters, det));
    }
    edge = min(min(bp.x, size.x - bp.x), min(y, size.y - y));
  } else {
    let door_end = select(-1.0, 1.0, hash12(vec2f(seed, tier)) > 0.5);
    edge = min(min(bp.z, size.z - bp.z), min(y, size.y - y));
    if (sign(ln.x) == door_end) {
      if (burst > 0.5) {
        // The doors are gone: the dark inside, cargo stacked in it.
        dark = true;
        let load = hash12(floor(vec2f(bp.z / 0.8, y / 0.7)) + seed);
        col = select(vec3f(0.012), vec3f(0.05, 0.038, 0.025) * (0.6 + 0.8 * load), load > 0.45 && y < 2.1);
      } else {
        let zs = bp.z / max(size.z, 0.01);
        // Four locking bars and the gap between the leaves.
        let bar = min(min(abs(zs - 0.15), abs(zs - 0.35)), min(abs(zs - 0.65), abs(zs - 0.85))) * size.z;
        let bars = 1.0 - sstep(0.02, 0.03 + px, bar);
        col = mix(col, vec3f(0.14, 0.14, 0.14), bars * det);
        col *= 1.0 - 0.7 * (1.0 - sstep(0.006, 0.012 + px, abs(zs - 0.5) * size.z)) * det;
      }
    } else {
      let rib = sin(bp.z / 0.3 * 2.0 * PI);
      n = normalize(ln + vec3f(0.0, 0.0, rib * 0.3 * det));
      col *= 0.93 + 0.07 * rib * det;
    }
  }
  if (!dark) {
    // Seams between tiers, the corner posts and castings.
    if (abs(ln.y) < 0.5) { col *= mix(1.0, 0.3, (1.0 - sstep(0.02, 0.04 + px, min(y, P_TIER - y))) * det); }
    col *= mix(0.55, 1.0, sstep(0.1, 0.16, edge));
    let streak = sstep(0.62, 0.85, vnoise(vec2f(bp.x * 2.6 + bp.z * 2.6 + seed * 7.0, y * 0.22 + tier))) *
                 sstep(0.4, 0.8, vnoise(vec2f(bp.x * 0.5 + seed * 3.0, tier * 1.7)));
    col = mix(col, vec3f(0.13, 0.05, 0.02), streak * 0.55 * select(1.0, 0.0, ln.y > 0.5));
    col *= mix(0.72, 1.0, sstep(0.0, 0.7, y + tier * P_TIER));
    if (crumple > 0.0) {
      let b = vec3f(vnoise(bp.xy * 1.3 + seed), vnoise(bp.zy * 1.3 + 4.0), vnoise(bp.xz * 1.3 + 9.0)) - 0.5;
      n = normalize(n + b * crumple * 1.2);
      col *= 1.0 - 0.35 * crumple;
    }
    if (dent > 0.02) {
      let b = vec3f(vnoise(bp.xy * 0.7 + seed * 5.0), 0.0, vnoise(bp.zy * 0.7 + seed * 2.0)) - vec3f(0.5, 0.0, 0.5);
      n = normalize(n + b * sstep(0.02, 0.6, dent) * 0.9);
      let scrape = sstep(0.72, 0.76, vnoise(vec2f(bp.x + bp.z, y * 7.0) * vec2f(0.6, 1.0) + seed)) * sstep(0.02, 0.35, dent);
      col = mix(col, vec3f(0.2, 0.19, 0.18), scrape);
    }
    let rough = mix(0.5, 0.85, max(streak, vnoise(bp.xz * 1.7 + y)));
    return PortSurf(col, rough, 0.25, n, vec3f(0.0));
  }
  return PortSurf(col, 0.95, 0.0, n, vec3f(0.0));
}

// The distance to the nearest edge of the face a box's normal names.
fn p_edge(bp: vec3f, size: vec3f, ln: vec3f) -> f32 {
  let lo = min(bp, size - bp);
  if (abs(ln.y) > 0.5) { return min(lo.x, lo.z); }
  if (abs(ln.x) > 0.5) { return min(lo.y, lo.z); }
  return min(lo.x, lo.y);
}

fn port_surface(wp: vec3f, lp: vec3f, size: vec3f, ln: vec3f, base: vec3f, extra: vec4f, aux: vec4f, px: f32) -> PortSurf {
  let kind = i32(round(extra.x));
  let seed = extra.y;
  let bp = (lp + 0.5) * size;
  let det = sstep(0.12, 0.04, px);
  let side = abs(ln.y) < 0.5;
  let u = select(bp.z, bp.x, abs(ln.z) > 0.5);
  if (kind == 0) {
    let tier = clamp(floor(bp.y / P_TIER), 0.0, max(extra.z - 1.0, 0.0));
    let one = vec3f(size.x, P_TIER, size.z);
    return p_container(vec3f(bp.x, bp.y - tier * P_TIER, bp.z), one, ln, tier, seed, px, 0.0, 0.0, 0.0);
  }
  if (kind == 1) { return p_container(bp, size, ln, aux.x, seed, px, aux.y, aux.z, aux.w); }
  if (kind == 9) {
    // A torn piece of a container, shaded where it was on it; its inner face dark with cargo dust.
    let whole = vec3f(extra.z, P_TIER, P_WIDE);
    let cp = aux.yzw + bp;
    let tier = floor(aux.x);
    if (dot(ln, 0.5 * whole - cp) > 0.0) {
      return PortSurf(vec3f(0.03, 0.026, 0.022) * (0.7 + 0.6 * vnoise(cp.xy * 2.0)), 0.9, 0.1, ln, vec3f(0.0));
    }
    return p_container(cp, whole, ln, tier, seed, px, 0.0, fract(aux.x), 0.0);
  }
  if (kind == 2) {
    // A warehouse: roof with skylights, ribbed walls, roller doors with a lamp over each, windows high up.
    var col = base;
    var emis = vec3f(0.0);
    var n = ln;
    if (ln.y > 0.5) {
      col = vec3f(0.2, 0.2, 0.21) * (0.85 + 0.3 * vnoise(bp.xz * 0.3));
      let sky = 1.0 - sstep(0.7, 0.9, abs(fract(bp.x / 9.0) - 0.5) * 9.0);
      col = mix(col, vec3f(0.45, 0.47, 0.5), sky);
    } else if (side) {
      let rib = sin(u / 0.25 * 2.0 * PI);
      n = normalize(ln + select(vec3f(0.0, 0.0, rib * 0.3 * det), vec3f(rib * 0.3 * det, 0.0, 0.0), abs(ln.z) > 0.5));
      col *= 0.92 + 0.08 * rib * det;
      let w = select(size.z, size.x, abs(ln.z) > 0.5);
      let dc = (floor(u / 16.0) + 0.5) * 16.0;
      let du = abs(u - dc);
      if (dc > 4.0 && dc < w - 4.0) {
        if (du < 2.5 && bp.y < 6.0) {
          col = vec3f(0.26, 0.26, 0.25) * (0.85 + 0.15 * sin(bp.y / 0.12 * 2.0 * PI) * det);
        }
        if (du < 0.35 && bp.y > 6.3 && bp.y < 6.6) { emis = vec3f(1.0, 0.62, 0.3) * 6.0; }
      }
      let wy = bp.y - (size.y - 2.4);
      if (wy > 0.0 && wy < 1.0 && abs(fract(u / 4.0) - 0.5) * 4.0 < 0.9) {
        col = vec3f(0.02, 0.022, 0.025);
        if (hash12(vec2f(floor(u / 4.0), seed + ln.x * 3.0 + ln.z * 5.0)) > 0.72) { emis = vec3f(1.0, 0.8, 0.55) * 0.6; }
      }
      col *= mix(0.7, 1.0, sstep(0.0, 1.5, bp.y));
    }
    return PortSurf(col, 0.7, 0.4, n, emis);
  }
  if (kind == 3) {
    // The hull: antifouling red low down, black above in seamed plates, a green-grey deck.
    if (ln.y > 0.5) { return PortSurf(vec3f(0.16, 0.19, 0.16) * (0.85 + 0.3 * vnoise(bp.xz * 0.4)), 0.8, 0.35, ln, vec3f(0.0)); }
    var col = select(vec3f(0.03, 0.03, 0.032), vec3f(0.22, 0.03, 0.02), wp.y < 1.2);
    let seam = max(p_rib(u, 10.0, 0.03, px), p_rib(bp.y, 2.4, 0.03, px));
    col *= 1.0 - 0.4 * seam;
    let streak = sstep(0.62, 0.85, vnoise(vec2f(u * 1.8 + seed, bp.y * 0.15))) * sstep(0.3, 0.7, vnoise(vec2f(u * 0.2, 3.0)));
    col = mix(col, vec3f(0.13, 0.05, 0.02), streak * 0.5);
    return PortSurf(col, 0.65, 0.35, ln, vec3f(0.0));
  }
  if (kind == 4) {
    var col = base * (0.88 + 0.24 * vnoise(vec2f(u, bp.y) * 0.8 + seed));
    var emis = vec3f(0.0);
    if (extra.z > 1.5 && extra.z < 2.5 && side) {
      // A truss: diagonals between the chords, the panels between them dark.
      let s = max(min(size.y, select(size.z, size.x, abs(ln.z) > 0.5)), 0.5);
      let a = abs(fract((u + bp.y) / s) - 0.5) * s;
      let b = abs(fract((u - bp.y) / s) - 0.5) * s;
      let chord = min(bp.y, size.y - bp.y);
      let member = max(1.0 - sstep(0.12 * s, 0.16 * s, min(a, b)), 1.0 - sstep(0.1 * s, 0.14 * s, chord));
      col *= mix(0.25, 1.0, member);
    }
    if (extra.z > 2.5 && side) {
      // A machinery house with lit windows.
      let wy = bp.y / max(size.y, 0.01);
      if (wy > 0.45 && wy < 0.75 && abs(fract(u / 2.0) - 0.5) * 2.0 < 0.55) {
        col = vec3f(0.02, 0.022, 0.025);
        if (hash12(vec2f(floor(u / 2.0), seed + ln.x + 2.0 * ln.z)) > 0.5) { emis = vec3f(1.0, 0.85, 0.6) * 0.8; }
      }
    }
    return PortSurf(col, 0.6, 0.3, ln, emis);
  }
  if (kind == 5) {
    // A floodlight head: glass inside the rim of its downward face, all round for a beacon.
    let beacon = abs(seed - 2.0) < 0.5;
    let out = abs(seed - 1.0) < 0.5;
    var glass = 0.0;
    if (beacon || ln.y < -0.5) { glass = sstep(0.06, 0.1, p_edge(bp, size, ln)); }
    let col = mix(vec3f(0.06, 0.06, 0.065), vec3f(0.3, 0.3, 0.3), glass);
    var emis = vec3f(0.0);
    if (!out) { emis = base * glass * extra.z * 14.0; }
    return PortSurf(col, mix(0.6, 0.1, glass), 0.2, ln, emis);
  }
  if (kind == 6) {
    // A quay edge: concrete, its top edge in yellow and black.
    var col = vec3f(0.3, 0.29, 0.27) * (0.8 + 0.35 * vnoise(vec2f(u, bp.y) * 0.9));
    if (ln.y > 0.5 || bp.y > size.y - 0.15) {
      let on = fract((wp.x + wp.z) / 2.8) < 0.5;
      col = mix(vec3f(0.29, 0.225, 0.035), select(vec3f(0.03, 0.03, 0.03), vec3f(0.55, 0.42, 0.04), on), det);
    }
    return PortSurf(col, 0.9, 0.0, ln, vec3f(0.0));
  }
  if (kind == 7) {
    // The bridge or a crane's cab: storeys of 2.8 m with windows every 1.8 m, some lit.
    var col = base * (0.9 + 0.2 * vnoise(vec2f(u, bp.y) * 0.5));
    var emis = vec3f(0.0);
    if (side) {
      let st = floor(bp.y / 2.8);
      let sv = bp.y / 2.8 - st;
      if (sv > 0.35 && sv < 0.8 && abs(fract(u / 1.8) - 0.5) * 1.8 < 0.6) {
        col = vec3f(0.02, 0.022, 0.026);
        if (hash12(vec2f(floor(u / 1.8) + seed * 7.0, st + ln.x * 3.0 + ln.z * 5.0)) >= 0.45) { emis = vec3f(1.0, 0.8, 0.55) * 1.4; }
      }
    }
    return PortSurf(col, 0.5, 0.3, ln, emis);
  }
  return PortSurf(base * 0.6, 0.4, 0.8, ln, vec3f(0.0));
}
