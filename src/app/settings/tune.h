#pragma once
// The tuning record of tune.ron: the look, the camera drone, mech speeds, the map, the frame
// rate, the last graphics calibration and the bookkeeping of the start look and automatic
// quality. `load` builds the record the program starts with; `save` writes it back whole.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/look_text.h"
#include "app/settings/text_codec.h"
#include "base/error.h"
#include "render/look.h"
#include "sim/camera/drone_tune.h"
#include "sim/common/map.h"

namespace kor::tune {

inline constexpr std::string_view kLogTarget = "kor_app::tune";
inline constexpr std::string_view kFileName = "tune.ron";
// Its writer's pretty text is near 2 KiB, the adapter's name and the calibration's costs included.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;
inline constexpr std::uint32_t kHigh = render::kHighPreset;  // the default start look

struct MechTune {
  float player_kmh = 6.4f * 3.6f;  // km/h; the single-precision product, "23.039999"
  float enemy_kmh = 3.9f * 3.6f;
  bool operator==(const MechTune&) const = default;
};

// The drone's own record; its field names are the keys of the saved form.
using DroneTune = ::kor::DroneTune;

// The graphics calibration's result.
struct Calib {
  std::uint32_t rev = 0;  // readers use a record of revision 3 only
  std::string gpu;        // adapter the calibration ran on
  std::vector<float> costs;  // ms per quality level; 8 when complete
  std::pair<std::uint32_t, std::uint32_t> size{0, 0};
  bool timed = false;  // costs from GPU timestamps rather than frame times
  std::pair<std::uint64_t, float> at30{0, 0.0f};
  std::pair<std::uint64_t, float> at60{0, 0.0f};
  bool dense = false;
  bool fine = false;
  std::string version;
  bool operator==(const Calib&) const = default;

  bool usable_for(std::string_view adapter) const {
    return rev == 3 && gpu == adapter && costs.size() == 8;
  }
};

// What the GPU bring-up learns of the adapter.
struct GpuClass {
  std::optional<std::uint64_t> start_preset;  // a new, weak adapter starts at this preset
  float budget = 0.4f;
  bool apple = false;
};

struct Tune {
  Look look;
  DroneTune drone;
  bool haptics_off = false;
  Map map = Map::Valley;
  MechTune mechs;
  std::uint32_t fps = 0;  // 0 automatic, 30, 60, 1000 the highest rate
  std::optional<Calib> calib;
  std::optional<std::uint64_t> manual;  // preset picked by the player
  std::string start_gpu;                // adapter the start look was chosen for
  std::uint32_t start_rev = 0;
  std::optional<std::uint64_t> auto_cap;
  std::uint32_t auto_rev = 0;
  // Looks compare exactly (a NaN never equal), as the frame's change test needs.
  bool operator==(const Tune&) const = default;

  static text::ReadResult<Tune> from_text(std::string_view text);
  text::WriteResult<std::string> to_text_pretty() const;

  // Caps the default start look once per newly seen adapter.
  void adopt_gpu(std::string_view adapter, const GpuClass& cls);
};

// The player picked a preset, or went back to the automatic choice (none).
void choose_start_look(Tune& tune, std::optional<std::uint64_t> preset, std::string_view adapter,
                       const GpuClass& cls);

// Reads tune.ron, brings older files up to date and applies KOR_LOOK and KOR_GPU_SMOKE. Never
// fails: no file or a bad one gives the default record with the high look (a bad file is first
// kept aside as tune.ron.bad).
Tune load();
// The migrations and overrides of `load` on a text already read (nothing for no file).
Tune load_from(const std::optional<std::string>& text);
// Writes the whole record in the pretty form; a failed write leaves the old file whole.
Result<void> save(const Tune& tune);

// The application's saving rule: on change, at most once a second, never during a bench run.
class Saver {
 public:
  // Reads once whether a bench run is set up (the named setting korBench), which saves nothing.
  Saver();
  explicit Saver(bool bench_run) : bench_(bench_run) {}

  // Saves when `tune` differs from what was saved last and more than a second has passed.
  void frame(const Tune& tune, double now_seconds);
  // Saves at close whatever the time.
  void close(const Tune& tune);
  // The record as it stands on disk, read at `now_seconds`: the next write waits a second.
  void adopt(const Tune& tune, double now_seconds) {
    saved_ = tune;
    saved_at_ = now_seconds;
  }
  bool bench_run() const { return bench_; }
  const std::optional<Tune>& last_saved() const { return saved_; }

 private:
  bool bench_ = false;
  std::optional<Tune> saved_;
  std::optional<double> saved_at_;
};

}  // namespace kor::tune

namespace kor::text {

template <>
struct EnumInfo<Map> {
  static constexpr std::string_view name = "Map";
  static constexpr std::array<std::string_view, 8> names = {"Valley", "Desert", "City", "Port",
                                                            "Lake",   "Wind",   "Volcano",
                                                            "Canyon"};
};

template <>
struct RecordInfo<tune::MechTune> {
  using T = tune::MechTune;
  static constexpr std::string_view name = "MechTune";
  static constexpr auto fields =
      std::array{field<&T::player_kmh>("player_kmh"), field<&T::enemy_kmh>("enemy_kmh")};
};

template <>
struct RecordInfo<tune::DroneTune> {
  using T = tune::DroneTune;
  static constexpr std::string_view name = "DroneTune";
  static constexpr auto fields = std::array{
      field<&T::pitch_high>("pitch_high"),  field<&T::pitch_low>("pitch_low"),
      field<&T::distance>("distance"),      field<&T::distance_max>("distance_max"),
      field<&T::slack>("slack"),            field<&T::mech_y>("mech_y"),
      field<&T::margin>("margin"),          field<&T::reach>("reach"),
      field<&T::turn_rate>("turn_rate"),    field<&T::speed>("speed"),
      field<&T::accel>("accel"),            field<&T::lag>("lag"),
      field<&T::wind>("wind"),
  };
};

template <>
struct RecordInfo<tune::Calib> {
  using T = tune::Calib;
  static constexpr std::string_view name = "Calib";
  static constexpr auto fields = std::array{
      field<&T::rev>("rev"),       field<&T::gpu>("gpu"),     field<&T::costs>("costs"),
      field<&T::size>("size"),     field<&T::timed>("timed"), field<&T::at30>("at30"),
      field<&T::at60>("at60"),     field<&T::dense>("dense"), field<&T::fine>("fine"),
      field<&T::version>("version"),
  };
};

template <>
struct RecordInfo<tune::Tune> {
  using T = tune::Tune;
  static constexpr std::string_view name = "Tune";
  static constexpr auto fields = std::array{
      field<&T::look>("look"),           field<&T::drone>("drone"),
      field<&T::haptics_off>("haptics_off"), field<&T::map>("map"),
      field<&T::mechs>("mechs"),         field<&T::fps>("fps"),
      field<&T::calib>("calib"),         field<&T::manual>("manual"),
      field<&T::start_gpu>("start_gpu"), field<&T::start_rev>("start_rev"),
      field<&T::auto_cap>("auto_cap"),   field<&T::auto_rev>("auto_rev"),
  };
};

}  // namespace kor::text
