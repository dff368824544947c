#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "grass_common.wgsl"
// One candidate tuft per slot on a lattice that repeats every tile, kept where the meadow is dense
// and the point in view, its wind and trampling baked, appended to the indirect draw.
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

@compute @workgroup_size(64) fn cull(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= P.count) { return; }
  let f = f32(i);
  let off = hash22(vec2f(f * 0.6180339, f * 0.3819660 + 17.0));
  let rnd = hash22(vec2f(f * 0.7548776 + 3.0, f * 0.5698403 + 9.0));
  let rnd2 = hash22(vec2f(f * 0.1234 + 31.0, f * 0.8765 + 5.0));

  // The slot's lattice point taken in the tile round c: a tuft keeps its place while the tile moves.
  let tile = G.params2.y;
  let c = G.params2.zw;
  let base = off * tile;
  let wp = base - tile * floor((base - (c - tile * 0.5)) / tile);

  let hm = hm_at(wp);
  if (rnd.x > hm.g || hm.r < 0.02) { return; }
  let rel = abs(wp - c) / tile;
  let edge = 1.0 - sstep(0.36, 0.5, max(rel.x, rel.y));
  if (edge <= 0.01) { return; }
  let clip = G.view_proj * vec4f(wp.x, hm.r + 0.5, wp.y, 1.0);
  let reach = 1.15 * clip.w + 1.5;
  if (clip.w <= 0.0 || abs(clip.x) > reach || abs(clip.y) > reach) { return; }

  let clump = 0.6 + 0.8 * vnoise(0.35 * wp);
  let sc = (0.55 + 0.75 * rnd.y) * clump * edge * 1.05;
  let angle = 6.2831 * rnd2.x;

  let air = air_at(wp);
  let sp = length(air.xy) + 1e-3;
  let give = vnoise(0.5 * wp - 0.5 * G.drift.xy + 7.0 * rnd2.y) - 0.5;
  let ug = 0.48 * sp;
  let sway = ug * ug / (ug * ug + 7.0) * 1.2 + give * (0.1 + 0.25 * air.w);

  var push = vec2f(0.0);
  for (var k = 0; k < 8; k++) {
    let e = E.push[k];
    if (e.w == 0.0) { continue; }
    let d = wp - e.xy;
    let dl = length(d) + 1e-4;
    push += d / dl * e.w * (1.0 - sstep(0.45 * e.z, e.z, dl));
  }

  let gg = gouge_at(wp);
  if (max(gg.torn, max(gg.lip, gg.clod)) > 0.4) { return; }

  let tr = trample_at(wp);
  let bf = blast_fronts(wp);
  let ld = laid_at(wp);
  let fl = clamp(max(1.15 * tr + 0.8 * length(push) + max(0.7 * sstep(13.0, 30.0, sp), bf.z), 0.8 * ld.x), 0.0, 1.0);
  let blow = air.xy / sp * sway * (1.0 - 0.5 * fl) + 1.1 * push + bf.xy;

  var t: Tuft;
  t.pos = vec3f(wp.x, hm.r - 0.03, wp.y);
  t.scale = sc;
  t.dir = vec2f(cos(angle), sin(angle));
  t.disp = mix(blow, 1.2 * ld.yz + 0.2 * blow, ld.x) * sc;
  t.rnd = vec2f(rnd2.x, rnd.y);
  t.gust = air.w * (1.0 - fl);
  t.flat_ = fl;
  let slot = atomicAdd(&args.instance_count, 1u);
  if (slot < P.count) { tufts[slot] = t; }
}
