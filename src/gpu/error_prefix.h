#pragma once
// How the GPU layer names itself before the panic message of an uncaptured GPU error, so that a
// crash report can tell such a panic from any other.
#include <string_view>

namespace kor::gpu {

inline constexpr std::string_view kLayerName = "dawn";
inline constexpr std::string_view kErrorPrefix = "dawn error";  // the name, a blank and "error"

}  // namespace kor::gpu
