#pragma once
// The built-in shader sources, embedded at build time by shader_blobs.S.
#include <cstdint>
#include <span>

// One entry per file under shaders/, in the shader table's order.
#define KOR_SHADER_BLOBS(X) \
  X(air_wgsl, "air.wgsl") \
  X(bloom_wgsl, "bloom.wgsl") \
  X(canyon_wgsl, "canyon.wgsl") \
  X(city_wgsl, "city.wgsl") \
  X(cloud_shade_wgsl, "cloud_shade.wgsl") \
  X(globals_wgsl, "globals.wgsl") \
  X(grid_wgsl, "grid.wgsl") \
  X(ice_wgsl, "ice.wgsl") \
  X(lake_wgsl, "lake.wgsl") \
  X(lava_wgsl, "lava.wgsl") \
  X(grass_wgsl, "grass.wgsl") \
  X(grass_common_wgsl, "grass_common.wgsl") \
  X(grass_cull_wgsl, "grass_cull.wgsl") \
  X(grass_shell_wgsl, "grass_shell.wgsl") \
  X(meadow_wgsl, "meadow.wgsl") \
  X(mesh_wgsl, "mesh.wgsl") \
  X(noise_wgsl, "noise.wgsl") \
  X(particles_wgsl, "particles.wgsl") \
  X(port_wgsl, "port.wgsl") \
  X(post_wgsl, "post.wgsl") \
  X(puffs_wgsl, "puffs.wgsl") \
  X(shadow_wgsl, "shadow.wgsl") \
  X(shadow_off_wgsl, "shadow_off.wgsl") \
  X(skin_wgsl, "skin.wgsl") \
  X(smoke_comp_wgsl, "smoke_comp.wgsl") \
  X(smoke_dens_wgsl, "smoke_dens.wgsl") \
  X(smoke_fwd_wgsl, "smoke_fwd.wgsl") \
  X(smoke_march_wgsl, "smoke_march.wgsl") \
  X(smoke_sim_wgsl, "smoke_sim.wgsl") \
  X(terrain_wgsl, "terrain.wgsl") \
  X(water_wgsl, "water.wgsl") \
  X(world_wgsl, "world.wgsl")

namespace kor::blobs {

#define KOR_DECLARE_BLOB(id, file) std::span<const std::uint8_t> id();
KOR_SHADER_BLOBS(KOR_DECLARE_BLOB)
#undef KOR_DECLARE_BLOB

}  // namespace kor::blobs
