// The city's ground: streets with their markings, rubble heaps and the pits blasts broke into the
// ground. Plain values only; the caller lights and fogs them.

const C_FLOOR: f32 = 3.2;
const C_PITCH: f32 = 60.0;
const C_STREET: f32 = 20.0;
const C_ROAD: f32 = 13.0;
const C_ORIGIN: vec2f = vec2f(24.0, 58.0);
const C_LEVEL: f32 = 2.0;
const P_HALF: f32 = 260.0;
const P_CELL: f32 = 0.3125;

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
