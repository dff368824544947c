#include "globals.wgsl"

@group(0) @binding(1) var src: texture_2d<f32>;
@group(0) @binding(2) var lin_samp: sampler;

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

// A broken pixel (infinity or NaN) counts as black so it cannot spread over the chain.
fn tap(uv: vec2f) -> vec3f {
  let c = textureSampleLevel(src, lin_samp, uv, 0.0).rgb;
  let e = bitcast<vec3u>(c) & vec3u(0x7f800000u);
  if (any(e == vec3u(0x7f800000u))) { return vec3f(0.0); }
  return c;
}

fn peak(c: vec3f) -> f32 { return max(c.r, max(c.g, c.b)); }

fn down13(uv: vec2f, karis: bool) -> vec3f {
  let t = 1.0 / vec2f(textureDimensions(src, 0));
  let a = tap(uv + t * vec2f(-2.0, -2.0));
  let b = tap(uv + t * vec2f(0.0, -2.0));
  let c = tap(uv + t * vec2f(2.0, -2.0));
  let d = tap(uv + t * vec2f(-2.0, 0.0));
  let e = tap(uv);
  let f = tap(uv + t * vec2f(2.0, 0.0));
  let g = tap(uv + t * vec2f(-2.0, 2.0));
  let h = tap(uv + t * vec2f(0.0, 2.0));
  let i = tap(uv + t * vec2f(2.0, 2.0));
  let j = tap(uv + t * vec2f(-1.0, -1.0));
  let k = tap(uv + t * vec2f(1.0, -1.0));
  let l = tap(uv + t * vec2f(-1.0, 1.0));
  let m = tap(uv + t * vec2f(1.0, 1.0));
  let g0 = (a + b + d + e) * 0.25;
  let g1 = (b + c + e + f) * 0.25;
  let g2 = (d + e + g + h) * 0.25;
  let g3 = (e + f + h + i) * 0.25;
  let g4 = (j + k + l + m) * 0.25;
  if (!karis) { return 0.125 * (g0 + g1 + g2 + g3) + 0.5 * g4; }
  let w0 = 0.125 / (1.0 + peak(g0));
  let w1 = 0.125 / (1.0 + peak(g1));
  let w2 = 0.125 / (1.0 + peak(g2));
  let w3 = 0.125 / (1.0 + peak(g3));
  let w4 = 0.5 / (1.0 + peak(g4));
  return (g0 * w0 + g1 * w1 + g2 * w2 + g3 * w3 + g4 * w4) / (w0 + w1 + w2 + w3 + w4);
}

@fragment fn fs_prefilter(in: FullOut) -> @location(0) vec4f {
  let c = down13(in.uv, true);
  let br = peak(c);
  var soft = clamp(br - 0.92 + 0.4, 0.0, 0.8);
  soft = soft * soft / (1.6 + 0.0001);
  return vec4f(c * max(soft, br - 0.92) / max(br, 0.0001), 1.0);
}

@fragment fn fs_down(in: FullOut) -> @location(0) vec4f {
  return vec4f(down13(in.uv, false), 1.0);
}

@fragment fn fs_up(in: FullOut) -> @location(0) vec4f {
  let t = 1.0 / vec2f(textureDimensions(src, 0));
  var c = tap(in.uv) * 4.0;
  c += (tap(in.uv + vec2f(t.x, 0.0)) + tap(in.uv - vec2f(t.x, 0.0)) + tap(in.uv + vec2f(0.0, t.y)) +
        tap(in.uv - vec2f(0.0, t.y))) * 2.0;
  c += tap(in.uv + t) + tap(in.uv - t) + tap(in.uv + vec2f(t.x, -t.y)) + tap(in.uv + vec2f(-t.x, t.y));
  return vec4f(c / 16.0, 1.0);
}
