// The volcano's lava: cover and temperature from the fields texture's times, its look as it
// cools (crust plates, glowing cracks) and the glow of the vents' fissures.

struct Lava {
  cover: f32,
  temp: f32,
}

struct LavaLook {
  albedo: vec3f,
  emis: vec3f,
  rough: f32,
  k: f32,
}

// The four texels round a point read exactly: a time is not a quantity to blend with "none".
fn lava_at(xz: vec2f) -> Lava {
  let size = vec2f(textureDimensions(fields));
  let p = hm_uv(xz) * size - 0.5;
  let i = floor(p);
  let f = p - i;
  let now = time();
  var out = Lava(0.0, 0.0);
  for (var k = 0; k < 4; k++) {
    let o = vec2f(f32(k % 2), f32(k / 2));
    let t = clamp(vec2i(i + o), vec2i(0), vec2i(size) - 1);
    let v = textureLoad(fields, t, 0).a;
    let w = mix(1.0 - f.x, f.x, o.x) * mix(1.0 - f.y, f.y, o.y);
    if (v > -900.0) {
      out.cover += w;
      out.temp += w * exp(-max(now - v, 0.0) / G.volc.x);
    }
  }
  return out;
}

fn lava_hash2(p: vec2f) -> vec2f {
  return fract(sin(vec2f(dot(p, vec2f(127.1, 311.7)), dot(p, vec2f(269.5, 183.3)))) * 43758.5453);
}

// Distance to the nearest crack between plates of s metres, and the plate's value.
fn lava_plates(xz: vec2f, s: f32) -> vec2f {
  let p = xz / s;
  let c = floor(p);
  var d1 = 1e9;
  var d2 = 1e9;
  var h = 0.0;
  for (var j = -1; j <= 1; j++) {
    for (var i = -1; i <= 1; i++) {
      let cell = c + vec2f(f32(i), f32(j));
      let r = lava_hash2(cell);
      let d = dot(cell + r - p, cell + r - p);
      if (d < d1) {
        d2 = d1;
        d1 = d;
        h = r.x;
      } else if (d < d2) {
        d2 = d;
      }
    }
  }
  return vec2f((sqrt(d2) - sqrt(d1)) * 0.5 * s, h);
}

fn lava_col(t: f32) -> vec3f {
  let c = mix(vec3f(1.0, 0.12, 0.02), vec3f(1.0, 0.38, 0.06), sstep(0.25, 0.6, t));
  return select(c, mix(vec3f(1.0, 0.38, 0.06), vec3f(1.0, 0.56, 0.16), sstep(0.6, 1.0, t)), t > 0.6);
}

fn lava_look(wp: vec3f, albedo: vec3f, full: bool) -> LavaLook {
  var out = LavaLook(albedo, vec3f(0.0), 0.9, 0.0);
  let xz = wp.xz;
  let lv = lava_at(xz);
  if (lv.cover <= 0.01) { return out; }
  let k = sstep(0.38, 0.62, lv.cover + (vnoise(0.9 * xz + 2.0) - 0.5) * 0.45);
  let t = clamp(lv.temp / max(lv.cover, 1e-3), 0.0, 1.0);
  let now = time();
  var crack: f32;
  var plate: f32;
  if (full) {
    let shimmer = 0.35 * t * (vec2f(vnoise(0.7 * xz + vec2f(2.1 * now, 0.0)), vnoise(0.7 * xz + vec2f(0.0, 1.7 * now) + 4.0)) - 0.5);
    let warp = 0.8 * (vec2f(vnoise(0.45 * xz), vnoise(0.45 * xz + 7.0)) - 0.5) * 2.0;
    let pl = lava_plates(xz + warp + shimmer, 1.7);
    crack = 1.0 - sstep(0.025, 0.04 + 0.4 * t * t, pl.x);
    plate = pl.y;
  } else {
    crack = sstep(0.62, 0.8, vnoise(1.3 * xz));
    plate = 0.5;
  }
  let streak = vnoise(vec2f(0.6 * xz.x, 2.2 * xz.y) + vec2f(0.12 * now, 0.0));
  let skin = sstep(0.62, 0.97, t) * (0.45 + 0.55 * streak);
  let in_crack = crack * sstep(0.02, 0.3, t) * (0.25 + 3.2 * t * t);
  let ember = crack * sstep(0.008, 0.06, t) * 0.18;
  out.emis = (lava_col(0.7 * t) * skin + lava_col(t) * max(in_crack, ember)) * k;
  out.albedo = mix(albedo, vec3f(0.018, 0.016, 0.015) * (0.8 + 0.4 * plate), k);
  out.rough = mix(0.9, 0.62, k);
  out.k = k;
  return out;
}

// The vents' glowing fissures.
fn vent_glow(xz: vec2f) -> vec3f {
  var light = vec3f(0.0);
  for (var k = 0; k < 5; k++) {
    let vt = G.vents[k];
    let reach = vt.z;
    if (reach <= 0.0) { continue; }
    let d = xz - vt.xy;
    let r = length(d);
    if (r > 1.25 * reach) { continue; }
    let w = vt.w;
    let a = atan2(d.y, d.x);
    let wob = 0.8 * vnoise(vec2f(0.35 * r, 2.0 * a) + f32(k)) + 0.4 * vnoise(vec2f(1.1 * r, 5.0 * a) + 3.0);
    let spokes = abs(sin(4.5 * a + wob + f32(k)));
    let fork = abs(sin(9.0 * a - 1.7 * wob + 2.0));
    let line = (1.0 - sstep(0.03, 0.12 + 0.08 * w, spokes * (0.5 + 0.07 * r))) +
               (1.0 - sstep(0.02, 0.07 + 0.05 * w, fork * (0.7 + 0.05 * r))) * sstep(2.5, 5.0, r) * 0.7;
    let ring = 1.0 - sstep(0.0, 0.5, abs(r - reach * (0.35 + 0.3 * vnoise(vec2f(3.0 * a, f32(k))))));
    let fade = 1.0 - sstep(reach * (0.4 + 0.7 * w), reach * (0.55 + 0.7 * w), r);
    let core = 1.0 - sstep(1.2, 3.2, r);
    let glow = max(max(line, 0.7 * ring) * fade, core);
    light += lava_col(0.35 + 0.6 * w) * glow * (0.25 + 9.0 * w * w);
  }
  return light;
}
