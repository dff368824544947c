// The "voice-pack" thread: conditional downloads into the cache folder, and the cached packs
// installed when the server has nothing newer or cannot be reached.
#include "app/comms/packs.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/net/agent.h"
#include "app/net/text.h"
#include "app/net/web_host.h"
#include "audio/speech.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/thread.h"

namespace kor::comms::speech {
namespace {

// "etag " or "date " and one header value: far below this.
constexpr std::size_t kMaxTagBytes = 4096;

constexpr std::string_view kKnownPacks[] = {"de", "es-ES", "es-419", "fr-FR", "ja", "ko", "zh-Hans"};

// https, or plain http to this machine only: the host as the client will read it, so that a
// user part ("http://127.0.0.1:1@elsewhere/") cannot pass for the loopback address.
bool safe_url(std::string_view url) {
  const std::optional<platform::http::UrlParts> parts = platform::http::url_parts(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && (parts->host == "127.0.0.1" || parts->host == "localhost" || parts->host == "[::1]");
}

void remove_both(const std::filesystem::path& pack, const std::filesystem::path& tag) {
  std::error_code ignored;
  std::filesystem::remove(pack, ignored);
  std::filesystem::remove(tag, ignored);
}

// A pack's bytes stay for the program's life, as the pack that points into them does.
Result<const audio::VoicePack*> install(std::string_view code, std::string bytes) {
  static std::mutex mutex;
  static std::deque<std::vector<std::uint8_t>> kept;
  std::lock_guard lock(mutex);
  std::vector<std::uint8_t>& held = kept.emplace_back(bytes.begin(), bytes.end());
  Result<const audio::VoicePack*> r = audio::speech::install_pack(code, held);
  if (!r) kept.pop_back();
  return r;
}

// A cached file that does not read is moved aside as "<name>.bad" (replacing an older one), as
// the data folder's files are.
void keep_bad(std::string_view code, const std::filesystem::path& file) {
  std::filesystem::path bad = file;
  bad += ".bad";
  std::error_code ec;
  std::filesystem::rename(file, bad, ec);
  if (ec) {
    log::warn(kPacksTarget, "voice ({}): {} does not read; cannot keep it aside: {}", code, file.filename().string(),
              ec.message());
    std::filesystem::remove(file, ec);
    return;
  }
  log::warn(kPacksTarget, "voice ({}): {} does not read; kept as {}", code, file.filename().string(),
            bad.filename().string());
}

// A kept pack that does not read or install goes aside, and with it the tag that named it, so
// that the next request asks for the pack afresh.
void drop_pack(std::string_view code, const std::filesystem::path& pack, const std::filesystem::path& tag) {
  keep_bad(code, pack);
  std::filesystem::path bad = tag;
  bad += ".bad";
  std::error_code ec;
  std::filesystem::rename(tag, bad, ec);
  if (ec) std::filesystem::remove(tag, ec);
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  return platform::replace_file(path, std::span<const char>(bytes.data(), bytes.size()));
}

struct Fetched {
  std::string body;
  std::optional<std::string> tag;
};
enum class Outcome : std::uint8_t { Fetched, NotModified, NotFound, Failed };

struct Requested {
  std::mutex mutex;
  std::vector<std::string> codes;
  std::vector<std::jthread> threads;  // joined at exit: a stopped download ends within a second
};
Requested& requested() {
  static Requested r;
  return r;
}

}  // namespace

bool known_pack(std::string_view code) {
  return std::find(std::begin(kKnownPacks), std::end(kKnownPacks), code) != std::end(kKnownPacks);
}

std::optional<std::filesystem::path> cache_folder() {
  const std::filesystem::path base = platform::user_cache_folder();
  if (base.empty()) return std::nullopt;
  return base / "voice";
}

std::string default_pack_base() { return fmt::format("https://{}", net::web_host()); }

std::string pack_base() {
  const platform::AddressSwitch url = platform::env_address("KOR_VOICE_URL");
  if (!url.set) return default_pack_base();
  // A value that does not read fetches nothing, never from the built-in host.
  if (!url.text) return {};
  if (!safe_url(*url.text))
    log::bad_switch("kor_app::comms", "KOR_VOICE_URL", platform::http::origin(*url.text),
                    "is not https or http to this machine; no voice pack is fetched from it");
  return *url.text;
}

void check_switch() { (void)pack_base(); }

std::string pack_url(std::string_view base, std::string_view code) {
  return fmt::format("{}/play/{}", base, audio::speech::file_name(code));
}

bool load_cached_pack(std::string_view code, const std::filesystem::path& pack, const std::filesystem::path& tag) {
  std::optional<std::string> bytes = platform::read_file(pack, kMaxPackBytes);
  if (!bytes) {
    std::error_code ec;
    if (std::filesystem::exists(pack, ec)) drop_pack(code, pack, tag);
    return false;
  }
  if (bytes->size() <= kMaxPackBytes && install(code, std::move(*bytes))) return true;
  drop_pack(code, pack, tag);
  return false;
}

namespace {

// What one request made of a pack: installed, not, or set aside by a 304 that came over a kept pack
// that no longer reads, so that only a request without a condition can bring it back.
enum class Got : std::uint8_t { Installed, None, Aside };

Got fetch_pack(const std::string& code, const std::filesystem::path& folder, std::string_view base, std::stop_token stop) {
  const std::filesystem::path pack = folder / audio::speech::file_name(code);
  std::filesystem::path tag = pack;
  tag.replace_extension("tag");
  const std::string url = pack_url(base, code);
  platform::http::Request request;
  request.url = url;
  request.max_body = kMaxPackBytes;
  std::error_code ec;
  if (const std::filesystem::file_status status = std::filesystem::status(pack, ec); std::filesystem::exists(status)) {
    // Something that is no file, or a pack larger than any the game keeps, is none of its own:
    // it goes aside with its tag, so that the pack is fetched afresh.
    if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(pack, ec) > kMaxPackBytes) {
      drop_pack(code, pack, tag);
    } else if (const std::optional<std::string> text = platform::read_file(tag, kMaxTagBytes)) {
      const std::string_view t = *text;
      const std::string_view value = net::trim(t.substr(std::min<std::size_t>(5, t.size())));
      // Header values we keep and send back: printable ASCII only, so never a line break.
      const bool fits = t.size() <= kMaxTagBytes && net::printable_ascii(value) && !value.empty();
      if (fits && t.starts_with("etag ")) request.headers.push_back({"If-None-Match", std::string(value)});
      else if (fits && t.starts_with("date ")) request.headers.push_back({"If-Modified-Since", std::string(value)});
      else keep_bad(code, tag);
    } else if (std::filesystem::exists(tag, ec)) {
      keep_bad(code, tag);
    }
  }

