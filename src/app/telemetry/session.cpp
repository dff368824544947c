// The session's own events: active time and its beat and end marks, the heartbeat that builds
// batches and drives the sender, hidden and shown, the input and load probes, the device
// record, error events and the panic hook.
#include <cmath>
#include <thread>

#include "app/settings/switches.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "gpu/error_prefix.h"
#include "platform/env.h"
#include "platform/power.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/os.h"

namespace kor::telemetry {
namespace {

// Counted in code points, so the text may take more bytes than this.
constexpr std::size_t kMessageChars = 1500;

// The first `n` code points of UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  // The lead byte gives each character's length, so the cut doesn't split one: 0xC3 shifted right
  // by 5 is 6, which means 2 bytes.
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    ++count;
  }
  // A character cut short at the end of the text can carry `i` past it, hence the limit.
  return std::string(s.substr(0, std::min(i, s.size())));
}

// Used by error_event and the panic hook alike, so both kinds of error have the same fields and
// length limit.
Json error_data(std::string_view kind, std::string_view message, std::string_view place) {
  return Json{{"k", kind}, {"msg", first_chars(message, kMessageChars)}, {"where", place}};
}

// The hook that was in place before ours; panic_hook calls it first.
PanicHook g_previous = nullptr;
// Set while a panic is being reported, so a second panic meanwhile gets no further than the
// previous hook.
std::atomic<bool> g_reporting{false};

// Tries the lock instead of waiting, since the panicking thread may hold it already; without the
// lock nothing is recorded.
void panic_hook(std::string_view message) {
  // The crash dialog first: the player never waits on telemetry.
  if (g_previous) g_previous(message);
  if (g_reporting.exchange(true)) return;
  const bool on_sender = platform::thread_name() == "telemetry";
  const std::string_view kind = message.starts_with(gpu::kErrorPrefix) ? gpu::kLayerName : std::string_view("panic");
  if (std::optional<Locked> t = try_lock(); t && *t) {
    // Past the error limit no event is added, but what was already gathered is still saved or
    // sent.
    if ((*t)->errors < kMaxErrors) {
      ++(*t)->errors;
      (*t)->event("error", error_data(kind, message, panic_place()));
    }
    // The sender's own thread only builds and saves the batches; any other thread also makes the
    // short send of flush_now.
    if (on_sender) {
      (*t)->build_batches();
      (*t)->save_outbox();
    } else {
      (*t)->flush_now();
    }
  }
  g_reporting.store(false);
}

}  // namespace

// Runs once only: a second pass would store our own hook as the previous one, and it would then
// call itself without end.
void install_panic_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_previous = kor::panic_hook();
    kor::set_panic_hook(panic_hook);
  });
}

// Reports active time in tenths of a second and starts the count again. 12.34 s is sent as 12.3;
// 0.04 s rounds to 0 and makes no event, but is cleared too.
void Telemetry::session_mark(std::string_view name) {
  const double s = std::round(active_s * 10.0) / 10.0;
  if (s > 0) event(name, Json{{"s", s}});
  active_s = 0;
}

// Each step counts for 0 to 1 s, so a 30 s stall adds 1 s of active time, and hidden time adds
// none.
void heartbeat(double dt) {
  Locked t;
  if (!t || !t->enabled) return;
  if (!t->hidden) t->active_s += std::min(std::max(dt, 0.0), 1.0);
  if (t->beat_every <= t->active_s) t->session_mark("beat");
  const double now = t->uptime();
  // Batches go by uptime and beats by active time, so batches are still built while the game is
  // hidden.
  if (t->beat_every <= now - t->last_build) {
    t->last_build = now;
    t->build_batches();
    t->save_outbox();
  }
  // Called on every heartbeat, not just after a build, because it also collects the sender's
  // answers and retries.
  t->pump();
}

