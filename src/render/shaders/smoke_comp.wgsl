// The march's picture laid over the scene at full size, by depth. Comes with the smoke; until then
// the triangle lies outside the view and nothing is drawn.
@group(0) @binding(0) var mc: texture_2d<f32>;
@group(0) @binding(1) var mz: texture_2d<f32>;
@group(0) @binding(2) var fdepth: SCENE_DEPTH;

struct FullOut {
  @builtin(position) pos: vec4f,
}

@vertex fn vs_full(@builtin(vertex_index) vi: u32) -> FullOut {
  var out: FullOut;
  out.pos = vec4f(2.0, 2.0, 2.0, 1.0);
  return out;
}

@fragment fn fs_composite(in: FullOut) -> @location(0) vec4f { return vec4f(0.0); }
