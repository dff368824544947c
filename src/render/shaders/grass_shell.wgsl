#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "grid.wgsl"
#include "meadow.wgsl"
// The grass shells: the ground grid drawn again as stacked layers through the canopy, each layer
// keeping the blades of the meadow's blade texture that reach its height.
struct ShellOut {
  @builtin(position) pos: vec4f,
  @location(0) wp: vec3f,
  @location(1) albedo: vec3f,
  @location(2) lean: vec2f,
  @location(3) misc: vec4f,  // layer height, clump height, gust, flatness
}

@vertex fn vs(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32) -> ShellOut {
  let n = grid_n();
  let layers = max(meadow_steps(), 2);
  let p = grid_pos(vi);
  let br = breeze(p.xz);
  let hl = meadow_clump(p.xz, br.flat_);
  let y = (f32(ii) + 0.5) / f32(layers) * meadow_height() * 1.15;
  var out: ShellOut;
  out.wp = p + vec3f(0.0, y, 0.0);
  out.albedo = textureLoad(ground, vec2u(vi % n, vi / n), 0).rgb;
  out.lean = br.lean;
  out.misc = vec4f(y, hl, br.gust, br.flat_);
  out.pos = G.view_proj * vec4f(out.wp, 1.0);
  return out;
}

@fragment fn fs(in: ShellOut) -> @location(0) vec4f {
  let gx = dpdx(in.wp.xz);
  let gy = dpdy(in.wp.xz);
  let y = in.misc.x;
  let hl = in.misc.y * meadow_cover(in.wp.xz);
  if (y > 1.15 * hl || hl < 0.01) { discard; }

  // Blades drift downwind with height; a second sampling turned by 0.61 rad hides the tile.
  let q = in.wp.xz - in.lean * y * min(y / hl, 1.2);
  let cr = cos(0.61);
  let sr = sin(0.61);
  let turn = mat2x2f(cr, sr, -sr, cr);
  let r2 = turn * q;
  let t1 = blades_at(q / MEADOW_TILE, gx / MEADOW_TILE, gy / MEADOW_TILE, tiling(in.wp.xz, 0.0));
  let t2 = blades_at(r2 / MEADOW_TILE2 + 0.37, turn * gx / MEADOW_TILE2, turn * gy / MEADOW_TILE2,
                     tiling(in.wp.xz, 17.0));
  let ht1 = hl * (0.55 + 0.6 * t1.g);
  let ht2 = hl * (0.65 + 0.5 * t2.g);
  let o1 = t1.r * sstep(ht1, 0.55 * ht1, y);
  let o2 = 0.8 * t2.r * sstep(ht2, 0.55 * ht2, y);
  let occ = 1.0 - (1.0 - o1) * (1.0 - o2);
  // The lowest layer hides the soil under a full canopy.
  var alpha = sstep(0.15, 0.55, occ);
  if (y < 0.05 * meadow_height() && hl > 0.25 * meadow_height()) { alpha = 1.0; }
  if (alpha < 0.02) { discard; }

  let w1 = o1 / (o1 + o2 + 1e-4);
  let f = clamp(y / mix(ht2, ht1, w1), 0.0, 1.0);
  let depth = clamp(1.0 - y / hl, 0.0, 1.0);
  let alb = blade_albedo(in.albedo, mix(t2.b, t1.b, w1), f, in.misc.z);

  let l = G.sun_dir.xyz;
  let v = normalize(G.cam_pos.xyz - in.wp);
  let el = max(l.y, 0.08);
  let sh = sun_shadow1(in.wp);
  let sun_blade = mix(0.64 * sqrt(max(1.0 - l.y * l.y, 0.0)), l.y, 0.35);
  let b = max(-dot(v, l), 0.0);
  let back = 0.6 * b * b * b;
  let up = vec3f(0.0, 1.0, 0.0);
  let hemi = vec3f(0.42, 0.52, 0.7) * 0.55;
  let sun = (G.sun_col.xyz * (sun_blade + back) * sh + point_lights(in.wp, up)) / PI;
  let sky = hemi / PI + 0.6 * sky_irradiance(up);
  var col = alb * (sun * exp(-0.55 / el * depth) + sky * (0.3 + 0.7 * (1.0 - depth)));

  // Sheen of blades leaning towards or away from the eye.
  let vh = normalize(v.xz + vec2f(1e-4, 0.0));
  let sheen = clamp(dot(in.lean, -vh), -0.5, 0.8);
  col *= 1.0 + 1.1 * sheen + 0.25 * in.misc.w;
  let nb = normalize(up + 0.9 * vec3f(in.lean.x, 0.0, in.lean.y));
  col += G.sun_col.xyz * ggx(nb, v, l, 0.42) * sh * 0.18 * (0.6 + in.misc.z);
  // The alpha only drives the coverage; the target is not blended.
  return vec4f(apply_fog(col, in.wp), alpha);
}
