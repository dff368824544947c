#pragma once
// Widget and area ids: a 64-bit hash of a name, optionally combined with numbers or other ids, so
// ("onboard", 1) and ("garage", "slot") name distinct widgets that keep their state across frames.
#include <concepts>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kor::ui {

class Id {
 public:
  constexpr Id() = default;
  constexpr explicit Id(std::string_view name) : value_(mix(kBasis, name)) {}
  constexpr Id(const char* name) : Id(std::string_view(name)) {}  // NOLINT: ids are written as names
  // The id of a part of this one: ("onboard", 0), ("graduation", 1), ("title", "map").
  template <std::integral N>
  constexpr Id with(N number) const {
    const auto n = static_cast<std::uint64_t>(number);
    std::uint64_t h = value_ ^ 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 8; ++i) h = (h ^ ((n >> (8 * i)) & 0xff)) * kPrime;
    return Id(h);
  }
  constexpr Id with(std::string_view part) const { return Id(mix(value_ ^ 0x51ed2701ull, part)); }
  constexpr Id with(const char* part) const { return with(std::string_view(part)); }
  constexpr Id with(Id part) const { return with(part.value_); }  // NOLINT
  constexpr std::uint64_t value() const { return value_; }
  constexpr bool none() const { return value_ == 0; }
  constexpr bool operator==(const Id&) const = default;

 private:
  static constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull, kPrime = 0x100000001b3ull;
  constexpr explicit Id(std::uint64_t v) : value_(v) {}
  static constexpr std::uint64_t mix(std::uint64_t h, std::string_view s) {
    for (const char c : s) h = (h ^ static_cast<std::uint8_t>(c)) * kPrime;
    return h == 0 ? 1 : h;
  }
  std::uint64_t value_ = 0;
};

}  // namespace kor::ui

template <>
struct std::hash<kor::ui::Id> {
  std::size_t operator()(const kor::ui::Id& id) const noexcept { return static_cast<std::size_t>(id.value()); }
};
