// The per-frame block; its layout is the C++ Globals record's, member for member.
struct Globals {
  view_proj: mat4x4f,
  inv_view_proj: mat4x4f,
  shadow_mat: mat4x4f,
  view: mat4x4f,
  cam_pos: vec4f,
  sun_dir: vec4f,
  sun_col: vec4f,
  amb_col: vec4f,
  fog_col: vec4f,
  wind: vec4f,
  res: vec4f,
  cam_right: vec4f,
  cam_up: vec4f,
  params: vec4f,
  params2: vec4f,
  meadow: vec4f,
  air: vec4f,
  drift: vec4f,
  sand: vec4f,
  sh: array<vec4f, 9>,
  lights: array<vec4f, 12>,
  shadow_far: mat4x4f,
  quality: vec4f,
  subject: vec4f,
  floods: array<vec4f, 32>,
  tops: array<vec4f, 17>,
  storm: vec4f,
  storm2: vec4f,
  storm_col: vec4f,
  quick: array<vec4f, 4>,
  film: vec4f,
  clouds: array<vec4f, 3>,
  vents: array<vec4f, 5>,
  volc: vec4f,
  ash: array<vec4f, 4>,
  ash_d: vec4f,
  puffs: vec4f,
}

@group(0) @binding(0) var<uniform> G: Globals;

const PI: f32 = 3.14159265;

// Defined for a > b as well (then falling), unlike smoothstep on some devices.
fn sstep(a: f32, b: f32, x: f32) -> f32 {
  let t = clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

fn time() -> f32 { return G.params.x; }

// A shading part left out for timing on a device.
fn dbg(bit: u32) -> bool { return (u32(G.film.z) & bit) != 0u; }
