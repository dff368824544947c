#pragma once
// Which quality a newly seen graphics adapter starts at, from its device type, PCI vendor id
// and name.
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/tune.h"
#include "gpu/abi.h"

namespace kor::tune {

using AdapterType = gpu::abi::AdapterType;

inline constexpr std::uint32_t kVendorApple = 0x106B;
inline constexpr std::uint32_t kVendorIntel = 0x8086;

// ASCII letters lowered, every other byte kept.
std::string lower_ascii(std::string_view s);
// An older integrated Intel part; `name` already lowered.
bool is_old_gpu_name(AdapterType type, std::uint32_t vendor, std::string_view name);
// The preset a new adapter starts at when it is weaker than the default one.
std::optional<std::uint64_t> gpu_tier(AdapterType type, std::uint32_t vendor, std::string_view name);
GpuClass gpu_profile(AdapterType type, std::uint32_t vendor, std::string_view name);

}  // namespace kor::tune
