// The hash and value noise the simulation computes identically; filled in with the world shading.
