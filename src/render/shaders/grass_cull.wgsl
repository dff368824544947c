#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "grass_common.wgsl"
// The tufts culled on the GPU; filled in with the grass.
