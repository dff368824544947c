// The city's facades, streets and pits; filled in with the city shading.
