// The ground grid read from the height texture: vertex i + n j of the n x n grid.
fn grid_n() -> u32 { return textureDimensions(height).x; }

fn h_load(i: i32, j: i32) -> f32 {
  let n = i32(grid_n());
  return textureLoad(height, vec2i(clamp(i, 0, n - 1), clamp(j, 0, n - 1)), 0).r;
}

fn grid_pos(vi: u32) -> vec3f {
  let n = grid_n();
  let i = i32(vi % n);
  let j = i32(vi / n);
  let cell = 1.0 / (G.wind.z * f32(n));
  let half = cell * f32(n - 1u) * 0.5;
  return vec3f(-half + f32(i) * cell, h_load(i, j), -half + f32(j) * cell);
}

fn grid_normal(vi: u32) -> vec3f {
  let n = grid_n();
  let i = i32(vi % n);
  let j = i32(vi / n);
  let cell = 1.0 / (G.wind.z * f32(n));
  let dx = (h_load(i + 1, j) - h_load(i - 1, j)) / (2.0 * cell);
  let dz = (h_load(i, j + 1) - h_load(i, j - 1)) / (2.0 * cell);
  return normalize(vec3f(-dx, 1.0, -dz));
}
