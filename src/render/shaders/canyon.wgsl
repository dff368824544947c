// The canyon's sandstone strata on its cliffs and the mine's drilled benches.

fn canyon_mid(z: f32) -> f32 { return 8.0 + 16.0 * sin((z - 58.0) / 95.0) + 6.0 * sin(z / 41.0); }

fn canyon_rock(wp: vec3f, n: vec3f, base: vec3f, steep: f32) -> vec3f {
  let xz = wp.xz;
  let y = wp.y + (vnoise(0.045 * xz) - 0.5) * 1.8;
  let b = 0.7 * vnoise(vec2f(1.25 * y, 3.1)) + 0.3 * vnoise(vec2f(4.1 * y, 7.7));
  var c = mix(vec3f(0.27, 0.095, 0.04), vec3f(0.55, 0.27, 0.12), sstep(0.25, 0.75, b));
  c = mix(c, vec3f(0.62, 0.45, 0.28) * 0.7, sstep(0.86, 0.93, fract(0.21 * y)));
  c = mix(c, vec3f(0.16, 0.07, 0.035) * 0.5, sstep(0.9, 0.96, fract(0.13 * y + 0.4)));
  let face = normalize(vec2f(-n.z, n.x) + vec2f(1e-4, 0.0));
  let along = dot(xz, face);
  c *= 0.8 + 0.28 * vnoise(vec2f(0.35 * along, 0.04 * y));
  // The mine's benches east of the middle line carry drill scores.
  let east = sstep(-4.0, 4.0, wp.x - canyon_mid(wp.z));
  c *= 1.0 - 0.12 * east * sstep(0.85, 0.97, abs(fract(0.7 * along) * 2.0 - 1.0));
  return mix(base, c, steep);
}

// No early return: callers take derivatives afterwards.
fn canyon_strata(wp: vec3f, n: vec3f, base: vec3f) -> vec3f {
  let steep = sstep(0.86, 0.6, n.y);
  var col = base;
  if (steep > 0.0) { col = canyon_rock(wp, n, base, steep); }
  return col;
}
