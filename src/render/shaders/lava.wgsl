// The volcano's lava; filled in with the volcano shading.
