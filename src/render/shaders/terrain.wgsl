#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "city.wgsl"
#include "port.wgsl"
#include "grid.wgsl"
#include "meadow.wgsl"
#include "lake.wgsl"
#include "lava.wgsl"
#include "canyon.wgsl"
// The ground over the 417 x 417 grid, its vertices taken from the vertex index and the height
// texture, so a crater rewrites texels and never a mesh. The cell's colour comes from the "ground"
// texture; everything finer than a cell is added here.

struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) wp: vec3f,
  @location(1) nrm: vec3f,
  @location(2) albedo: vec3f,
}

struct FOut {
  @location(0) col: vec4f,
  @builtin(frag_depth) depth: f32,
}

@vertex fn vs(@builtin(vertex_index) vi: u32) -> VOut {
  var out: VOut;
  let n = grid_n();
  out.wp = grid_pos(vi);
  out.nrm = grid_normal(vi);
  out.albedo = textureLoad(ground, vec2u(vi % n, vi / n), 0).rgb;
  out.pos = G.view_proj * vec4f(out.wp, 1.0);
  return out;
}

@vertex fn vs_shadow(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4f {
  return G.shadow_mat * vec4f(grid_pos(vi), 1.0);
}

fn hemi_light(n: vec3f) -> vec3f {
  let k = select(0.55, 0.03, port());
  return mix(vec3f(0.3, 0.23, 0.14), vec3f(0.42, 0.52, 0.7), 0.5 * n.y + 0.5) * k;
}

// Burns around the view: strength, and on the lake's ice what the blast threw and melted.
fn burns(xz: vec2f, tn2: f32, tn3: f32) -> vec3f {
  var scorch = 0.0;
  var thrown = 0.0;
  var melt = 0.0;
  if (dbg(1u)) { return vec3f(0.0); }
  let on_lake = lake();
  let reach = select(1.4, 3.4, on_lake);
  let count = i32(E.warm_origin.w);
  for (var k = 0; k < 20; k++) {
    if (k >= count) { break; }
    let s = E.scorch[k];
    let dv = xz - s.xy;
    if (s.w <= 0.0 || length(dv) > s.z * reach) { continue; }
    let ang = atan2(dv.y, dv.x);
    let rays = 0.5 * vnoise(vec2f(4.0 * ang + s.x, s.y)) + 0.3 * vnoise(vec2f(11.0 * ang, s.x));
    let d = length(dv) / (s.z * (0.75 + 0.6 * rays)) + 0.25 * (tn3 - 0.5);
    scorch = max(scorch, s.w * (1.0 - sstep(0.45, 1.0, d)) * (0.75 + 0.25 * tn2));
    if (on_lake) {
      thrown = max(thrown, s.w * sstep(0.7, 1.0, d) * (1.0 - sstep(1.1 + 0.9 * rays, 1.5 + 1.4 * rays, d)) *
                               sstep(0.36, 0.7, rays) * (0.55 + 0.45 * tn2));
      melt = max(melt, s.w * sstep(0.35, 0.75, d) * (1.0 - sstep(0.95, 1.3, d)));
    }
  }
  return vec3f(scorch, thrown, melt);
}

// Wind ripples: height and slope (h, dh/dx, dh/dz), the slope computed with the height.
fn ripple_hd(xz: vec2f, d: vec2f, fine: f32, coarse: f32, lo: bool) -> vec3f {
  let p = vec2f(-d.y, d.x);
  let a = dot(xz, d);
  let c = dot(xz, p);
  var w1: vec3f;
  if (lo) { w1 = vnoise_d_baked(vec2f(0.42 * c, 0.11 * a)); } else { w1 = vnoise_d(vec2f(0.42 * c, 0.11 * a)); }
  var warp = 1.1 * (w1.x - 0.5);
  var gwarp = 1.1 * (0.42 * w1.y * p + 0.11 * w1.z * d);
  var pn: vec3f;
  if (lo) {
    pn = vec3f(vnoise_baked(0.07 * xz + 2.0), 0.0, 0.0);
  } else {
    let w2 = vnoise_d(vec2f(1.6 * c, 0.5 * a) + 5.0);
    warp += 0.3 * (w2.x - 0.5);
    gwarp += 0.3 * (1.6 * w2.y * p + 0.5 * w2.z * d);
    pn = vnoise_d(0.07 * xz + 2.0);
  }
  let creep = 0.006 * dot(G.drift.xy, d);
  let f1 = fract((a - creep) / 0.32 + warp);
  let back1 = f1 < 0.72;
  let t1 = select((1.0 - f1) / 0.28, f1 / 0.72, back1);
  let r1 = t1 * t1 * (3.0 - 2.0 * t1);
  let g1 = (d / 0.32 + gwarp) * 6.0 * t1 * (1.0 - t1) * select(-1.0 / 0.28, 1.0 / 0.72, back1);
  let d2 = normalize(d + 0.22 * p);
  let f2 = fract((dot(xz, d2) - 0.4 * creep) / 1.15 + 1.6 * warp + 0.3);
  let back2 = f2 < 0.7;
  let t2 = select((1.0 - f2) / 0.3, f2 / 0.7, back2);
  let r2 = t2 * t2 * (3.0 - 2.0 * t2);
  let g2 = (d2 / 1.15 + 1.6 * gwarp) * 6.0 * t2 * (1.0 - t2) * select(-1.0 / 0.3, 1.0 / 0.7, back2);
  let patchy = 0.55 + 0.45 * pn.x;
  let h = 0.022 * fine * (r1 - 0.5) + 0.03 * coarse * (r2 - 0.5);
  let slope = 0.022 * fine * g1 + 0.03 * coarse * g2;
  return vec3f(h * patchy, slope * patchy + 0.45 * 0.07 * h * pn.yz);
}

struct SandOut {
  n: vec3f,
  albedo: vec3f,
  ao: f32,
  glint: f32,
}

// The desert's surface: ripples, grain flowing down the lee faces, prints, streaming sand and
// quartz glints.
fn sand_surface(wp: vec3f, n_in: vec3f, albedo0: vec3f, px: f32) -> SandOut {
  if (dbg(65536u)) { return SandOut(n_in, albedo0, 1.0, 0.0); }
  let xz = wp.xz;
  let lo = LIGHT_GROUND;
  var air: vec4f;
  if (lo) { air = air_at_lin(xz); } else { air = air_at(xz); }
  let sp = length(air.xy);
  var wd = normalize(G.wind.xy + vec2f(1e-4, 0.0));
  if (sp > 0.3) { wd = air.xy / sp; }
  let steep = sstep(0.95, 0.86, n_in.y);
  let fine = sstep(0.11, 0.045, px) * (1.0 - steep);
  let coarse = sstep(0.38, 0.14, px) * (1.0 - 0.7 * steep);
  let e = 0.15;
  let sd = sand_diffs(xz, e, lo);
  let s0 = sd.x;
  let sx = sd.y;
  let sz = sd.z;
  let stir = clamp(12.0 * (abs(s0) + abs(sx) + abs(sz)), 0.0, 1.0);
  let qs = quick_at(xz);
  let quick = qs.x;
  let rd = (1.0 - stir) * (1.0 - 0.85 * quick);
  var rh = vec3f(0.0);
  if (coarse > 0.0 && rd > 0.0) { rh = ripple_hd(xz, wd, fine, coarse, lo); }
  var g = vec2f(sx, sz) / (2.0 * e) + rh.yz * rd + qs.yz;
  let down = normalize(n_in.xz + vec2f(1e-4, 0.0));
  let lp = vec2f(1.4 * dot(xz, vec2f(-down.y, down.x)), 0.12 * dot(xz, down) + 3.0);
  var lobe: f32;
  if (lo) { lobe = vnoise_baked(lp); } else { lobe = vnoise(lp); }
  g += vec2f(-down.y, down.x) * (lobe - 0.5) * 0.25 * steep;
  var out: SandOut;
  out.n = normalize(n_in + vec3f(-g.x, 0.0, -g.y));
  var alb = albedo0 * (0.95 + 0.1 * lobe * steep + 0.04 * (rh.x / 0.015) * rd) * (1.0 - 0.07 * stir);
  if (quick > 0.0) {
    let blot = vnoise(0.3 * xz + vec2f(0.015 * time(), 7.0));
    let rim = sstep(0.0, 0.3, quick) * sstep(0.7, 0.3, quick);
    alb *= (1.0 - 0.13 * quick - 0.08 * quick * blot) * (1.0 + 0.1 * rim);
  }
  out.ao = clamp(1.0 + 1.6 * min(s0, 0.0), 0.5, 1.0) * clamp(1.0 + 0.4 * max(s0, 0.0), 1.0, 1.1);
  // Streaming sand in strong wind.
  let gale = storm_at(xz);
  let lift_max = max(sstep(3.5, 7.0, 1.6 * sp + 2.5 * air.w), gale) * (1.0 - quick);
  if (lift_max > 0.0) {
    var near = 1.0;
    if (lo) { near = sstep(60.0, 40.0, length(wp - G.cam_pos.xyz)); }
    var crest = 0.0;
    if (near > 0.0) {
      crest = sstep(0.2, 1.6, hm_at(xz).r - 0.5 * (hm_at(xz - 6.0 * wd).r + hm_at(xz + 6.0 * wd).r)) * near;
    }
    let along = dot(xz, wd) - 0.85 * time() * max(sp, 15.0 * gale);
    let cc = dot(xz, vec2f(-wd.y, wd.x));
    var st: f32;
    if (lo) {
      st = 0.65 * vnoise_baked(vec2f(2.3 * cc, 0.2 * along)) + 0.55 * vnoise_baked(vec2f(0.45 * cc + 3.0, 0.06 * along));
    } else {
      st = 0.65 * vnoise(vec2f(2.3 * cc, 0.2 * along)) + 0.55 * vnoise(vec2f(0.45 * cc + 3.0, 0.06 * along));
    }
    let lift = max(sstep(3.5, 7.0, sp * (1.0 + 0.6 * crest) + 2.5 * air.w), gale);
    let streak = sstep(0.62, 0.9, st) * lift * (1.0 - quick);
    alb = mix(alb, 1.18 * alb + vec3f(0.035, 0.028, 0.018), 0.65 * streak);
  }
  out.albedo = alb;
  out.glint = 0.0;
  if (px < 0.06) {
    out.glint = select(0.0, 1.0, hash12(floor(45.0 * xz)) > 0.9975) * sstep(0.06, 0.02, px) * (1.0 - quick);
  }
  return out;
}

// The warm marks on the port's ground, mottled where they are.
fn port_warmth(wp: vec3f) -> f32 {
  var warm = warm_at(wp);
  if (warm > 0.0) { warm *= 0.6 + 0.8 * vnoise(1.6 * wp.xz); }
  return warm;
}

struct Shaded {
  col: vec3f,
  alpha: f32,
  hit: vec3f,  // where the meadow hides the soil, else the ground point
}

fn shade(in: VOut, field: bool) -> Shaded {
  let sx = dpdx(in.wp);
  let sy = dpdy(in.wp);
  let xz = in.wp.xz;
  let wp = in.wp;
  let px = max(length(sx), length(sy));

  var heap = 0.0;
  if (city()) { heap = sstep(2.08, 2.45, wp.y + 0.3 * (vnoise(1.3 * xz) - 0.5)); }
  var ice = vec2f(0.0);
  if (lake() && !dbg(8u)) { ice = ice_thick(xz); }
  let ice_k = ice.y;
  var dry = 1.0;
  if (desert()) { dry = 0.25; }
  if (city()) { dry = mix(0.12, 1.4, heap); }
  if (port()) { dry = 0.1; }
  if (lake()) { dry = 0.3; }
  var hb = 0.0;
  var tn1 = 0.5;
  var tn2 = 0.5;
  var tn3 = 0.5;
  if (!dbg(4u)) {
    hb = (0.5 * fbm3_baked(0.28 * xz) + 0.12 * vnoise_baked(1.1 * xz) + 0.025 * vnoise_baked(4.7 * xz)) * dry;
    tn1 = fbm3_baked(0.33 * xz);
    tn2 = vnoise_baked(1.7 * xz);
    tn3 = vnoise_baked(5.3 * xz + 3.1);
  }
  let dhx = dpdx(hb);
  let dhy = dpdy(hb);

  // Deep in a storm the ground is not shaded at all.
  let tau = storm_tau(wp);
  if (storm_on() && fog_amount_tau(wp, tau) > 0.992) { return Shaded(apply_fog_tau(vec3f(0.0), wp, tau), 1.0, wp); }

  var albedo = in.albedo;
  if (city()) {
    albedo = street(xz, albedo, px);
    if (heap > 0.0) { albedo = mix(albedo, rubble(wp), heap); }
  }
  if (port() && !dbg(8192u)) { albedo = port_ground(xz, px); }
  albedo *= (0.78 + 0.4 * tn1) * (0.9 + 0.2 * tn2) * (0.94 + 0.12 * tn3);
  let grass_base = albedo;
  var wet = sstep(0.35, -0.05, wp.y);
  if (lake()) { wet = 0.0; }
  albedo *= 1.0 - 0.35 * wet;
  let marks = burns(xz, tn2, tn3);
  let scorch = marks.x;
  if (!lake()) { albedo = mix(albedo, vec3f(0.02, 0.017, 0.013), 0.9 * scorch); }
  let gg = gouge_at(xz);
  albedo = gouge_ground(albedo, gg, xz);

  // The breeze over the meadow and the canopy's height here.
  let mode = grass_mode();
  var br = Breeze(vec2f(0.0), 0.0, 0.0);
  var h_here = 0.0;
  // Mode 3 draws no grass at all: no breeze, no soil shaded under blades.
  let grassy = mode != 0u && mode < 3u;
  if ((field && mode < 3u) || (grassy && !lake() && meadow_cover(xz) > 0.0)) {
    br = breeze(xz);
    br.flat_ = max(br.flat_, min(gg.torn + 0.6 * gg.lip, 1.0));
    h_here = meadow_h(xz, br.flat_);
  }
  var under = 0.0;
  if (grassy && !lake()) { under = sstep(0.02, 0.2, h_here); }
  albedo = mix(albedo, mix(0.45 * albedo, vec3f(0.07, 0.055, 0.035), 0.5), under);

  var n = normalize(in.nrm);
  let r1 = cross(sy, n);
  let r2 = cross(n, sx);
  let det = dot(sx, r1);
  let grad = sign(det) * (dhx * r1 + dhy * r2);
  n = normalize(abs(det) * n - 0.45 * grad);
  n = normalize(n - 0.8 * vec3f(gg.slope.x, 0.0, gg.slope.y));

  let l = G.sun_dir.xyz;
  let v = normalize(G.cam_pos.xyz - wp);
  var sand_ao = 1.0;
  var glint = 0.0;
  var pit_sun = 1.0;
  if ((city() || port()) && !dbg(4096u)) {
    let pg = pit_ground(wp, albedo, n, px);
    albedo = pg.albedo;
    n = pg.n;
    sand_ao = pg.ao;
    pit_sun = pg.sun;
  }
  if (desert()) {
    let sd = sand_surface(wp, n, albedo, px);
    n = sd.n;
    albedo = sd.albedo;
    sand_ao = sd.ao;
    glint = sd.glint;
  }
  var ice_rough = 0.9;
  var ice_refl = 0.0;
  if (lake()) {
    ice_rough = mix(0.9, 0.45, marks.z);
    let base = blast_marks(in.albedo * (0.95 + 0.1 * tn1), scorch, marks.y, marks.z);
    let n_ground = n;
    albedo = base;
    if (ice_k < 0.999) {
      let sn = snow_surface(wp, n, base, px);
      n = sn.n;
      albedo = sn.albedo;
      sand_ao = sn.ao;
      glint = sn.glint;
    }
    if (ice_k > 0.0) {
      let ic = ice_surface(wp, normalize(in.nrm), n_ground, base, ice.x, px);
      if (ic.hole >= 0.0 && ice_k > 0.5 && !dbg(512u)) { discard; }
      n = normalize(mix(n, ic.n, ice_k));
      albedo = mix(albedo, blast_marks(ic.albedo, 0.9 * scorch, marks.y, marks.z), ice_k);
      ice_rough = mix(ice_rough, ic.rough, ice_k);
      ice_refl = ic.refl * ice_k * (1.0 - scorch);
      glint *= 1.0 - ice_k;
    }
  }
  var emis = vec3f(0.0);
  var lava_k = 0.0;
  var lava_rough = 0.9;
  if (canyon()) { albedo = canyon_strata(wp, normalize(in.nrm), albedo); }
  if (volcano()) {
    let lk = lava_look(wp, albedo, true);
    albedo = lk.albedo;
    emis = lk.emis + vent_glow(xz);
    lava_k = lk.k;
    lava_rough = lk.rough;
  }

  let ndl = max(dot(n, l), 0.0);
  let hemi = hemi_light(n);
  let el = max(l.y, 0.08);
  var cloud = 1.0;
  if (!dbg(16u)) { cloud = cloud_shade(wp); }
  var sh_map = 1.0;
  var gcol = vec3f(0.0);
  var trans = 1.0;
  var hit = wp;
  let marched = field && mode == 1u;
  if (marched) {
    let up = in.nrm;
    if (!dbg(16u)) { sh_map = sun_shadow_nocloud(wp + 0.6 * h_here * up, up); }
    let shg = sh_map * cloud;
    let sun_blade = mix(0.64 * sqrt(max(1.0 - l.y * l.y, 0.0)), l.y, 0.35);
    let back = 0.6 * pow(max(dot(-v, l), 0.0), 3.0);
    var blade_lights = vec3f(0.0);
    if (!dbg(2u)) { blade_lights = point_lights(wp + 0.3 * up, up); }
    var blade_sky = vec3f(0.5);
    if (!dbg(32u)) { blade_sky = sky_irradiance(up); }
    let lt = MeadowLight((G.sun_col.xyz * (sun_blade + back) * shg + blade_lights) / PI, hemi_light(up) / PI + 0.6 * blade_sky, 0.55 / el);
    let base = gouge_ground(mix(grass_base, vec3f(0.05, 0.04, 0.03), 0.8 * scorch), gg, xz);
    let m = meadow_march(wp, in.nrm, base, br, lt, sx.xz, sy.xz);
    let vh = normalize(v.xz + vec2f(1e-4, 0.0));
    let sheen = clamp(dot(br.lean, -vh), -0.5, 0.8);
    gcol = m.col * (1.0 + 1.1 * sheen + 0.25 * br.flat_);
    let nb = normalize(up + 0.9 * vec3f(br.lean.x, 0.0, br.lean.y));
    gcol += G.sun_col.xyz * ggx(nb, v, l, 0.42) * shg * 0.18 * (1.0 - m.trans) * (0.6 + br.gust);
    trans = m.trans;
    hit = m.hit;
  } else if (!dbg(16u)) {
    sh_map = sun_shadow_nocloud(wp, in.nrm);
  }
  let sh = sh_map * cloud * pit_sun;
  let ao = (0.75 + 0.25 * clamp(n.y, 0.0, 1.0)) * sand_ao;
  var lights = vec3f(0.0);
  if (!dbg(2u)) { lights = point_lights(wp, n); }
  var sky = vec3f(0.5);
  if (!dbg(32u)) { sky = sky_irradiance(n); }
  let soil_sun = mix(1.0, exp(-2.2 / el), under);
  let soil_sky = mix(1.0, 0.3, under);
  var col = albedo * ((G.sun_col.xyz * ndl * sh * soil_sun + lights) / PI + (hemi / PI + 0.5 * sky) * ao * soil_sky);
  var rough = mix(0.96, 0.32, 0.85 * wet);
  var spec_k = 0.25 + wet;
  if (lake()) {
    rough = ice_rough;
    spec_k = mix(0.2, 0.65, ice_refl);
  }
  rough = mix(rough, lava_rough, lava_k);
  spec_k += 0.08 * lava_k;
  col += G.sun_col.xyz * ggx(n, v, l, rough) * sh * spec_k * (1.0 - under);
  col += G.sun_col.xyz * glint * pow(max(dot(reflect(-l, n), v), 0.0), 8.0) * sh * select(0.6, 1.5, lake());
  if (ice_refl > 0.0) {
    let fres = 0.03 + 0.97 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    col += sky_color(reflect(-v, n), l, 0.1 * G.sun_col.xyz) * fres * ice_refl;
  }
  var alpha = 1.0;
  if (port()) {
    let fl = flood_light(wp, n, v, 0.55);
    col += albedo * fl.diff / PI + 0.3 * fl.spec;
    alpha = port_ground_heat(xz) + 0.04 * scorch + port_warmth(wp);
  }
  col = gcol + col * trans + emis;
  if (marched) {
    col = apply_fog(col, hit);
  } else {
    col = apply_fog_tau(col, wp, tau);
  }
  return Shaded(col, alpha, hit);
}

fn ground_out(s: Shaded) -> vec4f { return vec4f(s.col, s.alpha); }

@fragment fn fs(in: VOut) -> FOut {
  var out: FOut;
  let s = shade(in, true);
  out.col = ground_out(s);
  let c = G.view_proj * vec4f(s.hit, 1.0);
  out.depth = clamp(c.z / c.w, 0.0, 1.0);
  return out;
}
@fragment fn fs_field(in: VOut) -> @location(0) vec4f { return ground_out(shade(in, true)); }
@fragment fn fs_flat(in: VOut) -> @location(0) vec4f { return ground_out(shade(in, false)); }

// The plain ground of weak devices: one noise, circular burns, one shadow lookup.
@fragment fn fs_plain(in: VOut) -> @location(0) vec4f {
  let xz = in.wp.xz;
  let wp = in.wp;
  let px = max(length(dpdx(wp)), length(dpdy(wp)));
  var albedo = in.albedo;
  if (city()) {
    albedo = street(xz, albedo, px);
    let heap = sstep(2.08, 2.45, wp.y);
    if (heap > 0.0) { albedo = mix(albedo, rubble(wp), heap); }
  }
  if (port() && !dbg(8192u)) { albedo = port_ground(xz, px); }
  if (!dbg(4u)) { albedo *= 0.8 + 0.4 * vnoise(0.33 * xz); }
  if (canyon()) { albedo = canyon_strata(wp, normalize(in.nrm), albedo); }
  if (!desert() && !port() && !lake() && !dbg(4u)) {
    let meadow = hm_at(xz).g;
    let blades = 0.5 * (vnoise(xz * vec2f(3.1, 2.3)) - 0.5) + 0.5 * (vnoise(xz * vec2f(9.7, 7.9) + 3.0) - 0.5) * sstep(0.12, 0.04, px);
    albedo = mix(albedo, albedo * vec3f(0.62, 0.72, 0.5) * (1.0 + blades), 0.85 * meadow);
  }
  var wet = sstep(0.35, -0.05, wp.y);
  if (lake()) { wet = 0.0; }
  albedo *= 1.0 - 0.35 * wet;
  var scorch = 0.0;
  if (!dbg(1u)) {
    let count = i32(E.warm_origin.w);
    for (var k = 0; k < 20; k++) {
      if (k >= count) { break; }
      let s = E.scorch[k];
      if (s.w <= 0.0) { continue; }
      let d = length(xz - s.xy) / s.z;
      scorch = max(scorch, s.w * (1.0 - sstep(0.45, 1.0, d)));
    }
  }
  albedo = mix(albedo, vec3f(0.02, 0.017, 0.013), 0.9 * scorch);
  let gg = gouge_at(xz);
  albedo = gouge_ground(albedo, gg, xz);
  var n = normalize(normalize(in.nrm) - 0.8 * vec3f(gg.slope.x, 0.0, gg.slope.y));
  var pit_sun = 1.0;
  var ao_k = 1.0;
  if ((city() || port()) && !dbg(4096u)) {
    let pg = pit_ground(wp, albedo, n, px);
    albedo = pg.albedo;
    n = pg.n;
    ao_k = pg.ao;
    pit_sun = pg.sun;
  }
  var ice_refl = 0.0;
  if (lake() && !dbg(8u)) {
    let thick = ice_thick(xz);
    let share = thick.y;
    if (share > 0.0) {
      let ic = ice_surface(wp, normalize(in.nrm), n, albedo, thick.x, px);
      if (ic.hole >= 0.0 && share > 0.5 && !dbg(512u)) { discard; }
      n = normalize(mix(n, ic.n, share));
      albedo = mix(albedo, mix(ic.albedo, vec3f(0.02, 0.017, 0.013), 0.8 * scorch), share);
      ice_refl = ic.refl * share * (1.0 - scorch);
    }
  }
  let l = G.sun_dir.xyz;
  let v = normalize(G.cam_pos.xyz - wp);
  var sh = 1.0;
  if (!dbg(16u)) { sh = sun_shadow(wp, in.nrm); }
  sh *= pit_sun;
  let ao = (0.75 + 0.25 * clamp(n.y, 0.0, 1.0)) * ao_k;
  var lights = vec3f(0.0);
  if (!dbg(2u)) { lights = point_lights(wp, n); }
  var sky = vec3f(0.5);
  if (!dbg(32u)) { sky = sky_irradiance(n); }
  let light = (G.sun_col.xyz * max(dot(n, l), 0.0) * sh + lights) / PI + (hemi_light(n) / PI + 0.5 * sky) * ao;
  var col = albedo * light;
  if (ice_refl > 0.0) {
    let fres = 0.03 + 0.97 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
    col += sky_color(reflect(-v, n), l, 0.1 * G.sun_col.xyz) * fres * ice_refl;
    col += G.sun_col.xyz * ggx(n, v, l, 0.2) * sh * 0.5 * ice_refl;
  }
  var alpha = 1.0;
  if (port()) {
    let fl = flood_light(wp, n, v, 0.55);
    col += albedo * fl.diff / PI + 0.3 * fl.spec;
    alpha = port_ground_heat(xz) + 0.04 * scorch + port_warmth(wp);
  }
  if (volcano()) {
    let lk = lava_look(wp, albedo, false);
    col = mix(col, lk.albedo * light, lk.k) + lk.emis + vent_glow(xz);
  }
  return vec4f(apply_fog(col, wp), alpha);
}
