// The canyon's rock bands; filled in with the canyon shading.
