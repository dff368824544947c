// The air near the ground: a compressible flow on a staggered 192 x 192 grid of 1.25 m cells that
// follows the action. The constants N, DX, C, SUB, SPONGE, VORT, UMAX, M and U10 are put in front.
struct Params {  // 72 bytes
  origin: vec2f,
  amb: vec2f,
  dt: f32,
  nops: u32,
  op0: u32,
  mean: f32,
  shift: vec2i,
  fscale: f32,
  foff: f32,
  sub: f32,
  begin: u32,
  frame_shift: vec2i,
  frame_dt: f32,
  felt_half: u32,
}

struct Op {  // 32 bytes: (x, z, radius, kind), (vx, vz, rate, mass source)
  a: vec4f,
  b: vec4f,
}

@group(0) @binding(0) var<uniform> P: Params;
@group(0) @binding(1) var<storage, read> src: array<vec4f>;
@group(0) @binding(2) var<storage, read_write> dst: array<vec4f>;
@group(0) @binding(3) var<storage, read_write> surf: array<vec4f>;
@group(0) @binding(4) var<storage, read_write> curl: array<f32>;
@group(0) @binding(5) var<storage, read_write> divs: array<f32>;
@group(0) @binding(6) var<storage, read> ops: array<Op>;
@group(0) @binding(7) var fields: texture_2d<f32>;
@group(0) @binding(8) var samp: sampler;
@group(0) @binding(9) var out_tex: texture_storage_2d<rgba16float, write>;
@group(0) @binding(10) var<storage, read_write> rb: array<u32>;
@group(0) @binding(11) var<storage, read_write> felt: array<vec2f>;

const L: i32 = N + 1;

fn si(i: i32, j: i32) -> i32 { return clamp(i, 0, N) + clamp(j, 0, N) * L; }
fn ci(i: i32, j: i32) -> i32 { return clamp(i, 0, N - 1) + clamp(j, 0, N - 1) * N; }
fn bad(x: f32) -> bool { return (bitcast<u32>(x) & 0x7f800000u) == 0x7f800000u; }
fn tame(x: f32, lim: f32) -> f32 {
  if (bad(x)) { return 0.0; }
  return clamp(x, -lim, lim);
}
fn world(g: vec2f) -> vec2f { return P.origin + g * DX; }

// Bilinear over a component of the lattice, its samples at integer (i, j) in the given ranges.
fn lerp_u(x: f32, z: f32) -> f32 {
  let px = clamp(x, 0.0, f32(N));
  let pz = clamp(z - 0.5, 0.0, f32(N - 1));
  let i = min(i32(floor(px)), N - 1);
  let j = min(i32(floor(pz)), N - 2);
  let f = vec2f(px - f32(i), pz - f32(j));
  let a = mix(src[si(i, j)].x, src[si(i + 1, j)].x, f.x);
  let b = mix(src[si(i, j + 1)].x, src[si(i + 1, j + 1)].x, f.x);
  return mix(a, b, f.y);
}
fn lerp_v(x: f32, z: f32) -> f32 {
  let px = clamp(x - 0.5, 0.0, f32(N - 1));
  let pz = clamp(z, 0.0, f32(N));
  let i = min(i32(floor(px)), N - 2);
  let j = min(i32(floor(pz)), N - 1);
  let f = vec2f(px - f32(i), pz - f32(j));
  let a = mix(src[si(i, j)].y, src[si(i + 1, j)].y, f.x);
  let b = mix(src[si(i, j + 1)].y, src[si(i + 1, j + 1)].y, f.x);
  return mix(a, b, f.y);
}
fn sc(x: f32, z: f32) -> vec2f {
  let px = clamp(x - 0.5, 0.0, f32(N - 1));
  let pz = clamp(z - 0.5, 0.0, f32(N - 1));
  let i = min(i32(floor(px)), N - 2);
  let j = min(i32(floor(pz)), N - 2);
  let f = vec2f(px - f32(i), pz - f32(j));
  let a = mix(src[si(i, j)].zw, src[si(i + 1, j)].zw, f.x);
  let b = mix(src[si(i, j + 1)].zw, src[si(i + 1, j + 1)].zw, f.x);
  return mix(a, b, f.y);
}
fn vc(i: i32, j: i32) -> vec2f {
  let c = vec2i(clamp(i, 0, N - 1), clamp(j, 0, N - 1));
  return vec2f((src[si(c.x, c.y)].x + src[si(c.x + 1, c.y)].x) * 0.5,
               (src[si(c.x, c.y)].y + src[si(c.x, c.y + 1)].y) * 0.5);
}

