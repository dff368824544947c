// The lake ice's slabs, cells and cracks; filled in with the lake shading.
