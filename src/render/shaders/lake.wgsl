#include "ice.wgsl"
// The lake's shores under snow with their prints, and the ice in slabs with seams, cracks, holes
// and slabs giving way.

struct Snow {
  n: vec3f,
  albedo: vec3f,
  ao: f32,
  glint: f32,
}

struct Ice {
  n: vec3f,
  albedo: vec3f,
  rough: f32,
  refl: f32,
  hole: f32,
}

// Broad shading only: the baked lattice on the light ground.
fn lake_noise(p: vec2f) -> f32 {
  if (LIGHT_GROUND) { return vnoise_baked(p); }
  return vnoise(p);
}

fn snow_surface(wp: vec3f, n0: vec3f, alb0: vec3f, px: f32) -> Snow {
  let xz = wp.xz;
  let wd = normalize(G.wind.xy + vec2f(1e-4, 0.0));
  let steep = sstep(0.95, 0.8, n0.y);
  let fine = sstep(0.11, 0.045, px) * (1.0 - steep);
  let coarse = sstep(0.38, 0.14, px) * (1.0 - steep);
  let e = 0.15;
  let sd = sand_diffs(xz, e, LIGHT_GROUND);
  let s0 = sd.x;
  let sx = sd.y;
  let sz = sd.z;
  let stir = clamp((abs(s0) + abs(sx) + abs(sz)) * 10.0, 0.0, 1.0);
  let rd = (1.0 - stir) * 0.16 * sstep(0.3, 0.7, lake_noise(0.05 * xz + 2.0));
  var ridge = vec3f(0.0);
  // Far off or stirred up the ridges add nothing: both weights are zero there.
  if (coarse > 0.0 && rd > 0.0) { ridge = ripple_hd(0.6 * xz, wd, fine, coarse, LIGHT_GROUND); }
  let g = vec2f(sx, sz) / (2.0 * e) / 0.3 * 1.15 + ridge.yz * 0.6 * rd;
  var out: Snow;
  out.n = normalize(n0 - vec3f(g.x, 0.0, g.y));
  let prints = clamp(-s0 * 8.0, 0.0, 1.0);
  out.albedo = alb0 * (0.97 + 0.06 * lake_noise(1.7 * xz)) * mix(vec3f(1.0), vec3f(0.56, 0.67, 0.84), prints) * (1.0 - 0.04 * stir);
  out.ao = clamp(1.0 + min(s0, 0.0) * 1.4, 0.6, 1.0);
  out.glint = 0.0;
  if (!LIGHT_GROUND || px < 0.07) {
    let sparkle = select(0.0, 1.0, hash12(floor(38.0 * xz)) > 0.992);
    out.glint = sparkle * sstep(0.07, 0.02, px) * (1.0 - 0.8 * stir);
  }
  return out;
}

// Soot, thrown debris and melt over a colour: only ever darker.
fn blast_marks(albedo: vec3f, scorch: f32, thrown: f32, melt: f32) -> vec3f {
  let soot = mix(vec3f(0.3, 0.27, 0.24), vec3f(0.02, 0.017, 0.013), sstep(0.35, 0.9, scorch));
  var a = mix(albedo, min(soot, albedo), min(scorch * 1.4, 1.0) * 0.92);
  a = mix(a, min(vec3f(0.24, 0.22, 0.2), a), thrown * 0.6);
  return a * (1.0 - 0.18 * melt);
}

