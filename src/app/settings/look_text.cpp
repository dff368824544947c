/*
 * Carries a look to and from its text form, lays partial overrides over it and finds the preset it
 * equals. An override is merged as a generic map: the look is written out, parsed back, overlaid
 * key by key and converted again. The merge hands back the look it was given whenever one of these
 * steps fails.
 */
#include "app/settings/look_text.h"

#include <algorithm>

#include "app/settings/tune.h"
#include "base/log.h"

namespace kor::tune {

text::WriteResult<std::string> look_to_text(const Look& look) { return text::to_text(look, false); }

text::ReadResult<Look> look_from_text(std::string_view s) { return text::from_text<Look>(s); }

std::expected<Look, std::string> look_from_value(const text::TextValue& value) {
  if (value.kind != text::TextValue::Kind::Map) return std::unexpected(std::string("not a struct"));
  // Fields absent from the map come from Look{}, not from a look in use, so a caller who wants to
  // keep current values must pass a full map.
  return text::from_value(value, Look{});
}

std::string look_debug(const Look& look) {
  std::string out = "Look { ";
  bool first = true;
  for (const auto& f : text::RecordInfo<Look>::fields) {
    out += first ? "" : ", ";
    first = false;
    out += fmt::format("{}: {}", f.name, f.debug(look));
  }
  return out + " }";
}

Look merge_look_override(const Look& look, std::string_view override_text, std::string_view name, bool warn) {
  auto failed = [&](std::string_view why) {
    if (warn) log::warn(kLogTarget, "{}: look override {}: {}; the look stays as it was", name, override_text, why);
    return look;
  };
  // Starting from the look's full text gives the map an entry for each field, so those the
  // override leaves out keep their present values instead of the defaults.
  const text::WriteResult<std::string> base_text = look_to_text(look);
  if (!base_text) return failed(base_text.error().message);
  text::ReadResult<text::TextValue> base = text::parse_value(*base_text);
  if (!base) return failed(base.error().to_string());
  // The brackets turn the bare list into a record the parser accepts: "msaa: 1, lite: true"
  // becomes "(msaa: 1, lite: true)".
  const std::string wrapped = fmt::format("({})", override_text);
  text::ReadResult<text::TextValue> over = text::parse_value(wrapped);
  if (!over) return failed(over.error().to_string());
  if (base->kind != text::TextValue::Kind::Map || over->kind != text::TextValue::Kind::Map)
    return failed("not a struct");
  for (auto& [key, value] : over->entries) {
    const auto& fields = text::RecordInfo<Look>::fields;
    // An unknown key is only reported here. It still goes into the map, and the conversion below
    // skips it.
    if (warn && std::none_of(fields.begin(), fields.end(), [&](const auto& f) { return f.name == key; }))
      log::warn(kLogTarget, "{}: look override {}: no field {}; the other fields apply", name, override_text, key);
    base->insert(key, std::move(value));
  }
  std::expected<Look, std::string> merged = look_from_value(*base);
  // A merged map that does not convert drops the whole override, its good fields included.
  if (!merged) return failed(merged.error());
  return *merged;
}

std::optional<std::uint32_t> exact_quality(const Look& look) {
  for (std::uint32_t preset = 0; preset < render::kPresetCount; ++preset) {
    Look candidate = Look::for_quality(look, preset);
    // Taking over the look's own msaa keeps a difference there from spoiling the match; the lowest
    // matching preset is returned.
    candidate.msaa = look.msaa;
    if (Look::eq(candidate, look)) return preset;
  }
  return std::nullopt;
}

}  // namespace kor::tune
