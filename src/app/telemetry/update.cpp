// The update check's state, the manifest fetch on the "update" thread and the banner's steps.
#include "app/telemetry/update.h"

#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/net/agent.h"
#include "app/net/json.h"
#include "app/net/text.h"
#include "app/net/web_host.h"
#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/thread.h"

namespace kor::update {
namespace {

using Json = nlohmann::json;
using Steady = std::chrono::steady_clock;
// Each file holds a single decimal number, read back by `read_number`.
constexpr std::string_view kSnoozeFile = "update-snooze.txt", kBuildFile = "build.txt";
constexpr auto kRefetch = std::chrono::seconds(21'600);

// Guarded by the mutex in Global and absent until `start`. `checked` is separate from `newest`
// because a manifest can be understood and still name no build for this channel.
struct State {
  std::optional<std::uint64_t> newest, seen;
  std::optional<Steady::time_point> last_fetch;
  std::uint64_t snooze_until = 0;
  bool enabled = false, in_flight = false;
  bool site = false;     // the site's manifest may be fetched when the override gives none
  bool checked = false;  // a manifest was read and understood
  // The override as the start read it, for the first fetch; later ones read it anew.
  bool override_read = false;
  std::optional<std::string> override_text;
  std::string base;
};
// Members are destroyed in reverse order, so the threads go first: each jthread is asked to stop
// and joined while the mutex and the state that `parse_manifest` uses still exist.
struct Global {
  std::mutex mutex;
  std::optional<State> state;
  std::vector<std::jthread> threads;  // joined at exit; a stopped fetch ends within a second
};
Global& global() {
  static Global g;
  return g;
}

std::optional<std::uint64_t> read_number(std::string_view name) {
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::string_view t = net::trim(text);
    // from_chars takes no plus sign, so one is dropped first: "+681" with a line end reads as 681.
    // A lone "+" becomes empty and gives none.
    if (t.starts_with('+')) t.remove_prefix(1);
    std::uint64_t v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Trailing text, a minus sign or a number beyond 64 bits all give none, not a partial value.
    if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
  };
  return store::load(name, store::kWordFile, number, "a number");
}

// Takes the telemetry lock itself and drops the event when telemetry has not started. Callers here
// do so with this module's mutex free, so the two locks do not nest. The data must be a JSON
// object, as the channel is added to it.
void probe(std::string_view kind, Json data) {
  data["channel"] = channel();
  telemetry::Locked t;
  if (t) t->probe(kind, std::move(data));
}

// Takes the pair from `available`; null keeps "no newer build" apart from a build numbered 0.
Json build_or_null(const std::pair<bool, std::uint64_t>& a) { return a.first ? Json(a.second) : Json(nullptr); }

std::optional<std::uint64_t> build_at(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto b = j.find("build");
  // The sign is checked before the conversion, since -1 would turn into an enormous build and look
  // like an update. Strings and fractions, even 681.0, give none.
  if (b == j.end() || !b->is_number_integer() || *b < 0) return std::nullopt;
  return b->get<std::uint64_t>();
}

// The shared end of a fetch, whether the text came from the override or the site. No text means
// the fetch failed, and `error` says why. It takes the mutex, so it must be called without it.
void parse_manifest(const std::optional<std::string>& text, const std::string& error) {
  std::string stage, why;
  Parsed parsed;
  if (!text) {
    stage = "fetch";
    why = error;
  } else {
    parsed = newest_in(*text, channel());
    if (parsed.error) {
      stage = "parse";
      why = *parsed.error;
    }
  }
  {
    std::lock_guard lock(global().mutex);
    if (global().state) {
      // Cleared on success and failure alike; while it is set, `poll` starts nothing.
      global().state->in_flight = false;
      if (stage.empty()) {
        // Only an understood manifest gets here, so a failed fetch keeps the earlier result. One
        // that names no build does overwrite it with none, which withdraws the banner.
        global().state->newest = parsed.newest;
        global().state->checked = true;
      }
    }
  }
  if (stage.empty()) {
    log::info(kTarget, "update: newest {} build {}, this one {}", channel(),
              parsed.newest ? fmt::format("Some({})", *parsed.newest) : "None", kBuild);
    return;
  }
  log::info(kTarget, "update: {}: {}", stage, why);
  // The probe carries the stage alone; the reason stays in the log.
  probe("update_fail", Json{{"stage", stage}});
}

// The jthread supplies the stop token as the first argument. The base is taken by value, so the
// thread does not depend on the state for it.
void fetch_thread(std::stop_token stop, std::string base) {
  platform::name_this_thread("update");
  net::Agent agent(net::agent_config(net::kUpdateLimit));
  platform::http::Request request;
  request.url = base + "/dl/latest.json";
  request.headers = {{"Cache-Control", "no-cache"}};
  request.max_body = kMaxManifest;
  auto answer = agent.send(std::move(request), stop);
  // A stop comes from the jthread's destructor at exit, so a cut-short request is not reported as
  // a failure.
  if (stop.stop_requested()) return;
  if (!answer) return parse_manifest(std::nullopt, answer.error().message);
  if (answer->status != 200) return parse_manifest(std::nullopt, fmt::format("HTTP {}", answer->status));
  // Half a manifest is none.
  if (!answer->whole()) return parse_manifest(std::nullopt, fmt::format("http: {}", answer->cut));
  parse_manifest(answer->body, {});
}

// How the switch's value shows in a warning: a URL by its scheme and host only (its user part
// and password stay out of the log, and so out of the bug reports that carry its tail), a path as
// it is.
std::string shown_value(std::string_view value) {
  return value.find("://") != std::string_view::npos ? platform::http::origin(value) : std::string(value);
}

// `site`: whether the site's manifest is fetched when the override gives none; the warning says
// which.
std::optional<std::string> manifest_override(bool site) {
  const std::optional<std::string> value = platform::env_text("KOR_UPDATE_MANIFEST");
  if (!value) return std::nullopt;
  const std::size_t first = value->find_first_not_of(" \t\r\n");
  // A value whose first non-blank character is a brace is the manifest itself; anything else is
  // taken as a path. The size of inline text is checked later, in `newest_in`.
  if (first != std::string::npos && (*value)[first] == '{') return value;
  const std::string_view instead = site ? "the site's manifest instead" : "no update check";
  // A pipe that a writer feeds is read no further than the manifest's bound; a device, or a pipe
  // with no writer, does not read.
  std::optional<std::string> text = platform::read_file(*value, kMaxManifest, platform::Readable::FileOrPipe);
  if (!text) {
    log::bad_switch(kTarget, "KOR_UPDATE_MANIFEST", shown_value(*value),
                    fmt::format("is no JSON text nor a file that reads; {}", instead));
  } else if (text->size() > kMaxManifest) {
    log::bad_switch(kTarget, "KOR_UPDATE_MANIFEST", shown_value(*value),
                    fmt::format("is a file larger than 256 KiB; {}", instead));
    // From here an oversized file counts as no override, just like one that does not read. Exactly
    // 262,144 bytes still passes.
    text.reset();
  }
  return text;
}

void spawn_fetch() {
  std::string base;
  bool site = false, read = false;
  std::optional<std::string> text;
  {
    std::lock_guard lock(global().mutex);
    if (!global().state) return;
    State& s = *global().state;
    // Set in the same locked step as the time of the fetch. As that time marks the start and not
    // the success, a failed fetch also waits the full six hours before `poll` tries again.
    s.in_flight = true;
    s.last_fetch = Steady::now();
    base = s.base;
    site = s.site;
    // Taking the values out means the text read by `check_enabled` serves one fetch; the next
    // finds false here and reads the override again.
    read = std::exchange(s.override_read, false);
    text = std::exchange(s.override_text, std::nullopt);
  }
  // Reading a file or pipe can take time, so it is done after the mutex is released.
  if (!read) text = manifest_override(site);
  // An override is parsed on the calling thread; only a fetch from the site needs a thread of its
  // own.
  if (text) return parse_manifest(text, {});
  // On only through an override that read at start: this run asks no site.
  if (!site) return parse_manifest(std::nullopt, "KOR_UPDATE_MANIFEST gives no manifest");
  try {
    std::lock_guard lock(global().mutex);
    std::erase_if(global().threads, [](std::jthread& t) { return !t.joinable(); });
    global().threads.emplace_back(fetch_thread, std::move(base));
  } catch (const std::system_error& e) {
    // Reached when no thread can be created. The guard belongs to the try block and is already
    // gone, so `parse_manifest` can take the mutex and clear `in_flight`.
    parse_manifest(std::nullopt, e.what());
  }
}

}  // namespace

std::string version_label() { return fmt::format("Velmora {}", kBuild); }

const std::string& channel() { return env::update_channel(); }

Parsed newest_in(std::string_view manifest, std::string_view ch) {
  Parsed out;
  // Checked before parsing, so the bound also holds for override text given inline.
  if (manifest.size() > kMaxManifest) {
    out.error = "the manifest is larger than 256 KiB";
    return out;
  }
  Result<Json> parsed = net::parse_json(manifest);
  if (!parsed) {
    out.error = parsed.error().message;
    return out;
  }
  const Json& j = *parsed;
  // Set by the key's presence, not by a usable value, so a "web" entry with a malformed build
  // gives none and does not fall back to the top-level one.
  bool channel_has_build = false;
  if (j.is_object())
    if (const auto chs = j.find("channels"); chs != j.end() && chs->is_object())
      if (const auto c = chs->find(std::string(ch)); c != chs->end() && c->is_object()) {
        channel_has_build = c->contains("build");
        out.newest = build_at(*c);
      }
  // Only "web" may use the top-level build. Given
  // {"build":690,"channels":{"windows":{"build":700}}}, windows gets 700, web gets 690 and linux
  // gets none.
  if (ch == "web" && !channel_has_build) out.newest = build_at(j);
  return out;
}

// None means this channel has nowhere to send the player, and `available` then reports no update
// whatever the manifest says.
std::optional<Target> target_url(std::string_view ch) {
  const std::string host = net::site_url("");
  if (ch == "web") return Target{true, {}};
  if (ch == "windows" || ch == "macos" || ch == "linux") return Target{false, fmt::format("{}/dl/latest/{}", host, ch)};
  // The path ends in "android", not in the channel's name, so it cannot share the line above.
  if (ch == "android-apk") return Target{false, fmt::format("{}/dl/latest/android", host)};
  return std::nullopt;  // the stores' links are not configured in this build
}

Checking check_enabled(bool headless) {
  Checking c;
  // An undecided endpoint becomes "x" and does not count as off; only an empty one does.
  c.site = channel() != "dev" && telemetry::endpoint_url().value_or("x") != "" && !telemetry::is_scripted_run() &&
           !headless;
  // An override that reads turns the check on by itself; one that does not leaves it to the rest.
  c.read = true;
  // Read after `site` is settled, because the warning for a bad override names what happens
  // instead.
  c.manifest = manifest_override(c.site);
  c.enabled = c.site || c.manifest.has_value();
  return c;
}

void start(Checking checking, std::string base) {
  const std::string& ch = channel();
  const std::uint64_t snooze_until = read_number(kSnoozeFile).value_or(0);
  if (ch != "dev") {
    const std::optional<std::uint64_t> last = read_number(kBuildFile);
    // Any difference counts, an older build included: a stored 680 is reported as from 680 to 681.
    // A first run has no stored number and reports nothing. Telemetry must have started by now, or
    // the probe is dropped.
    if (last && *last != kBuild) probe("updated", Json{{"from", *last}, {"to", kBuild}});
    if (!last || *last != kBuild) (void)store::write(kBuildFile, fmt::format("{}", kBuild));
  }
  {
    std::lock_guard lock(global().mutex);
    State s;
    s.snooze_until = snooze_until;
    s.enabled = checking.enabled;
    s.site = checking.site;
    s.override_read = checking.read;
    s.override_text = std::move(checking.manifest);
    s.base = base.empty() ? net::site_url("") : std::move(base);
    // The state is put in place even when the check is off, so that `snooze` and `banner_seen`
    // have something to work on.
    global().state = std::move(s);
  }
  if (!checking.enabled) return;
  log::info(kTarget, "update: channel {}, build {}", ch, kBuild);
  // Called after the guard's block has ended, as `spawn_fetch` locks the same mutex.
  spawn_fetch();
}

void poll(bool no_run_active) {
  {
    std::lock_guard lock(global().mutex);
    const std::optional<State>& s = global().state;
    if (!no_run_active || !s || !s->enabled || s->in_flight) return;
    // Measured on the steady clock, so changes to the system time neither hasten nor delay the
    // next fetch.
    if (s->last_fetch && Steady::now() - *s->last_fetch < kRefetch) return;
  }
  spawn_fetch();
}

bool in_flight() {
  std::lock_guard lock(global().mutex);
  return global().state && global().state->in_flight;
}

// The second value means something only when the first is true; otherwise it is 0.
std::pair<bool, std::uint64_t> available() {
  if (!target_url(channel())) return {false, 0};
  std::lock_guard lock(global().mutex);
  const std::optional<State>& s = global().state;
  // Strictly newer is required: against build 681, a manifest naming 681 gives nothing and 682
  // gives an update.
  if (!s || !s->newest || *s->newest <= kBuild) return {false, 0};
  return {true, *s->newest};
}

bool checked() {
  std::lock_guard lock(global().mutex);
  return global().state && global().state->checked;
}

std::pair<bool, std::uint64_t> banner_due() {
  bool due = false;
  {
    std::lock_guard lock(global().mutex);
    due = global().state && telemetry::now_ms() >= global().state->snooze_until;
  }
  // `available` takes the mutex itself, so the block above has to release it first.
  const auto a = available();
  // During a snooze the flag is false, but the newer build's number is still returned.
  return {a.first && due, a.second};
}

void banner_seen(std::uint64_t build) {
  bool fresh = false;
  {
    std::lock_guard lock(global().mutex);
    if (!global().state) return;
    // An empty `seen` differs from every number, so the first banner is reported. After that,
    // showing the same build again sends no probe, and a different build does.
    fresh = global().state->seen != build;
    global().state->seen = build;
  }
  if (fresh) probe("update_seen", Json{{"build", build}});
}

void snooze() {
  // Eighteen hours is 64,800,000 ms. This uses wall-clock time, unlike the refetch interval,
  // because the value is written to a file and must still make sense after a restart.
  const std::uint64_t until = telemetry::now_ms() + kSnoozeMs;
  {
    std::lock_guard lock(global().mutex);
    // The state is updated apart from the file, so the snooze holds for this session even if the
    // write fails.
    if (global().state) global().state->snooze_until = until;
  }
  (void)store::write(kSnoozeFile, fmt::format("{}", until));
  probe("update_snooze", Json{{"build", build_or_null(available())}});
}

void open_target(bool from_banner, Opener open) {
  // The tap is reported before the target is looked up, so it is recorded even when nothing can be
  // opened.
  probe("update_tap", Json{{"build", build_or_null(available())}, {"banner", from_banner}});
  const std::optional<Target> t = target_url(channel());
  // Nothing is opened here for a missing target or for one that reloads the page; the stage in the
  // probe tells the two apart.
  if (!t || t->reload) {
    probe("update_fail", Json{{"stage", t ? "reload" : "target"}});
    return;
  }
  if (Result<void> opened = open(t->url); !opened) {
    log::warn(kTarget, "update: open {}: {}", t->url, opened.error().message);
    probe("update_fail", Json{{"stage", "open"}});
  }
}

}  // namespace kor::update
