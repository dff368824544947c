// The hash and value noise the simulation computes (there in double precision), step for step.
fn hash12(p: vec2f) -> f32 {
  var p3 = fract(vec3f(p.x, p.y, p.x) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

fn hash22(p: vec2f) -> vec2f {
  var p3 = fract(vec3f(p.x, p.y, p.x) * vec3f(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.xx + p3.yz) * p3.zy);
}

fn vnoise(p: vec2f) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let u = (3.0 - 2.0 * f) * (f * f);
  let a = hash12(i);
  let b = hash12(i + vec2f(1.0, 0.0));
  let c = hash12(i + vec2f(0.0, 1.0));
  let d = hash12(i + vec2f(1.0, 1.0));
  // The simulation's order of operations.
  return ((a - b - c) + d) * u.x * u.y + ((c - a) * u.y + ((b - a) * u.x + a));
}

// Value and slope (d/dx, d/dy) from one set of corner hashes.
fn vnoise_d(p: vec2f) -> vec3f {
  let i = floor(p);
  let f = fract(p);
  let u = f * f * (3.0 - 2.0 * f);
  let du = 6.0 * f * (1.0 - f);
  let a = hash12(i);
  let b = hash12(i + vec2f(1.0, 0.0));
  let c = hash12(i + vec2f(0.0, 1.0));
  let d = hash12(i + vec2f(1.0, 1.0));
  let k = a - b - c + d;
  let v = a + (b - a) * u.x + (c - a) * u.y + k * u.x * u.y;
  return vec3f(v, du.x * (b - a + k * u.y), du.y * (c - a + k * u.x));
}

fn fbm3(p0: vec2f) -> f32 {
  var p = p0;
  var sum = 0.0;
  var amp = 0.5;
  for (var o = 0; o < 3; o++) {
    sum += amp * vnoise(p);
    p = 2.03 * p + vec2f(1.7, 9.2);
    amp *= 0.5;
  }
  return sum / 0.875;
}

// The lake ice's cell hash, bit for bit the simulation's.
fn ice_hash(c: vec2i, k: u32) -> f32 {
  var h = (bitcast<u32>(c.x) * 0x8da6b343u) ^ (bitcast<u32>(c.y) * 0xd8163841u) ^ (k * 0xcb1ab31fu);
  h ^= h >> 13u;
  h *= 0x5bd1e995u;
  h ^= h >> 15u;
  return f32(h & 0xffffffu) / 16777216.0;
}
