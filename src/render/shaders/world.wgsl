// The world's data at group 0 beside the globals block.
struct Events {
  push: array<vec4f, 12>,     // feet, then blast fronts: x, z, radius or time, strength or power
  scorch: array<vec4f, 20>,   // burns: x, z, radius, strength
  ripples: array<vec4f, 10>,  // water rings: x, z, start time, strength
  warm_origin: vec4f,         // warm-mark grid corner xz, cell width; w burns in view
  bodies: array<vec4f, 8>,    // two vec4 per mech body
  gouge_origin: vec4f,        // furrow grid corner xz, cell width, pieces
}

@group(0) @binding(1) var<uniform> E: Events;
@group(0) @binding(2) var fields: texture_2d<f32>;
@group(0) @binding(3) var lin_samp: sampler;
@group(0) @binding(4) var height: texture_2d<f32>;
@group(0) @binding(5) var ground: texture_2d<f32>;
@group(0) @binding(6) var trample: texture_2d<f32>;
@group(0) @binding(7) var blades: texture_2d<f32>;
@group(0) @binding(8) var rep_samp: sampler;
@group(0) @binding(9) var air_tex: texture_2d<f32>;
@group(0) @binding(10) var sand_tex: texture_2d<f32>;
@group(0) @binding(11) var wall_table: texture_2d<u32>;
@group(0) @binding(12) var wall_atlas: texture_2d<f32>;
@group(0) @binding(13) var pits: texture_2d<f32>;
@group(0) @binding(14) var lookups: texture_2d<f32>;
@group(0) @binding(15) var lattice: texture_2d<f32>;

// Folded to a constant when the module is built for one map.
fn on_map(id: f32) -> bool {
  if (MAP_ONLY >= 0.0) { return abs(MAP_ONLY - id) < 0.5; }
  return abs(G.sand.w - id) < 0.5;
}
