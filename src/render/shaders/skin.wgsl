#include "mesh.wgsl"
#include "shadow.wgsl"
// The textured mech: colour, roughness, metalness, paint mask and normal come from the atlas,
// then it shades like the mech's boxes.
@group(2) @binding(0) var skin_albedo: texture_2d<f32>;
@group(2) @binding(1) var skin_normal: texture_2d<f32>;
@group(2) @binding(2) var skin_samp: sampler;

// The paint's mean linear luminance in the atlas: a side's paint keeps the texture's light and dark.
const SKIN_PAINT_LUM: f32 = 0.077;
const SKIN_GLASS: vec3f = vec3f(0.05, 0.08, 0.1);
const SKIN_GLASS_GLOW: vec3f = vec3f(1.0, 0.456, 0.144);

struct SkinOut {
  @builtin(position) clip: vec4f,
  @location(0) wp: vec3f,
  @location(1) nrm: vec3f,
  @location(2) tint: vec3f,
  @location(3) lp: vec3f,
  @location(4) @interpolate(flat, either) flags: u32,
  @location(5) pbr: vec4f,
  @location(6) extra: vec4f,
  @location(7) emis: vec3f,
  @location(8) uv: vec2f,
  @location(9) @interpolate(flat, either) m0: vec3f,
  @location(10) @interpolate(flat, either) m1: vec3f,
  @location(11) @interpolate(flat, either) m2: vec3f,
  @location(12) cloud: f32,
}

@vertex fn vs_skin(in: MeshIn) -> SkinOut {
  var out: SkinOut;
  let wp = transform(in, in.pos);
  out.wp = wp;
  out.nrm = normal_world(in);
  out.tint = in.color.rgb;
  out.lp = in.pos;
  out.flags = u32(in.mat.z);
  out.pbr = vec4f(in.color.a, in.mat.x, in.mat.y, in.mat.w);
  out.extra = in.extra;
  out.emis = in.emis.rgb;
  out.uv = in.uv;
  let c0 = vec3f(in.r0.x, in.r1.x, in.r2.x);
  let c1 = vec3f(in.r0.y, in.r1.y, in.r2.y);
  let c2 = vec3f(in.r0.z, in.r1.z, in.r2.z);
  out.m0 = cross(c1, c2);
  out.m1 = cross(c2, c0);
  out.m2 = cross(c0, c1);
  out.cloud = cloud_shade(wp);
  out.clip = G.view_proj * vec4f(wp, 1.0);
  return out;
}

// Above a half the code is the paint's mask, below it bare metal's metalness.
fn skin_paint(code: f32) -> f32 { return clamp(2.0 * code - 1.0, 0.0, 1.0); }
fn skin_metal(code: f32) -> f32 { return mix(min(2.0 * code, 1.0), 0.12, skin_paint(code)); }

@fragment fn fs_skin(in: SkinOut, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  let a = textureSample(skin_albedo, skin_samp, in.uv);
  let t = textureSample(skin_normal, skin_samp, in.uv);
  let paint = skin_paint(a.a);
  let metal = skin_metal(a.a);
  let lum = dot(a.rgb, vec3f(0.2126, 0.7152, 0.0722));
  let painted = in.tint * clamp(lum / SKIN_PAINT_LUM, 0.0, 2.5);
  let vn = normalize(in.nrm);
  var n = normalize(mat3x3f(in.m0, in.m1, in.m2) * (2.0 * t.rgb - 1.0));
  let nv = dot(n, vn);
  if (nv < 0.0) { n = normalize(n - 1.05 * vn * nv); }
  var albedo = mix(a.rgb, painted, paint);
  let glass = (1.0 - sstep(0.1, 0.16, t.a)) * (1.0 - sstep(0.05, 0.2, metal));
  albedo = mix(albedo, SKIN_GLASS, glass);

  var m: MeshOut;
  m.clip = in.clip;
  m.wp = in.wp;
  m.nrm = n;
  m.albedo = albedo;
  m.lp = in.lp;
  m.flags = in.flags;
  m.pbr = vec4f(max(t.a, 0.05), mix(metal, 0.9, glass), mix(in.pbr.z, 0.015, glass), in.pbr.w);
  m.extra = in.extra;
  m.aux = vec2f(0.0);
  m.emis = mix(in.emis, SKIN_GLASS_GLOW, glass);
  m.uv = in.uv;
  m.root = 0.0;
  m.fade = 1.0;
  m.lnrm = vn;
  m.aux2 = vec2f(0.0);
  m.cloud = in.cloud;
  return written(shade(m, front));
}
