#include "smoke_sim.wgsl"
// The smoke density kernels; filled in with the volumetric smoke.
