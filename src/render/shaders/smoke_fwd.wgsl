#include "smoke_sim.wgsl"
// The smoke advection kernels; filled in with the volumetric smoke.
