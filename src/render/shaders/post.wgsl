#include "globals.wgsl"

@group(0) @binding(1) var hdr: texture_2d<f32>;
@group(0) @binding(2) var lin_samp: sampler;
@group(0) @binding(3) var bloom: texture_2d<f32>;

struct FullOut {
  @builtin(position) pos: vec4f,
  @location(0) uv: vec2f,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> FullOut {
  let p = vec2f(f32((vi << 1u) & 2u), f32(vi & 2u));
  var out: FullOut;
  out.pos = vec4f(p * 2.0 - 1.0, 0.0, 1.0);
  out.uv = vec2f(p.x, 1.0 - p.y);
  return out;
}

const LUMA: vec3f = vec3f(0.2126, 0.7152, 0.0722);

fn h12(p: vec2f) -> f32 {
  var q = fract(vec3f(p.x, p.y, p.x) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}

fn vn(p: vec2f) -> f32 {
  let i = floor(p);
  let f = p - i;
  let u = f * f * (3.0 - 2.0 * f);
  let a = h12(i);
  let b = h12(i + vec2f(1.0, 0.0));
  let c = h12(i + vec2f(0.0, 1.0));
  let d = h12(i + vec2f(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

fn tap(uv: vec2f) -> vec3f { return textureSampleLevel(hdr, lin_samp, uv, 0.0).rgb; }
fn heat_at(uv: vec2f) -> f32 { return textureSampleLevel(hdr, lin_samp, uv, 0.0).a; }

fn aces(x: vec3f) -> vec3f {
  return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), vec3f(0.0), vec3f(1.0));
}

fn on_map(id: f32) -> bool { return abs(G.sand.w - id) < 0.5; }

fn ramp(v: f32) -> vec3f {
  let x = clamp(v, 0.0, 1.0);
  if (x < 0.14) { return mix(vec3f(0.006, 0.012, 0.075), vec3f(0.012, 0.03, 0.26), x / 0.14); }
  if (x < 0.36) { return mix(vec3f(0.012, 0.03, 0.26), vec3f(0.17, 0.02, 0.38), (x - 0.14) / 0.22); }
  if (x < 0.53) { return mix(vec3f(0.17, 0.02, 0.38), vec3f(0.6, 0.02, 0.3), (x - 0.36) / 0.17); }
  if (x < 0.69) { return mix(vec3f(0.6, 0.02, 0.3), vec3f(0.92, 0.07, 0.03), (x - 0.53) / 0.16); }
  if (x < 0.84) { return mix(vec3f(0.92, 0.07, 0.03), vec3f(1.0, 0.42, 0.02), (x - 0.69) / 0.15); }
  return mix(vec3f(1.0, 0.42, 0.02), vec3f(1.0, 0.93, 0.72), (x - 0.84) / 0.16);
}

// The port's thermal camera: the hdr alpha carries each surface's heat.
fn thermal(uv: vec2f, colour: vec3f, full: bool) -> vec3f {
  let px = G.res.zw;
  let h0 = heat_at(uv);
  var halo = 0.0;
  if (full) {
    for (var k = 0; k < 6; k++) {
      let a = f32(k) * 1.0472;
      let d = vec2f(cos(a), sin(a)) * px;
      halo += heat_at(uv + d * 5.0) + heat_at(uv + d * 13.0);
    }
    halo /= 12.0;
  } else {
    for (var k = 0; k < 3; k++) {
      let a = f32(k) * 2.0944 + 0.5;
      halo += heat_at(uv + vec2f(cos(a), sin(a)) * px * 7.0);
    }
    halo /= 3.0;
  }
  let heat = max(h0, 0.92 * halo);
  let shape = sqrt(clamp(dot(colour, LUMA), 0.0, 1.0));
  let x = (heat - 0.12) / 0.98;
  let cold = 1.0 - sstep(0.3, 0.6, x);
  return ramp(x + 0.07 * shape * cold) * (1.0 + (0.7 * shape - 0.15) * cold) +
         ramp(halo) * sstep(0.72, 1.1, halo) * 0.35;
}

fn grade(c: vec3f, l: f32) -> vec3f {
  var colour = mix(vec3f(l), c, 0.92);
  colour += vec3f(-0.012, 0.004, 0.012) * (1.0 - l);
  colour *= mix(vec3f(1.0), vec3f(1.04, 1.0, 0.94), sstep(0.3, 1.0, l));
  return pow(max(colour, vec3f(0.0)), vec3f(1.0 / 2.2));
}

fn lightning(c: vec3f, l: f32) -> vec3f {
  return c + vec3f(0.62, 0.68, 0.8) * G.film.w * 0.14 * (1.0 - 0.5 * l);
}

fn vignette(c: vec3f, lens: vec2f, dust: f32, film: f32) -> vec3f {
  return c * (1.0 - sstep(0.35, 0.95, length(lens * vec2f(1.0, 0.85))) * (0.35 + 0.15 * dust + 0.15 * film));
}

fn letterbox(c: vec3f, uv: vec2f) -> vec3f {
  let bar = G.film.y;
  if (uv.y > 1.0 - bar || uv.y < bar) { return vec3f(0.0); }
  return c;
}

// The wind projected onto the screen's axes, or the fallback when it runs along the view.
fn streak_dir(w: vec3f, fallback: vec2f) -> vec2f {
  let s = vec2f(dot(w, G.cam_right.xyz), -dot(w, G.cam_up.xyz));
  if (length(s) < 0.05) { return fallback; }
  return normalize(s);
}

fn weather(c: vec3f, uv: vec2f, dust: f32, rain: bool) -> vec3f {
  var colour = c;
  let p = vec2f(uv.x * G.res.x / G.res.y, uv.y);
  let gt = time();
  if (rain && G.storm2.w > 0.01) {
    let wet = G.storm2.w;
    let sd = streak_dir(vec3f(G.storm.x * 0.5, -9.0, G.storm.y * 0.5), vec2f(0.0, 1.0));
    let along = dot(p, sd);
    let across = dot(p, vec2f(-sd.y, sd.x));
    let fine = sstep(0.86, 1.0, vn(vec2f(across * 520.0, along * 2.6 - gt * 40.0)));
    let coarse = sstep(0.9, 1.0, vn(vec2f(across * 160.0 + 3.0, along * 1.2 - gt * 17.0)));
    let rc = pow(G.storm_col.rgb * 1.6, vec3f(1.0 / 2.2));
    colour = mix(colour, rc, 0.06 * wet) + rc * (0.09 * fine + 0.06 * coarse) * wet;
  }
  if (dust > 0.01) {
    let sd = streak_dir(vec3f(G.storm.x, 0.0, G.storm.y), vec2f(1.0, 0.0));
    let along = dot(p, sd);
    let across = dot(p, vec2f(-sd.y, sd.x));
    let bend = vn(vec2f(along * 1.3 + gt * 0.1, across * 0.7 + gt * 0.1)) * 0.06;
    let flakes = on_map(4.0);
    let fine = sstep(select(0.8, 0.87, flakes), 1.0,
                     vn(vec2f((across + bend) * 300.0, along * select(4.0, 28.0, flakes) - gt * 26.0)));
    let coarse = sstep(select(0.72, 0.85, flakes), 1.0,
                       vn(vec2f((across + bend) * 70.0 + 3.0, along * select(1.6, 10.0, flakes) - gt * 9.0)));
    let sheet = sstep(0.3, 0.95, vn(vec2f(across * 2.2 + 9.0, along * 0.9 - gt * 1.8)));
    let dc = pow(G.storm_col.rgb * 1.6, vec3f(1.0 / 2.2));
    colour = mix(colour, dc, 0.16 * sheet * dust) + dc * (0.13 * fine + 0.08 * coarse) * dust * (0.4 + 0.6 * sheet);
  }
  return colour;
}

fn lite_post(uv: vec2f, pos: vec2f) -> vec3f {
  let film = G.film.x;
  let t = G.params.y;
  let px = G.res.zw;
  var colour = tap(uv);
  let blur = 0.5 * (tap(uv + px * 0.5) + tap(uv - px * 0.5));
  colour += (colour - blur) * mix(0.5, 0.08, film);
  colour = aces(max(colour, vec3f(0.0)) * G.params.z);
  if (on_map(3.0)) { colour = thermal(uv, colour, false); }
  let l = dot(colour, LUMA);
  colour = grade(colour, l);
  let dust = G.storm2.w;
  colour = mix(colour, pow(G.storm_col.rgb * 1.6, vec3f(1.0 / 2.2)), 0.12 * dust);
  colour = lightning(colour, l);
  colour = vignette(colour, uv - 0.5, dust, film);
  let g = h12(pos + fract(t * 37.13) * vec2f(117.0, 39.0)) - 0.5;
  colour += g * mix(0.05, 0.018, l) * (1.0 + 2.0 * dust);
  return letterbox(colour, uv);
}

@fragment fn fs(in: FullOut) -> @location(0) vec4f {
  let pos = in.pos.xy;
  if (LITE) { return vec4f(lite_post(in.uv, pos), 1.0); }
  let film = G.film.x;
  let t = G.params.y;
  let px = G.res.zw;
  let c = in.uv - 0.5;
  let r2 = dot(c, c);
  var uv = 0.5 + c * (1.0 - mix(0.035, 0.012, film) * r2);

  let stress = G.params.w;
  if (stress > 0.25) {
    let bs = 8.0 * px;
    let cell = floor(uv / bs);
    let n = h12(cell + floor(t * 24.0));
    if (n >= 1.0 - (stress - 0.25) * 0.3) { uv = mix(uv, (cell + 0.5) * bs, 0.7); }
  }

  let ca = c * mix(0.0011, 0.0007, film) * (1.0 + 2.5 * r2);
  var colour = vec3f(tap(uv + ca).r, tap(uv).g, tap(uv - ca).b);
  let blur = 0.25 * (tap(uv - vec2f(px.x, 0.0)) + tap(uv + vec2f(px.x, 0.0)) + tap(uv - vec2f(0.0, px.y)) +
                     tap(uv + vec2f(0.0, px.y)));
  colour = max(colour + (colour - blur) * mix(0.35, 0.08, film), vec3f(0.0));
  colour += textureSampleLevel(bloom, lin_samp, uv, 0.0).rgb * G.sun_col.w;
  colour = aces(colour * G.params.z);
  if (on_map(3.0)) { colour = thermal(uv, colour, true); }

  if (film > 0.0) {
    let lf = dot(colour, LUMA);
    var f = mix(vec3f(lf), colour, 0.86);
    f += vec3f(-0.018, 0.004, 0.026) * (1.0 - sstep(0.0, 0.5, lf));
    f *= mix(vec3f(1.0), vec3f(1.08, 1.0, 0.88), sstep(0.3, 1.0, lf));
    let k = clamp(f, vec3f(0.0), vec3f(1.0));
    f = mix(f, k * k * (3.0 - 2.0 * k), 0.4);
    colour = mix(colour, f, film);
  }

  let l = dot(colour, LUMA);
  colour = grade(colour, l);
  colour = lightning(colour, l);

  let rain = on_map(5.0);
  let dust = select(G.storm2.w, 0.0, rain);
  colour = weather(colour, in.uv, dust, rain);
  colour = vignette(colour, c, dust, film);

  let g = h12(pos + fract(t * 37.13) * vec2f(117.0, 39.0)) - 0.5;
  let gf = vn(pos * 0.7 + floor(t * 24.0) * vec2f(37.0, 91.0)) - 0.5;
  colour += mix(g * mix(0.05, 0.018, l), gf * 0.07 * (0.35 + 2.6 * l * (1.0 - l)), film) * (1.0 + 2.0 * dust);

  if (dust > 0.01) {
    colour += (vec3f(h12(pos * 1.7 + fract(t * 11.3) * 93.0), h12(pos.yx * 1.3 + fract(t * 7.9) * 51.0),
                     h12(pos * 0.9 + fract(t * 5.3) * 77.0)) - 0.5) * 0.045 * dust;
    if (h12(vec2f(floor(pos.y / 2.0), floor(t * 18.0))) >= 0.9985) {
      colour = mix(colour, vec3f(l + 0.05), 0.3 * dust);
    }
  }
  return vec4f(letterbox(colour, in.uv), 1.0);
}

@fragment fn fs_plain(in: FullOut) -> @location(0) vec4f {
  let c = max(textureSampleLevel(hdr, lin_samp, in.uv, 0.0).rgb * G.params.z, vec3f(0.0));
  return vec4f(pow(c, vec3f(1.0 / 2.2)), 1.0);
}
