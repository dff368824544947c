/*
 * Binds the three state records to the shared text codec, which works from the field tables in the
 * header.
 */
#include "app/settings/state_records.h"

namespace kor::settings {

std::string_view share_name(Share s) {
  // The value is used as an index, so the enumerators and the names in EnumInfo must keep the same
  // order and number.
  return text::EnumInfo<Share>::names[static_cast<std::size_t>(s)];
}

text::ReadResult<Snapshot> Snapshot::from_text(std::string_view s) {
  return text::from_text<Snapshot>(s);
}
text::WriteResult<std::string> Snapshot::to_text() const { return text::to_text(*this, false); }

text::ReadResult<Record> Record::from_text(std::string_view s) { return text::from_text<Record>(s); }
text::WriteResult<std::string> Record::to_text() const { return text::to_text(*this, false); }

text::ReadResult<Saved> Saved::from_text(std::string_view s) { return text::from_text<Saved>(s); }
text::WriteResult<std::string> Saved::to_text() const { return text::to_text(*this, false); }

}  // namespace kor::settings
