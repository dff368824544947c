#pragma once
// Voice packs of the other languages, fetched the first time a language wants them and kept in
// the local cache folder with their validator ("etag ..." or "date ...") in a ".tag" file beside
// them, so that later starts ask only whether the pack changed. A downloaded pack is untrusted:
// only the fixed list of pack codes is asked for, only over https (plain http to the loopback
// address, for tests), at most 64 MiB, parsed before anything is written, written whole through a
// temporary file, and a validator is kept only when it is printable ASCII.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace kor::comms::speech {

inline constexpr std::string_view kPacksTarget = "kor_app::speech::packs::native";
inline constexpr std::size_t kMaxPackBytes = 67'108'864;

// The pack codes a language may ask for ("de", "es-ES", "es-419", "fr-FR", "ja", "ko", "zh-Hans").
bool known_pack(std::string_view code);
// LOCALAPPDATA/Velmora/cache/voice; none without LOCALAPPDATA.
std::optional<std::filesystem::path> cache_folder();
// "https://" + the web host.
std::string default_pack_base();
// KOR_VOICE_URL when set (a test's loopback server), else the default; the https-only rule holds
// for either.
std::string pack_base();
// KOR_VOICE_URL read at start, so that a value that does not read is said then, whether or not a
// pack is ever asked for.
void check_switch();
// The base with "/play/" and the pack's file name.
std::string pack_url(std::string_view base, std::string_view code);

// Asks once a process for each code's pack, on a "voice-pack" thread.
void request_packs(std::span<const std::string> codes);
// The thread's body: the first language that gets a pack ends the list.
void fetch_native(std::span<const std::string> codes, std::string_view base, std::stop_token stop = {});
bool load_cached_pack(std::string_view code, const std::filesystem::path& pack, const std::filesystem::path& tag);

}  // namespace kor::comms::speech
