#pragma once
// Three small state records, each in its own file in the compact form: where the player stood
// (state.ron), the review prompt's bookkeeping (review.ron) and the telemetry identifiers and
// sharing tier (telemetry.ron).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/text_codec.h"

namespace kor::settings {

// The resume record; neither field has a default.
struct Snapshot {
  std::array<float, 3> player{};  // the player's mech position, world metres
  double time = 0.0;              // the world clock, seconds
  bool operator==(const Snapshot&) const = default;

  static text::ReadResult<Snapshot> from_text(std::string_view s);
  text::WriteResult<std::string> to_text() const;
};

inline constexpr std::uint64_t kBuildNumber = 681;

struct Record {
  std::int64_t first_day = 0;  // day number the record was made on
  std::uint32_t runs = 0;      // runs started, autopilot runs aside; stays at the maximum
  std::optional<std::uint64_t> asked_build;
  bool operator==(const Record&) const = default;

  static text::ReadResult<Record> from_text(std::string_view s);
  text::WriteResult<std::string> to_text() const;
};

enum class Share : std::uint8_t { Full = 0, Audience, Off };
std::string_view share_name(Share s);

struct Saved {
  Share share = Share::Audience;
  bool asked = false;
  std::string aid;  // 32 lower-case hex digits once made
  std::uint64_t aid_born = 0;  // ms since 1970
  std::optional<std::string> iid;
  std::vector<std::uint64_t> reports;  // ms since 1970 of recent reproduction reports
  std::vector<std::uint64_t> runs;     // ms since 1970 of recent run reproductions
  bool operator==(const Saved&) const = default;

  static text::ReadResult<Saved> from_text(std::string_view s);
  text::WriteResult<std::string> to_text() const;
};

inline constexpr std::string_view kStateFile = "state.ron";
inline constexpr std::string_view kReviewFile = "review.ron";
inline constexpr std::string_view kTelemetryFile = "telemetry.ron";
// The files' bounds. The first two records are a few numbers, under 200 bytes; the third two ids
// and the times of a day's run uploads (at most 20 and 10), under 1 KiB.
inline constexpr std::size_t kMaxStateBytes = 4096, kMaxReviewBytes = 4096;
inline constexpr std::size_t kMaxTelemetryBytes = 16 * 1024;

}  // namespace kor::settings

namespace kor::text {

template <>
struct RecordInfo<settings::Snapshot> {
  using T = settings::Snapshot;
  static constexpr std::string_view name = "Snapshot";
  static constexpr auto fields =
      std::array{field<&T::player>("player", true), field<&T::time>("time", true)};
};

template <>
struct RecordInfo<settings::Record> {
  using T = settings::Record;
  static constexpr std::string_view name = "Record";
  static constexpr auto fields = std::array{field<&T::first_day>("first_day"),
                                            field<&T::runs>("runs"),
                                            field<&T::asked_build>("asked_build")};
};

template <>
struct EnumInfo<settings::Share> {
  static constexpr std::string_view name = "Share";
  static constexpr std::array<std::string_view, 3> names = {"Full", "Audience", "Off"};
};

template <>
struct RecordInfo<settings::Saved> {
  using T = settings::Saved;
  static constexpr std::string_view name = "Saved";
  static constexpr auto fields = std::array{
      field<&T::share>("share"),       field<&T::asked>("asked"), field<&T::aid>("aid"),
      field<&T::aid_born>("aid_born"), field<&T::iid>("iid"),     field<&T::reports>("reports"),
      field<&T::runs>("runs"),
  };
};

}  // namespace kor::text