// Closes the active time and saves everything at once. A second call while hidden does nothing.
void on_hidden() {
  Locked t;
  if (!t || t->hidden) return;
  t->hidden = true;
  Json data{{"k", "hidden"}};
  // Set only if the game was hidden before frame_probe ran.
  if (!t->load_sent) data["step"] = "gpu";
  t->event("probe", std::move(data));
  t->session_mark("end");
  t->build_batches();
  t->save_outbox();
  // Drops any back-off wait so that pump may send now; a batch already in flight still holds the
  // next one back.
  t->next_try = 0;
  t->pump();
}

// Clears the back-off wait even if the game wasn't hidden; the send itself is left to the next
// heartbeat.
void on_shown() {
  Locked t;
  if (!t) return;
  if (t->hidden) t->event("probe", Json{{"k", "shown"}});
  t->hidden = false;
  t->next_try = 0;
}

// Reports changes of device only: A, A, B, A makes three probes, up to kMaxInputProbes. "first" is
// read before last_input is set below.
void input_probe(std::string_view device) {
  Locked t;
  if (!t || t->last_input == device || t->input_probes >= kMaxInputProbes) return;
  t->event("probe", Json{{"k", "input"}, {"dev", device}, {"first", !t->last_input.has_value()},
                         {"s", std::round(t->uptime())}});
  t->last_input = std::string(device);
  ++t->input_probes;
}

// Only the first call reports: an uptime of 2.3456 s gives 2346 ms.
void frame_probe() {
  Locked t;
  if (!t || t->load_sent) return;
  t->load_sent = true;
  t->event("probe", Json{{"k", "load"}, {"ready_ms", std::round(t->uptime() * 1000.0)}});
}

Json device_info(std::string_view label, const platform::Window* window, std::uint32_t width, std::uint32_t height) {
  std::string_view gpu = label, backend;
  // Splits at the last " (", so brackets within the name stay: "Card (X) 5 (Vulkan)" gives "Card
  // (X) 5" and "Vulkan". Without one, the whole label is the name and the backend is empty.
  if (const std::size_t at = label.rfind(" ("); at != std::string_view::npos) {
    gpu = label.substr(0, at);
    backend = label.substr(at + 2);
    while (backend.ends_with(')')) backend.remove_suffix(1);
  }
  Json d = Json::object();
  d["os"] = platform::kOsName;
  d["gpu"] = gpu;
  d["backend"] = backend;
  d["w"] = width;
  d["h"] = height;
  d["scale"] = round_to(window ? window->scale_factor() : 1.0, 2);
  const int hz = window ? window->refresh_rate() : 0;
  // Null stands for unknown here and in the fields below; with no window the rate is unknown too.
  d["hz"] = hz > 0 ? Json(static_cast<double>(hz)) : Json(nullptr);
  const std::optional<bool> battery = platform::on_battery();
  d["battery"] = battery ? Json(*battery) : Json(nullptr);
  const std::vector<std::string> langs = platform::preferred_languages();
  d["sys_lang"] = langs.empty() ? Json(nullptr) : Json(langs.front());
  // The standard library returns 0 when it can't tell.
  const unsigned cores = std::thread::hardware_concurrency();
  d["cores"] = cores > 0 ? Json(cores) : Json(nullptr);
  d["phone"] = false;
  return d;
}

// Keeps the record with build and channel added, whatever the level, for device_record to return.
// Anything but a JSON object is ignored.
void set_device(const Json& record) {
  Locked t;
  if (!t || !record.is_object()) return;
  Json d = record;
  d["build"] = settings::kBuildNumber;
  d["channel"] = env::update_channel();
  t->device = d;
  // Below Full the sent mark stays unset, so a later call at Full can still send the record, once.
  if (!t->device_sent && t->share() == Share::Full) {
    t->device_sent = true;
    t->event("device", std::move(d));
  }
}

std::optional<Json> device_record() {
  Locked t;
  if (!t) return std::nullopt;
  return t->device;
}

// Shares its count and limit with the panic hook.
void error_event(std::string_view kind, std::string_view message, std::string_view place) {
  Locked t;
  if (!t || t->errors >= kMaxErrors) return;
  ++t->errors;
  t->event("error", error_data(kind, message, place));
}

}  // namespace kor::telemetry
