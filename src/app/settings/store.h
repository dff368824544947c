#pragma once
// The per-user data folder and the whole-file store every settings, state and outbox file goes
// through. Files are named by a plain file name ("tune.ron"); the folder is worked out anew on
// every call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace kor::store {

inline constexpr std::string_view kLogTarget = "kor_app::tune::store";

// In a development checkout (the root build manifest beside the sources, and no sandbox
// variable set) `.kor` at the checkout root; else the user's data folder joined with "Velmora".
// Nothing is created.
std::filesystem::path data_dir();
// The rule above for an application source folder given by the caller.
std::filesystem::path data_dir_for(const std::filesystem::path& app_source_dir);
// The file's path in the data folder; creates the folder first (a failure is ignored).
std::filesystem::path path(std::string_view name);
// The data folder joined with "cache"; not created here.
std::filesystem::path cache_dir();

// Every reader gives its file's bound, `most`: a little above the most that the file's own writer
// writes. A larger file does not read, so that a huge one (a sparse file of a terabyte, say) costs
// a read of its bound and not the memory of its size; those that keep a file aside keep it aside.
// The bound of a file that holds one word or number, with room for an editor's blanks.
inline constexpr std::size_t kWordFile = 1024;

// The whole file as text; nothing, silently, when it is missing, unreadable, larger than `most`
// or not UTF-8.
std::optional<std::string> read(std::string_view name, std::size_t most);
// A file for the reader that owns it: its text without a leading byte-order mark, or nothing
// when it is missing. One that exists but cannot be read (a folder in its place), is larger than
// `most` or is not UTF-8 is kept aside first.
std::optional<std::string> load_text(std::string_view name, std::size_t most);
// The bytes as they are, for readers that judge them line by line; nothing when missing. One
// that exists but cannot be read (a folder in its place) or is larger than `most` is kept aside
// first.
std::optional<std::string> read_bytes(std::string_view name, std::size_t most);
// At most the first `n` bytes, for a reader that only looks at how a file begins; nothing when
// missing. One that exists but cannot be read is kept aside first.
std::optional<std::string> head(std::string_view name, std::size_t n);
// Whether anything of that name is in the data folder: a file, or a folder in a file's place.
bool exists(std::string_view name);
// Replaces the whole file: the old file stays whole unless the new one is complete. A failure
// is logged once as a warning ("cannot save {}: {}") and returned.
Result<void> write(std::string_view name, std::string_view bytes);
// Moves a file that exists but does not read aside as "<name>.bad" (replacing an older one), so
// that defaults never overwrite it; logs why once.
void keep_bad(std::string_view name, std::string_view why);

// `load_text`, then `parse` (text -> an optional or an error value). A file that does not parse
// is kept aside, said to hold something other than `what`, and reads as missing.
template <class Parse>
auto load(std::string_view name, std::size_t most, Parse&& parse, std::string_view what)
    -> std::optional<std::remove_cvref_t<decltype(*parse(std::string_view()))>> {
  const std::optional<std::string> text = load_text(name, most);
  if (!text) return std::nullopt;
  auto value = parse(std::string_view(*text));
  if (value) return std::move(*value);
  std::string why = "not ";
  why += what;
  if constexpr (requires { value.error().to_string(); }) {
    why += ": ";
    why += value.error().to_string();
  }
  keep_bad(name, why);
  return std::nullopt;
}

}  // namespace kor::store
