// What the grass cull and draw share.
struct Tuft {  // 48 bytes
  pos: vec3f,    // root: world x, ground height - 0.03 m, world z
  scale: f32,    // blade height (m)
  dir: vec2f,    // rotation as (cos, sin)
  disp: vec2f,   // tip displacement per unit of height
  rnd: vec2f,    // colour variation, seed
  gust: f32,
  flat_: f32,
}