@compute @workgroup_size(8, 8) fn shift(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i > N || j > N) { return; }
  let s = vec2i(i, j) + P.shift;
  if (s.x >= 0 && s.x <= N && s.y >= 0 && s.y <= N) {
    dst[si(i, j)] = src[si(s.x, s.y)];
  } else {
    dst[si(i, j)] = vec4f(P.amb, 0.0, 0.0);
  }
}

@compute @workgroup_size(8, 8) fn surface(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i >= N || j >= N) { return; }
  let xz = world(vec2f(f32(i) + 0.5, f32(j) + 0.5));
  let f = textureSampleLevel(fields, samp, xz * P.fscale + P.foff, 0.0);
  let forest = clamp(f.b, 0.0, 1.0);
  // Log-law ratios for a roughness of about 0.01 m on water, 0.05 m on meadow, 1 m in wood.
  if (f.r < 0.0) {
    surf[ci(i, j)] = vec4f(1.3, 0.08, 1.0, 0.0);
  } else {
    surf[ci(i, j)] = vec4f(1.0 - 0.6 * forest, 0.16 + 0.9 * forest, 0.0, 0.0);
  }
}

@compute @workgroup_size(8, 8) fn init(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i > N || j > N) { return; }
  dst[si(i, j)] = vec4f(P.amb * surf[ci(i, j)].x, 0.0, 0.0);
}

@compute @workgroup_size(8, 8) fn advect(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i > N || j > N) { return; }
  let k = P.dt / DX;
  var s = src[si(i, j)];
  if (j < N) {
    let p = vec2f(f32(i), f32(j) + 0.5);
    let b = p - vec2f(s.x, lerp_v(p.x, p.y)) * k;
    s.x = lerp_u(b.x, b.y);
  }
  if (i < N) {
    let p = vec2f(f32(i) + 0.5, f32(j));
    let b = p - vec2f(lerp_u(p.x, p.y), s.y) * k;
    s.y = lerp_v(b.x, b.y);
  }
  if (i < N && j < N) {
    let p = vec2f(f32(i) + 0.5, f32(j) + 0.5);
    let vel = vc(i, j);
    let b = p - vel * k;
    s.z = sc(b.x, b.y).x;
    if (surf[ci(i, j)].z > 0.5) {
      let b2 = p - vel * k * 0.05;
      let f = sc(b2.x, b2.y).y;
      let cover = min(4.0 * 3.8e-6 * pow(length(vel), 3.4), 0.7);
      let rise = 1.0 - exp(-P.dt / 0.15);
      if (cover > f) { s.w = f + (cover - f) * rise; } else { s.w = f * exp(-P.dt / 4.0); }
    } else {
      s.w = 0.0;
    }
  }
  dst[si(i, j)] = s;
}

@compute @workgroup_size(8, 8) fn vorticity(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i >= N || j >= N) { return; }
  let sx = select(2.0, 1.0, i == 0 || i == N - 1);
  let sz = select(2.0, 1.0, j == 0 || j == N - 1);
  let dv = (vc(min(i + 1, N - 1), j).y - vc(max(i - 1, 0), j).y) / (sx * DX);
  let du = (vc(i, min(j + 1, N - 1)).x - vc(i, max(j - 1, 0)).x) / (sz * DX);
  curl[ci(i, j)] = dv - du;
}

fn confinement(i: i32, j: i32) -> vec2f {
  if (i < 1 || j < 1 || i > N - 2 || j > N - 2) { return vec2f(0.0); }
  let w = curl[ci(i, j)];
  let g = vec2f(abs(curl[ci(i + 1, j)]) - abs(curl[ci(i - 1, j)]),
                abs(curl[ci(i, j + 1)]) - abs(curl[ci(i, j - 1)])) * 0.5;
  let n = g / (length(g) + 1e-5);
  return vec2f(n.y * w, -n.x * w) * VORT * DX;
}

