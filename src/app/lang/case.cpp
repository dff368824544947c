// Case mapping of shown text: ICU's full mappings, so that "ß" becomes "SS" and accented letters
// keep their accents. The root locale serves every language the game speaks.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "app/lang/lang.h"

namespace kor::lang {
namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string upper(std::string_view text) { return utf8(unicode(text).toUpper(icu::Locale::getRoot())); }

std::string lower(std::string_view text) { return utf8(unicode(text).toLower(icu::Locale::getRoot())); }

}  // namespace kor::lang
