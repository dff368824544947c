#include "globals.wgsl"
#include "noise.wgsl"
#include "world.wgsl"
#include "shadow.wgsl"
#include "grid.wgsl"
#include "meadow.wgsl"
// The grass shells; filled in with the grass.
