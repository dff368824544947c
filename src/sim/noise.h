#pragma once
// The lattice value noise shared by the map generators, the weather and the
// renderer's shaders. Every operation is in double precision and in a fixed
// order: generated maps must come out identical run after run, and the shader
// copies follow the same steps in single precision.

namespace kor::noise {

// Hash of an integral lattice point, in [0, 1).
double hash12(double ix, double iz);

// Value noise at a point, in [0, 1]. The first coordinate enters the hash twice,
// so swapping the arguments gives a different field.
double value2d(double x, double z);

// Normalised octave sum of value2d; NaN for zero octaves.
double fbm(double x, double z, int octaves);

// Cover of the drifting cloud layer over a ground point at world time t, 0..1.
double cloud_cover(double x, double z, double t);

}  // namespace kor::noise
