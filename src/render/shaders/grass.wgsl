#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "grass_common.wgsl"
// Three bent blades per kept tuft, fanned round its root.
@group(2) @binding(0) var<storage, read> tufts: array<Tuft>;

struct GrassOut {
  @builtin(position) pos: vec4f,
  @location(0) wp: vec3f,
  @location(1) nrm: vec3f,
  @location(2) hf: f32,
  @location(3) gust: f32,
  @location(4) vari: f32,
  @location(5) flat_: f32,
}

@vertex fn vs(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32) -> GrassOut {
  let tf = tufts[ii];
  let blade = vi / 9u;
  let k = vi % 9u;
  let t = f32(min(k / 2u, 4u)) / 4.0;
  var side = select(-1.0, 1.0, (k & 1u) == 1u);
  if (k == 8u) { side = 0.0; }
  let fb = f32(blade);

  let bs = hash22(vec2f(0.37 * f32(ii) + 7.1 * fb, 91.0 * tf.rnd.y + fb));
  let a = fb / 3.0 * PI + 0.4 * (bs.x - 0.5);
  let o = 0.24 * (bs - 0.5);
  let lean = 0.24 * (bs.y - 0.5);
  let w = 0.16 * (1.0 - 0.85 * t) * side;
  let ca = cos(a);
  let sa = sin(a);
  var p = vec3f(o.x + ca * w + sa * lean * t, t, o.y + sa * w - ca * lean * t);

  let cd = tf.dir.x;
  let sd = tf.dir.y;
  let wv = 1.0 + 0.6 * tf.rnd.y;
  p = vec3f((cd * p.x + sd * p.z) * wv, p.y, (-sd * p.x + cd * p.z) * wv);

  let sc = tf.scale;
  let hf = t;
  let disp = tf.disp * hf * hf;
  p.y *= sc;
  p.x += disp.x + cd * tf.flat_ * hf * sc * 0.85;
  p.z += disp.y + sd * tf.flat_ * hf * sc * 0.85;
  p.y *= 1.0 - 0.82 * tf.flat_ - 0.22 * min(length(disp) / max(sc, 0.05), 1.0);

  var out: GrassOut;
  out.wp = tf.pos + p;
  out.pos = G.view_proj * vec4f(out.wp, 1.0);
  var face = vec3f(cd * sa + sd * ca, 0.0, -sd * sa + cd * ca);
  if ((blade & 1u) == 1u) { face = -face; }
  let across = vec3f(cd * ca - sd * sa, 0.0, -sd * ca - cd * sa);
  out.nrm = normalize(vec3f(0.0, 1.0, 0.0) + 0.35 * face + 0.25 * side * across + 0.4 * vec3f(disp.x, 0.0, disp.y));
  out.hf = hf;
  out.gust = tf.gust;
  out.vari = tf.rnd.x;
  out.flat_ = tf.flat_;
  return out;
}

@fragment fn fs(in: GrassOut) -> @location(0) vec4f {
  let ga = vec3f(0.0999, 0.162, 0.0273);
  let gb = vec3f(0.195, 0.188, 0.0423);
  let gc = vec3f(0.319, 0.246, 0.0723);
  var col = mix(ga, gb, sstep(0.2, 0.9, in.vari));
  col = mix(col, gc, 0.7 * sstep(0.75, 1.0, in.vari));
  col = mix(0.62 * col, 1.1 * col + vec3f(0.025, 0.022, 0.004), in.hf);
  col = mix(col, vec3f(0.42, 0.43, 0.3), 0.42 * in.gust * in.hf);
  col *= 1.0 - 0.25 * in.flat_;
  // Browner moor grass on the wind farm.
  if (farm()) { col = mix(col, dot(col, vec3f(0.3, 0.5, 0.2)) * vec3f(1.08, 0.96, 0.78), 0.5) * 0.84; }

  let n = normalize(in.nrm);
  let l = G.sun_dir.xyz;
  let v = normalize(G.cam_pos.xyz - in.wp);
  let sh = sun_shadow(in.wp, n);
  let ndl = max(dot(n, l), 0.0);
  let ao = mix(0.45, 1.0, in.hf);
  var c = col * ((G.sun_col.xyz * ndl * sh + point_lights(in.wp, n)) / PI + 0.4 * sky_irradiance(n) * ao);
  // Light through the blades.
  let b = max(-dot(v, l), 0.0);
  c += col * G.sun_col.xyz * (b * b * b * b) * (0.25 + 0.75 * in.hf) * sh * 0.45;
  c += G.sun_col.xyz * ggx(n, v, l, 0.55) * sh * 0.5 * in.hf;
  return vec4f(apply_fog(c, in.wp), 1.0);
}
