/*
 * Thin wrappers over the C library, each in a float and a double form, so the argument's type
 * picks the precision and a float call is worked out and returned in single precision. An integer
 * argument, or a float mixed with a double, fits both forms equally well and does not compile.
 */
#pragma once
// Every transcendental function of the simulation goes through here, so that a
// deterministic implementation can replace the C library's in one place.
#include <cmath>

namespace kor::math {

// The std:: is needed: inside this namespace a bare sin would find this function itself and
// recurse without end.
inline float sin(float x) { return std::sin(x); }
inline float cos(float x) { return std::cos(x); }
inline float tan(float x) { return std::tan(x); }
inline float asin(float x) { return std::asin(x); }
inline float acos(float x) { return std::acos(x); }
inline float atan(float x) { return std::atan(x); }
inline float atan2(float y, float x) { return std::atan2(y, x); }
inline float exp(float x) { return std::exp(x); }
inline float log(float x) { return std::log(x); }
inline float pow(float x, float y) { return std::pow(x, y); }
inline float cbrt(float x) { return std::cbrt(x); }
inline float hypot(float x, float y) { return std::hypot(x, y); }

inline double sin(double x) { return std::sin(x); }
inline double cos(double x) { return std::cos(x); }
inline double tan(double x) { return std::tan(x); }
inline double asin(double x) { return std::asin(x); }
inline double acos(double x) { return std::acos(x); }
inline double atan(double x) { return std::atan(x); }
inline double atan2(double y, double x) { return std::atan2(y, x); }
inline double exp(double x) { return std::exp(x); }
inline double log(double x) { return std::log(x); }
inline double pow(double x, double y) { return std::pow(x, y); }
inline double cbrt(double x) { return std::cbrt(x); }
inline double hypot(double x, double y) { return std::hypot(x, y); }

}  // namespace kor::math
