#pragma once
// The look's text form: its 26 keys in declaration order, compact and pretty, the partial
// override merged over a look, and the exact preset a look is.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/text_codec.h"
#include "render/look.h"

namespace kor::text {

template <>
struct RecordInfo<render::Look> {
  using L = render::Look;
  static constexpr std::string_view name = "Look";
  static constexpr auto fields = std::array{
      field<&L::sun_elevation_deg>("sun_elevation_deg"),
      field<&L::sun_azimuth_deg>("sun_azimuth_deg"),
      field<&L::sun_intensity>("sun_intensity"),
      field<&L::sun_color>("sun_color"),
      field<&L::fog_density>("fog_density"),
      field<&L::exposure>("exposure"),
      field<&L::bloom>("bloom"),
      field<&L::msaa>("msaa"),
      field<&L::render_scale>("render_scale"),
      field<&L::grass_k>("grass_k"),
      field<&L::grass_mode>("grass_mode"),
      field<&L::meadow_steps>("meadow_steps"),
      field<&L::meadow_height>("meadow_height"),
      field<&L::tree_detail>("tree_detail"),
      field<&L::lod_distance>("lod_distance"),
      field<&L::shadow_taps>("shadow_taps"),
      field<&L::shadow_taps_far>("shadow_taps_far"),
      field<&L::shadow_size>("shadow_size"),
      field<&L::smoke_detail>("smoke_detail"),
      field<&L::gpu_smoke>("gpu_smoke"),
      field<&L::puff_scale>("puff_scale"),
      field<&L::puff_cap>("puff_cap"),
      field<&L::puff_lens>("puff_lens"),
      field<&L::lite>("lite"),
      field<&L::adaptive>("adaptive"),
      field<&L::debug_skip>("debug_skip"),
  };
};

}  // namespace kor::text

namespace kor::tune {

using render::Look;

// The compact form with all 26 fields.
text::WriteResult<std::string> look_to_text(const Look& look);
// One whole record, the name `Look` allowed before it.
text::ReadResult<Look> look_from_text(std::string_view text);
// A look from a generic map: unknown keys skipped, missing fields at their defaults.
std::expected<Look, std::string> look_from_value(const text::TextValue& value);
// `Look { sun_elevation_deg: 25.5, ..., sun_color: [1.0, 0.76, 0.52], ... }` for the log.
std::string look_debug(const Look& look);

// Applies a partial look ("msaa: 1, lite: true") from the switch `name` over `look`; on any
// failure logs the warning "NAME: look override {}: {}" and gives `look` unchanged. A key that
// names no field is warned about and left out. With `warn` false nothing is logged.
Look merge_look_override(const Look& look, std::string_view override_text, std::string_view name, bool warn = true);
// The preset 0..4 whose fields the look holds exactly, its own `msaa` aside.
std::optional<std::uint32_t> exact_quality(const Look& look);

}  // namespace kor::tune
