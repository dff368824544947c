// The march's picture laid over the scene at full size, favouring the half-size texels whose
// depth is like the pixel's so edges in front of the smoke stay sharp.
@group(0) @binding(0) var mc: texture_2d<f32>;
@group(0) @binding(1) var mz: texture_2d<f32>;
@group(0) @binding(2) var fdepth: SCENE_DEPTH;

struct FullOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs_full(@builtin(vertex_index) vi: u32) -> FullOut {
  let uv = vec2f(f32((vi << 1u) & 2u), f32(vi & 2u));
  var out: FullOut;
  out.pos = vec4f(uv * 2.0 - 1.0, 0.0, 1.0);
  return out;
}

@fragment fn fs_composite(in: FullOut) -> @location(0) vec4f {
  let px = vec2i(floor(in.pos.xy));
  let d = vec4f(textureLoad(fdepth, px, 0)).x;
  let hs = vec2i(textureDimensions(mc));
  let k = vec2f(textureDimensions(fdepth)) / vec2f(hs);
  let q = in.pos.xy / k - 0.5;
  let i0 = floor(q);
  let f = q - i0;
  var sum = vec4f(0.0);
  var sw = 0.0;
  var best = vec4f(0.0, 0.0, 0.0, 1.0);
  var best_rel = 1e30;
  for (var j = 0; j < 4; j++) {
    let o = vec2i(j & 1, j >> 1);
    let c = clamp(vec2i(i0) + o, vec2i(0), hs - 1);
    let zd = textureLoad(mz, c, 0).r;
    let v = textureLoad(mc, c, 0);
    let bx = select(1.0 - f.x, f.x, o.x == 1);
    let by = select(1.0 - f.y, f.y, o.y == 1);
    let bw = bx * by;
    let rel = abs(zd - d) / max(max(zd, d), 1e-7);
    let w = bw * exp(-24.0 * rel) + 1e-5 * bw;
    sum += v * w;
    sw += w;
    if (rel < best_rel) {
      best_rel = rel;
      best = v;
    }
  }
  if (sw > 1e-3) { return sum / sw; }
  return best;
}
