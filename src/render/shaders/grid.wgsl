// The ground grid read from the height texture; filled in with the world shading.