fn ice_surface(wp: vec3f, n0: vec3f, nb: vec3f, alb0: vec3f, thick: f32, px: f32) -> Ice {
  let xz = wp.xz;
  var cell = IceCell(vec2f(0.0), 1.0, vec2i(0));
  if (!dbg(64u)) { cell = ice_cell(xz); }
  let hs = ice_hashes(cell.id);
  var mott: f32;
  if (LITE) { mott = vnoise(0.31 * xz + 4.0); } else { mott = 0.6 * lake_noise(0.31 * xz + 4.0) + 0.4 * lake_noise(1.3 * xz); }
  var alb = alb0 * (0.9 + 0.2 * hs.z) * (0.92 + 0.16 * mott);

  // Thin ice is clear, with bubbles and pale veins in it.
  let clear = 1.0 - sstep(0.2, 0.42, thick);
  if (!LITE) {
    let bub = sstep(0.62, 0.8, vnoise(7.3 * xz + 1.0)) * 0.18;
    let vein = (1.0 - sstep(0.0, 0.05, abs(vnoise(0.9 * xz + 6.0) - 0.5))) * 0.45;
    alb = mix(alb, vec3f(0.3, 0.37, 0.43), clear * max(bub, vein));
  }

  // Snow drifts stretched along the wind.
  let wd = normalize(G.wind.xy + vec2f(1e-4, 0.0));
  let ws = vec2f(-wd.y, wd.x);
  let a = dot(xz, wd);
  let b = dot(xz, ws);
  let drift = 0.65 * lake_noise(vec2f(0.045 * a, 0.3 * b)) + 0.35 * lake_noise(vec2f(0.012 * a, 0.06 * b) + 3.0);
  let shore = hm_at(xz).a;
  let cv = drift + (thick - 0.45) * 1.1 + sstep(0.9, 0.99, shore) * 0.8 + 0.08 * (vnoise(0.9 * xz) - 0.5);
  let snow = max(sstep(0.5, 0.56, cv), sstep(0.38, 0.5, cv) * 0.18);
  var n = normalize(nb + vec3f(0.015 * (vnoise(2.3 * xz) - 0.5), 0.0, 0.015 * (vnoise(2.3 * xz + 7.0) - 0.5)));
  var snow_alb = vec3f(0.76, 0.81, 0.87);
  if (!LITE && snow > 0.0) {
    let s = snow_surface(wp, n0, snow_alb, px);
    snow_alb = s.albedo;
    n = normalize(mix(n, s.n, sstep(0.45, 0.9, snow)));
  }

  // Seams between the slabs, fading where a pixel spans them.
  var seam = (1.0 - sstep(0.0, 0.025 + px * 1.1, cell.edge)) * (1.0 - sstep(0.08, 0.4, px)) * mix(0.35, 1.0, clear);
  if (LITE) { seam *= 0.7; } else { seam *= sstep(0.3, 0.62, vnoise(0.7 * xz + 2.0)); }

  // Cracks where the crack field has grown.
  var crack = 0.0;
  var wet = 0.0;
  var c = 0.0;
  if (!dbg(128u)) {
    c = pit_at(xz);
    let cr = clamp(c / ICE_CRACKED, 0.0, 1.0) * (1.0 - sstep(0.48, ICE_WATER, c));
    if (cr > 0.02) {
      let warp = vec2f(vnoise(0.21 * xz + 5.0), vnoise(0.21 * xz + 9.0)) - 0.5;
      let q = xz + 2.2 * warp;
      let w = 0.005 + 0.016 * cr + 0.6 * px;
      let l1 = abs(vnoise(0.55 * q) - 0.5);
      let l2 = abs(vnoise(1.7 * q + 3.0) - 0.5);
      let open1 = sstep(0.2, 0.5, cr);
      let open2 = max(sstep(0.55, 0.8, cr), sstep(0.4 + 0.3 * vnoise(0.3 * xz), 0.7, cr));
      var line = max((1.0 - sstep(0.0, w * 1.4, l1)) * open1, (1.0 - sstep(0.0, w, l2)) * open2);
      if (!LITE) {
        let l3 = abs(vnoise(4.1 * q + 7.0) - 0.5);
        let open3 = sstep(0.6 + 0.3 * vnoise(0.5 * xz + 1.0), 0.97, cr);
        line = max(line, (1.0 - sstep(0.0, w * 0.7, l3)) * open3 * 0.7);
      }
      // Rays out from the worst of it, and rings round it.
      let e = 0.6;
      let grad = vec2f(pit_at(xz + vec2f(e, 0.0)) - pit_at(xz - vec2f(e, 0.0)), pit_at(xz + vec2f(0.0, e)) - pit_at(xz - vec2f(0.0, e)));
      let ang = atan2(grad.y, grad.x) + 0.6 * (vnoise(1.3 * xz) - 0.5);
      let ray = abs(fract(ang * 13.0 / (2.0 * PI)) - 0.5) * 2.0;
      let radial = (1.0 - sstep(0.0, 0.06 + 2.0 * w, ray)) * sstep(0.08 + 0.4 * vnoise(0.4 * xz), 0.6, cr) * sstep(1e-3, 4e-3, length(grad));
      let ring = (1.0 - sstep(0.0, 0.08 + w * 4.0, abs(fract(c * 9.0 + 0.3 * vnoise(0.8 * xz)) - 0.5) * 2.0)) *
                 sstep(0.35, 0.7, cr) * sstep(0.4, 0.6, vnoise(0.25 * xz + 3.0));
      crack = max(line, max(radial * 0.8, ring * 0.6));
      seam *= 1.0 - sstep(0.1, 0.5, cr);
      wet = crack * sstep(0.6, 1.0, cr);
    }
  }

  var col = mix(alb, vec3f(0.6, 0.68, 0.75) * 0.55, seam);
  col = mix(col, snow_alb, snow);
  col = mix(col, mix(vec3f(0.78, 0.86, 0.92), vec3f(0.36, 0.44, 0.52), snow) * 0.8, crack);
  col = mix(col, vec3f(0.03, 0.05, 0.07) * 0.8, wet);
  var rough = mix(mix(0.06, 0.14, mott), 0.8, snow);
  rough = mix(rough, 0.45, crack);
  var refl = mix(mix(0.85, 0.5, sstep(0.25, 0.6, thick)), 0.06, snow);

  // Holes, with a rim of slush.
  var hole = c - 0.5;
  if (c > 0.3) { hole = ice_hole(xz); }
  if (!dbg(1024u)) {
    let rim = sstep(-0.12, -0.01, hole);
    col = mix(col, mix(vec3f(0.5, 0.56, 0.6), vec3f(0.08, 0.1, 0.12), sstep(-0.05, 0.0, hole)) * 0.8, rim);
    rough = mix(rough, 0.3, rim);
  }

  // A slab giving way: it tips, floods and opens at its edge.
  if (!dbg(256u)) {
    for (var k = 0; k < 4; k++) {
      let qk = G.quick[k];
      if (qk.z <= 0.0 || length(qk.xy - cell.seed) > 0.05) { continue; }
      let kk = qk.z;
      let tip = vec2f(cos(qk.w), sin(qk.w));
      let off = xz - qk.xy;
      let side = dot(off / max(length(off), 1e-4), tip) * min(length(off) / 3.0, 1.0);
      let flood = clamp(1.5 * kk + 0.8 * side * kk - 0.2 + (vnoise(1.1 * xz) - 0.5) * 0.35, 0.0, 1.0);
      col = mix(col, vec3f(0.34, 0.4, 0.45), sstep(0.0, 0.4, flood));
      col = mix(col, vec3f(0.02, 0.035, 0.05), sstep(0.4, 1.0, flood));
      rough = mix(rough, 0.02, flood);
      refl = mix(refl, 1.0, flood);
      n = normalize(n + vec3f(vnoise(3.0 * xz + time()) - 0.5, 0.0, vnoise(3.0 * xz - time() + 5.0) - 0.5) * 0.06 * flood);
      col = mix(col, vec3f(0.85, 0.9, 0.95), 1.0 - sstep(0.0, 0.1 + 0.4 * kk, cell.edge));
      col = mix(col, vec3f(0.01, 0.02, 0.03), 1.0 - sstep(0.0, 0.04 + 0.18 * kk, cell.edge));
      n = normalize(n - vec3f(tip.x, 0.0, tip.y) * 0.1 * kk);
    }
  }
  return Ice(n, col, rough, refl, hole);
}
