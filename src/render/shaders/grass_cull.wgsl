#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "grass_common.wgsl"
// The tufts culled on the GPU into one indirect draw. The kernel comes with the grass; until then
// it leaves the tufts and the draw's arguments as they are.
struct DrawArgs {  // 20 bytes, an indexed indirect draw
  index_count: u32,
  instance_count: atomic<u32>,
  first_index: u32,
  base_vertex: i32,
  first_instance: u32,
}

struct GrassParams {  // 16 bytes
  count: u32,
  segs: u32,
  pad0: u32,
  pad1: u32,
}

@group(1) @binding(0) var<storage, read_write> tufts: array<Tuft>;
@group(1) @binding(1) var<storage, read_write> args: DrawArgs;
@group(1) @binding(2) var<uniform> P: GrassParams;

@compute @workgroup_size(64) fn cull(@builtin(global_invocation_id) id: vec3u) {}
