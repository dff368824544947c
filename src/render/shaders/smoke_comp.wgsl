// The smoke composite; filled in with the smoke march.
