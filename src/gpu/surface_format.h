#pragma once
// The pixel format a window surface is configured with.
#include <optional>
#include <span>

#include "gpu/abi.h"

namespace kor::gpu {

// The first format of the surface's list (in the adapter's order) that is not an sRGB format;
// none when every one is. The frame does its own encoding, so an sRGB target would encode twice.
std::optional<abi::TextureFormat> pick_surface_format(std::span<const abi::TextureFormat> formats);

}  // namespace kor::gpu
