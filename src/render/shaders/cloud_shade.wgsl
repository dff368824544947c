// The fair-weather clouds' drifting shadows: two layers of the tiling field in the blade texture's
// alpha, looked up where the ray to the sun meets the cloud base.
fn cloud_shade(wp: vec3f) -> f32 {
  let c1 = G.clouds[1];
  if (!(c1.z > 0.0) || dbg(32768u)) { return 1.0; }
  let sun = G.sun_dir.xyz;
  let p = wp.xz + sun.xz * (c1.w - wp.y) / max(sun.y, 0.05);
  let c0 = G.clouds[0];
  let c2 = G.clouds[2];
  let cs = cos(c2.w);
  let sn = sin(c2.w);
  let q = vec2f(p.x * cs - p.y * sn, p.x * sn + p.y * cs);
  let a = textureSampleLevel(blades, rep_samp, p * c2.x - c0.xy, 0.0).a;
  let b = textureSampleLevel(blades, rep_samp, q * c2.y - c0.zw, 0.0).a;
  let m = mix(a, b, c2.z);
  let cover = sstep(c1.x - c1.y, c1.x + c1.y, m) * (0.8 + 0.2 * sstep(c1.x + c1.y, c1.x + 4.0 * c1.y, m));
  return 1.0 - c1.z * cover;
}
