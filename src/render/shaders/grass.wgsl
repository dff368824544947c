#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "grass_common.wgsl"
// The grass tufts; filled in with the grass.