fn shell_amp(r: f32, power: f32) -> f32 {
  let q = (r - 5.0) / (0.8 * DX);
  return min(U10 * sqrt(max(power, 0.0)) * 10.0 / max(r, 5.0), UMAX) * exp(-q * q);
}

@compute @workgroup_size(8, 8) fn forces(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i > N || j > N) { return; }
  var s = src[si(i, j)];
  let dt = P.dt;
  let xface = i > 0 && i < N && j < N;
  let zface = j > 0 && j < N && i < N;
  if (xface) {
    let a = surf[ci(i - 1, j)];
    let b = surf[ci(i, j)];
    let t = P.amb.x * (a.x + b.x) * 0.5;
    s.x = t + (s.x - t) * exp(-(a.y + b.y) * 0.5 * dt);
    s.x += (confinement(i - 1, j).x + confinement(i, j).x) * 0.5 * dt;
  }
  if (zface) {
    let a = surf[ci(i, j - 1)];
    let b = surf[ci(i, j)];
    let t = P.amb.y * (a.x + b.x) * 0.5;
    s.y = t + (s.y - t) * exp(-(a.y + b.y) * 0.5 * dt);
    s.y += (confinement(i, j - 1).y + confinement(i, j).y) * 0.5 * dt;
  }
  let cell = i < N && j < N;
  let fx = world(vec2f(f32(i), f32(j) + 0.5));
  let fz = world(vec2f(f32(i) + 0.5, f32(j)));
  let fc = world(vec2f(f32(i) + 0.5, f32(j) + 0.5));
  var div_src = 0.0;
  for (var k = 0u; k < P.nops; k++) {
    let op = ops[P.op0 + k];
    let c = op.a.xy;
    let r = max(op.a.z, 1e-3);
    if (op.a.w == 1.0) {
      if (P.begin != 1u) { continue; }
      let power = op.b.w;
      let dx = fx - c;
      let rx = length(dx);
      if (xface && rx > 0.1) { s.x += shell_amp(rx, power) * dx.x / rx; }
      let dz = fz - c;
      let rz = length(dz);
      if (zface && rz > 0.1) { s.y += shell_amp(rz, power) * dz.y / rz; }
      if (cell) { s.z += C * shell_amp(length(fc - c), power); }
      continue;
    }
    let dx2 = dot(fx - c, fx - c);
    let dz2 = dot(fz - c, fz - c);
    let dc2 = dot(fc - c, fc - c);
    let lim = 7.0 * r * r;
    if (dx2 > lim && dz2 > lim && dc2 > lim) { continue; }
    let rate = op.b.z;
    if (rate > 0.0) {
      if (xface) { s.x += (op.b.x - s.x) * (1.0 - exp(-rate * exp(-dx2 / (r * r)) * dt)); }
      if (zface) { s.y += (op.b.y - s.y) * (1.0 - exp(-rate * exp(-dz2 / (r * r)) * dt)); }
    }
    div_src += op.b.w * exp(-dc2 / (r * r));
  }
  if (cell) { divs[ci(i, j)] = div_src; }
  dst[si(i, j)] = s;
}

fn sponge(d: i32, h: f32) -> f32 {
  if (d >= SPONGE) { return 0.0; }
  let t = 1.0 - f32(d) / f32(SPONGE);
  let sigma = 1.5 * C / (f32(SPONGE) * DX);
  return 1.0 - exp(-sigma * t * t * h);
}
fn cell_depth(i: i32, j: i32) -> i32 { return min(min(i, j), min(N - 1 - i, N - 1 - j)); }
fn face_depth(i: i32, j: i32) -> i32 { return min(min(i, j), min(N - i, N - j)); }

fn pnew(i0: i32, j0: i32, h: f32) -> f32 {
  let i = clamp(i0, 0, N - 1);
  let j = clamp(j0, 0, N - 1);
  let div = (src[si(i + 1, j)].x - src[si(i, j)].x + src[si(i, j + 1)].y - src[si(i, j)].y) / DX;
  let p = src[si(i, j)].z;
  return (p - h * C * C * (div - divs[ci(i, j)])) * exp(-2.4 * h) * (1.0 - sponge(cell_depth(i, j), h));
}

