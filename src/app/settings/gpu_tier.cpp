/*
 * Sorts an adapter into a starting preset of 0, 1 or 2, or none when nothing marks it as weak. The
 * order of the tests decides: software renderers, then integrated parts, then older Nvidia names.
 * gpu_profile joins that preset with the Apple flag and a budget that is smaller for old Intel
 * parts.
 */
#include "app/settings/gpu_tier.h"

#include <initializer_list>

namespace kor::tune {
namespace {

bool contains_any(std::string_view s, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts)
    if (s.find(p) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_old_gpu_name(AdapterType type, std::uint32_t vendor, std::string_view name) {
  // Has to come before the vendor test, because these newer parts carry the same Intel id and
  // would pass as old. The blank in " arc" keeps it from matching inside a longer word.
  if (contains_any(name, {"iris xe", "iris(r) xe", " arc", "gen-12lp", "xe-lpg", "xe-2lpg", "xe-3lpg"}))
    return false;
  if (type != AdapterType::IntegratedGPU) return false;
  if (vendor == kVendorIntel) return true;
  return name.find("intel") != std::string_view::npos;
}

std::optional<std::uint64_t> gpu_tier(AdapterType type, std::uint32_t vendor, std::string_view raw) {
  const std::string name = lower_ascii(raw);
  const std::string_view n = name;
  if (contains_any(n, {"llvmpipe", "softpipe", "swiftshader", "microsoft basic render"}) ||
      type == AdapterType::CPU)
    return 0;
  if (type == AdapterType::IntegratedGPU) {
    // "apple a15" gives 2, while "apple m1" has no "a" and digit there and gets none from the next
    // test. The size is checked before n[7] is read.
    if (n.starts_with("apple a") && n.size() > 7 && n[7] >= '0' && n[7] <= '9') return 2;
    if (vendor == kVendorApple || n.starts_with("apple")) return std::nullopt;
    if (is_old_gpu_name(type, vendor, n)) return 1;
    if (n.find("vega") != std::string_view::npos) return 1;
    if (n.starts_with("amd gcn")) return 1;
    return 2;
  }
  // The digit follows the blank directly, so "geforce gtx 660" matches and "geforce gtx 1660" does
  // not.
  if (contains_any(n, {"geforce gt 6", "geforce gt 7", "geforce gtx 6", "geforce gtx 7", "quadro k",
                       "nvidia kepler"}))
    return 1;
  return std::nullopt;
}

GpuClass gpu_profile(AdapterType type, std::uint32_t vendor, std::string_view raw) {
  const std::string name = lower_ascii(raw);
  GpuClass c;
  c.apple = vendor == kVendorApple || name.starts_with("apple");
  c.start_preset = gpu_tier(type, vendor, raw);
  c.budget = is_old_gpu_name(type, vendor, name) ? 0.35f : 0.4f;
  return c;
}

}  // namespace kor::tune
