// The port at night: floodlights with the shade the yard's blocks cast from them, the apron's and
// the lanes' markings and the ground's warmth for the thermal look.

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