@compute @workgroup_size(8, 8) fn acoustic(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i > N || j > N) { return; }
  let h = P.dt / P.sub;
  let k = h / DX;
  var s = src[si(i, j)];
  let cell = i < N && j < N;
  var pc = 0.0;
  if (cell) {
    pc = pnew(i, j, h);
    s.z = tame(pc, C * UMAX);
    let v = vc(i, j);
    felt[2 * N * N + ci(i, j)] += v * abs(v) * h;
  }
  let sp = sponge(face_depth(i, j), h);
  if (j < N) {
    if (i == 0) {
      s.x = P.amb.x - pc / C;
    } else if (i == N) {
      s.x = P.amb.x + pnew(N - 1, j, h) / C;
    } else {
      s.x -= k * (pc - pnew(i - 1, j, h));
      s.x += (P.amb.x - s.x) * sp;
    }
    s.x = tame(s.x, UMAX);
  }
  if (i < N) {
    if (j == 0) {
      s.y = P.amb.y - pc / C;
    } else if (j == N) {
      s.y = P.amb.y + pnew(i, N - 1, h) / C;
    } else {
      s.y -= k * (pc - pnew(i, j - 1, h));
      s.y += (P.amb.y - s.y) * sp;
    }
    s.y = tame(s.y, UMAX);
  }
  if (bad(s.w)) { s.w = 0.0; } else { s.w = clamp(s.w, 0.0, 1.0); }
  dst[si(i, j)] = s;
}

@compute @workgroup_size(8, 8) fn pack(@builtin(global_invocation_id) id: vec3u) {
  let i = i32(id.x);
  let j = i32(id.y);
  if (i >= N || j >= N) { return; }
  let nn = N * N;
  let last = i32(P.felt_half) * nn;
  let next = (1 - i32(P.felt_half)) * nn;
  let o = vec2i(i, j) + P.frame_shift;
  var q = P.amb * abs(P.amb);
  if (o.x >= 0 && o.x < N && o.y >= 0 && o.y < N) { q = felt[last + ci(o.x, o.y)]; }
  let acc = felt[2 * nn + ci(i, j)];
  felt[2 * nn + ci(i, j)] = vec2f(0.0);
  let v = vc(i, j);
  if (P.frame_dt < 0.0) {
    q = v * abs(v);
  } else if (P.frame_dt > 0.0) {
    // The blades answer the wind's pressure with a 0.12 s first-order lag.
    q += (acc / P.frame_dt - q) * (1.0 - exp(-P.frame_dt / 0.12));
  }
  felt[next + ci(i, j)] = q;
  let w = q / sqrt(max(length(q), 1e-6));
  let m = max(P.mean, 0.5);
  let g = clamp((length(w) - m * 0.85) / (m * 1.1), 0.0, 1.0);
  textureStore(out_tex, vec2i(i, j), vec4f(w, src[si(i, j)].w, g));
  if ((i & 1) == 0 && (j & 1) == 0) {
    let mean = (v + vc(i + 1, j) + vc(i, j + 1) + vc(i + 1, j + 1)) * 0.25;
    rb[i / 2 + (j / 2) * M] = pack2x16float(mean);
  }
}

// IEEE half with round to nearest even, for devices without pack2x16float.
fn half_bits(x: f32) -> u32 {
  let b = bitcast<u32>(x);
  let sign = (b >> 16u) & 0x8000u;
  let e = i32((b >> 23u) & 0xffu);
  let m = b & 0x7fffffu;
  if (e == 255) { return sign | 0x7c00u; }
  let he = e - 127 + 15;
  if (he >= 31) { return sign | 0x7c00u; }
  if (he <= 0) {
    if (he < -10) { return sign; }
    let mm = m | 0x800000u;
    let sh = u32(14 - he);
    var r = mm >> sh;
    let rem = mm & ((1u << sh) - 1u);
    let halfway = 1u << (sh - 1u);
    if (rem > halfway || (rem == halfway && (r & 1u) == 1u)) { r += 1u; }
    return sign | r;
  }
  var r = (u32(he) << 10u) | (m >> 13u);
  let rem = m & 0x1fffu;
  if (rem > 0x1000u || (rem == 0x1000u && (r & 1u) == 1u)) { r += 1u; }
  return sign | r;
}
fn pack_half2(v: vec2f) -> u32 { return half_bits(v.x) | (half_bits(v.y) << 16u); }
