#include "ice.wgsl"
// The lake shore and its snow; filled in with the lake shading.
