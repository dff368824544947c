// What the grass cull and draw share; filled in with the grass.
