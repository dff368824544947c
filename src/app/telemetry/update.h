#pragma once
// The update check: this build is 681; at start (and every 6 hours outside runs) the "update"
// thread fetches the manifest latest.json, whose only number used is the newest build of this
// channel, and the title shows a banner when it is newer. The manifest is outside data: it is
// read capped at 256 KiB and parsed with a depth limit. Each step is reported as a probe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kor::update {

inline constexpr std::string_view kTarget = "kor_app::update";
inline constexpr std::uint64_t kBuild = 681;
inline constexpr std::size_t kMaxManifest = 262'144;
inline constexpr std::uint64_t kSnoozeMs = 18ull * 3'600'000;

std::string version_label();
// KOR_UPDATE_CHANNEL, else "windows"; read once (the settings' cell, which warns of a name no
// rule here knows).
const std::string& channel();
// The newest build of the channel in a manifest's text; none when the text is not a JSON object
// within the depth limit or names no build. Errors say why.
struct Parsed {
  std::optional<std::uint64_t> newest;
  std::optional<std::string> error;  // set: the text did not parse
};
Parsed newest_in(std::string_view manifest, std::string_view channel);

// Where an update is found: none, a URL, or the page reloading itself (the web build).
struct Target {
  bool reload = false;
  std::string url;
};
std::optional<Target> target_url(std::string_view channel);

// Whether this process checks: a KOR_UPDATE_MANIFEST that reads, or (`site`) a channel other
// than "dev", telemetry not forced off, no scripted and no headless run. Only with `site` is the
// site's manifest fetched when the override gives none. The override as it read (`read`: its
// text, or none when it gave none) is the first fetch's: a pipe gives its text once.
struct Checking {
  bool enabled = false;
  bool site = false;
  bool read = false;
  std::optional<std::string> manifest = std::nullopt;
};
Checking check_enabled(bool headless);
// At start: the state, the "updated" probe and build.txt, and the first fetch when enabled.
// `base` is the manifest's host ("https://" + the web host unless a test says otherwise).
void start(Checking checking, std::string base = {});
void poll(bool no_run_active);
bool in_flight();
std::pair<bool, std::uint64_t> available();
// Whether a manifest was read and understood this session: only then is this build known to be
// the newest.
bool checked();
std::pair<bool, std::uint64_t> banner_due();
void banner_seen(std::uint64_t build);
void snooze();
// The update action: its probe, then the channel's target opened with `open`, a failure logged
// and probed. The game passes `link::open_detached`: the link opener sits above this library.
using Opener = Result<void> (*)(std::string_view url);
void open_target(bool from_banner, Opener open);

}  // namespace kor::update
