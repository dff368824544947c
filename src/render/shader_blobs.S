// The built-in shader sources, each a start and an end symbol round the file's bytes.
#ifdef __ELF__
#define KOR_RODATA .section .rodata.kor_shaders, "a"
#else
#define KOR_RODATA .section .rdata, "dr"
#endif

.macro kor_blob name, file
  KOR_RODATA
  .balign 16
  .global kor_blob_\name\()_start
  .global kor_blob_\name\()_end
kor_blob_\name\()_start:
  .incbin "\file"
kor_blob_\name\()_end:
  .byte 0
.endm

kor_blob air_wgsl, "air.wgsl"
kor_blob bloom_wgsl, "bloom.wgsl"
kor_blob canyon_wgsl, "canyon.wgsl"
kor_blob city_wgsl, "city.wgsl"
kor_blob cloud_shade_wgsl, "cloud_shade.wgsl"
kor_blob globals_wgsl, "globals.wgsl"
kor_blob grid_wgsl, "grid.wgsl"
kor_blob ice_wgsl, "ice.wgsl"
kor_blob lake_wgsl, "lake.wgsl"
kor_blob lava_wgsl, "lava.wgsl"
kor_blob grass_wgsl, "grass.wgsl"
kor_blob grass_common_wgsl, "grass_common.wgsl"
kor_blob grass_cull_wgsl, "grass_cull.wgsl"
kor_blob grass_shell_wgsl, "grass_shell.wgsl"
kor_blob meadow_wgsl, "meadow.wgsl"
kor_blob mesh_wgsl, "mesh.wgsl"
kor_blob mesh_shadow_wgsl, "mesh_shadow.wgsl"
kor_blob mesh_shadow_off_wgsl, "mesh_shadow_off.wgsl"
kor_blob noise_wgsl, "noise.wgsl"
kor_blob particles_wgsl, "particles.wgsl"
kor_blob port_wgsl, "port.wgsl"
kor_blob post_wgsl, "post.wgsl"
kor_blob puffs_wgsl, "puffs.wgsl"
kor_blob shadow_wgsl, "shadow.wgsl"
kor_blob shadow_off_wgsl, "shadow_off.wgsl"
kor_blob skin_wgsl, "skin.wgsl"
kor_blob smoke_comp_wgsl, "smoke_comp.wgsl"
kor_blob smoke_dens_wgsl, "smoke_dens.wgsl"
kor_blob smoke_fwd_wgsl, "smoke_fwd.wgsl"
kor_blob smoke_march_wgsl, "smoke_march.wgsl"
kor_blob smoke_sim_wgsl, "smoke_sim.wgsl"
kor_blob terrain_wgsl, "terrain.wgsl"
kor_blob water_wgsl, "water.wgsl"
kor_blob world_wgsl, "world.wgsl"

#ifdef __ELF__
.section .note.GNU-stack, "", @progbits
#endif
