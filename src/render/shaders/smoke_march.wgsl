#include "globals.wgsl"
// The smoke ray march; filled in with the smoke march.
