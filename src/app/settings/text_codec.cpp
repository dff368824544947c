/*
 * Converts generic values into float, unsigned and boolean fields; an empty returned string means
 * success, and on failure out keeps its old value.
 */
#include "app/settings/text_codec.h"

#include <cmath>
#include <limits>

namespace kor::text {

std::string found_text(const TextValue& v) {
  if (v.kind != TextValue::Kind::Number) return std::string(kind_name(v.kind));
  if (v.integer) return fmt::format("the integer {}{}", v.negative ? "-" : "", v.magnitude);
  return "the float " + format_f64(v.real);
}

std::string ValueCodec<float>::take(const TextValue& v, float& out) {
  if (v.kind != TextValue::Kind::Number)
    return fmt::format("Expected a float but found {} instead", found_text(v));
  // From half a step above the largest float a finite double does not convert (undefined).
  if (std::isfinite(v.real) && !(std::fabs(v.real) < 0x1.ffffffp127)) return "number out of range for a 32-bit float";
  // Infinities and NaN skip the range test and convert as they are; a finite 1e39 has already been
  // refused.
  out = static_cast<float>(v.real);
  return {};
}

std::string ValueCodec<std::uint32_t>::take(const TextValue& v, std::uint32_t& out) {
  // A negative sign passes only with magnitude 0; 4294967295 is the largest value taken, and a
  // number not flagged as an integer is refused.
  const bool ok = v.kind == TextValue::Kind::Number && v.integer &&
                  (!v.negative || v.magnitude == 0) &&
                  v.magnitude <= std::numeric_limits<std::uint32_t>::max();
  if (!ok)
    return fmt::format("Expected an unsigned 32-bit integer but found {} instead", found_text(v));
  out = static_cast<std::uint32_t>(v.magnitude);
  return {};
}

std::string ValueCodec<bool>::take(const TextValue& v, bool& out) {
  if (v.kind != TextValue::Kind::Bool)
    return fmt::format("Expected a boolean but found {} instead", found_text(v));
  out = v.flag;
  return {};
}

}  // namespace kor::text