  const bool conditional = !request.headers.empty();
  Outcome outcome = Outcome::Failed;
  Fetched fetched;
  std::string why;
  if (!safe_url(url)) {
    why = fmt::format("{}: voice packs come over https only", platform::http::origin(url));
  } else {
    net::Agent agent(net::agent_config(net::kVoiceLimit));
    auto answer = agent.send(std::move(request), stop);
    if (!answer) {
      why = answer.error().message;
    } else if (answer->status == 200 && !answer->whole()) {
      why = answer->cut;  // a pack cut short is no pack
    } else if (answer->status == 200) {
      outcome = Outcome::Fetched;
      fetched.body = std::move(answer->body);
      const auto header = [&](std::string_view name) -> std::optional<std::string_view> {
        std::optional<std::string_view> v = answer->header(name);
        if (v && !net::printable_ascii(*v)) v.reset();
        return v;
      };
      if (auto etag = header("etag")) fetched.tag = fmt::format("etag {}", *etag);
      else if (auto date = header("last-modified")) fetched.tag = fmt::format("date {}", *date);
    } else if (answer->status == 304) {
      outcome = Outcome::NotModified;
    } else if (answer->status == 404 || answer->status == 410) {
      outcome = Outcome::NotFound;
    } else {
      why = fmt::format("{}: HTTP {}", platform::http::origin(url), answer->status);
    }
  }

  bool installed = false;
  switch (outcome) {
    case Outcome::Fetched:
      // Parsed and installed first: a pack that does not install is never written.
      if (install(code, fetched.body)) {
        std::filesystem::create_directories(folder, ec);
        // The tag names the pack on the disk: it is written only after that pack, and a pack
        // that could not be kept leaves none, so that the next start asks afresh.
        const Result<void> kept = write_file(pack, fetched.body);
        if (!kept) {
          log::warn(kPacksTarget, "voice ({}): the pack is not kept: {}", code, kept.error().message);
          std::filesystem::remove(tag, ec);
        } else if (fetched.tag) {
          if (!write_file(tag, *fetched.tag)) std::filesystem::remove(tag, ec);
        } else {
          std::filesystem::remove(tag, ec);
        }
        installed = true;
      } else {
        log::warn(kPacksTarget, "voice ({}): the pack fetched is bad; English", code);
        installed = load_cached_pack(code, pack, tag);
      }
      break;
    case Outcome::NotModified:
      installed = load_cached_pack(code, pack, tag);
      if (!installed && conditional) return Got::Aside;
      break;
    case Outcome::NotFound:
      log::info(kPacksTarget, "voice ({}): no pack yet", code);
      remove_both(pack, tag);
      break;
    case Outcome::Failed:
      log::info(kPacksTarget, "voice ({}): {}", code, why);
      installed = load_cached_pack(code, pack, tag);
      break;
  }
  return installed ? Got::Installed : Got::None;
}

}  // namespace

void fetch_native(std::span<const std::string> codes, std::string_view base, std::stop_token stop) {
  for (const std::string& code : codes) {
    if (stop.stop_requested()) return;
    if (audio::speech::pack_for(code) != nullptr) return;
    // Only the codes the game itself asks for become a file name and a URL.
    if (!known_pack(code)) {
      log::warn(kPacksTarget, "voice ({}): not a pack we know", code);
      continue;
    }
    const std::optional<std::filesystem::path> folder = cache_folder();
    if (!folder) continue;
    Got got = fetch_pack(code, *folder, base, stop);
    // Asked again at once, so that this session still has its voice.
    if (got == Got::Aside && !stop.stop_requested()) got = fetch_pack(code, *folder, base, stop);
    if (got == Got::Installed) return;
  }
}

void request_packs(std::span<const std::string> codes) {
  Requested& r = requested();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> fresh;
  for (const std::string& code : codes)
    if (std::find(r.codes.begin(), r.codes.end(), code) == r.codes.end()) fresh.push_back(code);
  if (fresh.empty()) return;
  r.codes.insert(r.codes.end(), fresh.begin(), fresh.end());
  try {
    r.threads.emplace_back([fresh = std::move(fresh)](std::stop_token stop) {
      platform::name_this_thread("voice-pack");
      fetch_native(fresh, pack_base(), stop);
    });
  } catch (const std::system_error& e) {
    log::info("kor_app::speech::packs", "voice: {}", e.what());
  }
}

}  // namespace kor::comms::speech
