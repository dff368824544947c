#include "globals.wgsl"
// What the smoke kernels share; filled in with the volumetric smoke.
