// The record, its lock, the start sequence, the ids, the endpoint rules and the consent answer.
#include <charconv>
#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/settings/setting.h"
#include "app/settings/store.h"
#include "app/net/web_host.h"
#include "app/telemetry/record.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/http.h"

#ifndef KOR_CHECKOUT_MANIFEST
#error "the build passes the checkout's root manifest in KOR_CHECKOUT_MANIFEST"
#endif

namespace kor::telemetry {
namespace {

constexpr std::uint64_t kDayMs = 86'400'000;
// The day constant is already 64-bit, so this product does not overflow; it would not fit in 32
// bits. An aid of exactly this age is replaced.
constexpr std::uint64_t kAidLifeMs = 395 * kDayMs;  // 34,128,000,000

// The mutex guards the record. The owner is a separate atomic so that `try_lock` can ask, without
// holding the mutex, whether the calling thread already has it; a default id means no thread does.
struct Global {
  std::mutex mutex;
  std::atomic<std::thread::id> owner{};
  std::unique_ptr<Telemetry> record;
};
Global& global() {
  static Global g;
  return g;
}

bool env_set(const char* name) { return platform::env_text(name).has_value(); }

// As `new_id` writes them: 32 lower-case hexadecimal digits. Anything else in the record (an
// edited or damaged file's) could not go into a header, and every report would be refused.
bool is_id(std::string_view id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The aid is replaced by age or when malformed, the iid only when missing or malformed. `changed`
// is set but never cleared here, so the caller passes it in as false.
void renew_ids(Saved& s, std::uint64_t now, bool& changed) {
  // A birth up to one day ahead of the clock is tolerated. With now at 1,000, a birth at
  // 86,401,000 is kept and one at 86,401,001 is renewed. Adding to `now` avoids an unsigned
  // subtraction that could wrap.
  const bool future = now + kDayMs < s.aid_born;
  // A birth slightly in the future counts as age 0; the bare unsigned difference would wrap to a
  // huge age and renew the aid.
  const std::uint64_t age = now > s.aid_born ? now - s.aid_born : 0;
  if (!is_id(s.aid) || future || age >= kAidLifeMs) {
    s.aid = new_id();
    s.aid_born = now;
    changed = true;
  }
  // A missing iid is made quietly; only one that is present but malformed earns the warning.
  if (s.iid && !is_id(*s.iid))
    log::warn(kTarget, "telemetry: the install id in {} is not one the game makes; a new one",
              settings::kTelemetryFile);
  if (!s.iid || !is_id(*s.iid)) {
    s.iid = new_id();
    changed = true;
  }
}

double beat_every_from_env() {
  const std::optional<std::string> text = platform::env_text("KOR_TELEMETRY_EVERY");
  if (!text) return 60.0;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // The number must take up the whole text: "30" gives 30.0, while "30s" stops at the s and falls
  // back to 60.
  if (ec == std::errc() && end == text->data() + text->size() && !text->empty()) return v;
  log::bad_switch(kTarget, "KOR_TELEMETRY_EVERY", *text, "is not a number of seconds; every 60 s");
  return 60.0;
}

}  // namespace

// ---- The lock.
Locked::Locked() {
  // The mutex comes first, so only its holder ever writes the owner. It is not recursive: a thread
  // that already has a Locked must not make another this way.
  global().mutex.lock();
  global().owner.store(std::this_thread::get_id());
}
// For `try_lock`, which has already taken the mutex: this only marks the owner, and the destructor
// unlocks as usual.
Locked::Locked(const Adopt*) { global().owner.store(std::this_thread::get_id()); }
Locked::~Locked() {
  // Cleared before the unlock. Afterwards another thread could already have stored its own id, and
  // this would erase it.
  global().owner.store(std::thread::id{});
  global().mutex.unlock();
}
// Null until `install` has run. The pointer is good only while this lock is held, since `install`
// may replace the record.
Telemetry* Locked::get() const { return global().record.get(); }

std::optional<Locked> try_lock() {
  // Trying a std::mutex the same thread already holds is undefined, so the owner is asked first.
  // Other threads store only their own ids or the empty one, so a match can only mean this thread.
  if (global().owner.load() == std::this_thread::get_id()) return std::nullopt;
  if (!global().mutex.try_lock()) return std::nullopt;
  // The typed null pointer selects the adopting constructor; the default one would lock the mutex
  // a second time.
  return std::optional<Locked>(std::in_place, static_cast<const Locked::Adopt*>(nullptr));
}

void install(std::unique_ptr<Telemetry> record) {
  // Declared outside the inner block so that it is destroyed after the lock is released.
  std::unique_ptr<Telemetry> old;
  {
    Locked lock;
    old = std::exchange(global().record, std::move(record));
  }
  // The old record's thread is stopped and joined outside the lock.
}

Telemetry::~Telemetry() { stop_sender(); }

double Telemetry::uptime() const {
  // A clock that is set replaces the steady clock altogether, and `started_at` is then not read.
  if (clock) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
}

// ---- Ids and endpoints.
std::string new_id() {
  std::random_device random;
  std::uint64_t a = 0, b = 0;
  // Each draw gives 32 bits, so two rounds fill both 64-bit halves.
  for (int i = 0; i < 2; ++i) {
    a = a << 32 | random();
    b = b << 32 | random();
  }
  // The zero padding keeps the length at 32: a half of 0x1f is written as fourteen zeros and "1f".
  // Without it `is_id` would reject some ids.
  return fmt::format("{:016x}{:016x}", a, b);
}

std::string default_url(int kind) {
  constexpr std::string_view kPaths[] = {"/api/telemetry", "/api/repro", "/api/bug"};
  // A kind out of range falls back to the first path, where `sibling_url` gives none.
  return fmt::format("https://{}{}", net::web_host(), kPaths[kind >= 0 && kind <= 2 ? kind : 0]);
}

std::optional<std::string> sibling_url(std::string_view url, int kind) {
  if (kind < 0 || kind > 2) return std::nullopt;
  constexpr std::string_view kProduct[] = {"telemetry", "repro", "bug"};
  constexpr std::string_view kMaker[] = {"t", "r", "bug"};
  // The ending picks the naming scheme, and the answer stays in it: kind 1 turns
  // ".../api/telemetry" into ".../api/repro", and ".../t" into ".../r". The suffix lengths include
  // the slash. Any other ending, even a trailing slash, gives none.
  if (url.ends_with("/telemetry")) {
    url.remove_suffix(10);
    return fmt::format("{}/{}", url, kProduct[kind]);
  }
  if (url.ends_with("/t")) {
    url.remove_suffix(2);
    return fmt::format("{}/{}", url, kMaker[kind]);
  }
  return std::nullopt;
}

// The first rule that applies wins: korTelemetry "0", then the address switch, then any other
// korTelemetry value, which asks for the built-in host. Callers must keep the empty string (off)
// apart from none (undecided).
std::optional<std::string> endpoint_url() {
  const std::optional<std::string> forced = tune::setting("korTelemetry");
  if (forced && *forced == "0") return std::string();
  const platform::AddressSwitch url = platform::env_address("KOR_TELEMETRY_URL");
  // A value that does not read sends nothing, as an empty one does, never to the built-in host.
  if (url.set && !url.text) return std::string();
  if (url.text) {
    const auto parts = platform::http::url_parts(*url.text);
    if (!url.text->empty() && (!parts || (parts->scheme != "http" && parts->scheme != "https")))
      log::bad_switch(kTarget, "KOR_TELEMETRY_URL", platform::http::origin(*url.text), "is not an http or https address; no statistics reach it");
    // Returned even after the warning, so a wrong address is not swapped for the built-in host.
    return url.text;
  }
  if (forced) return default_url(0);
  return std::nullopt;
}

bool is_automated_run() {
  for (const char* name : {"KOR_CAPTURE", "KOR_START", "KOR_END", "KOR_TOUCH", "KOR_CALIBRATE", "KOR_CALIB_LOOK",
                           "KOR_RESUME", "KOR_OPTIONS"})
    if (env_set(name)) return true;
  return tune::setting("korBench").has_value() || tune::setting("korPerfRun").has_value();
}

bool is_scripted_run() {
  if (is_automated_run()) return true;
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as absent.
  return std::filesystem::exists(KOR_CHECKOUT_MANIFEST, ec);
}

// A clock before 1970 is clamped to 0, as a negative value would become a huge unsigned one.
std::uint64_t now_ms() { return static_cast<std::uint64_t>(std::max<long long>(platform::unix_millis(), 0)); }

// Any non-empty default works here: an undecided endpoint is not off.
bool is_off() { return endpoint_url().value_or("x").empty(); }
bool consent_env() { return env_set("KOR_CONSENT"); }
std::optional<std::string> repro_save_dir() { return platform::env_text("KOR_REPRO_SAVE"); }

void save_consent(const Saved& saved) {
  if (const auto text = saved.to_text()) (void)store::write(settings::kTelemetryFile, *text);
}

// ---- Start.
void start() {
  auto t = std::make_unique<Telemetry>();
  // With no rule deciding, scripted runs get the empty address and stay off, and other runs use
  // the built-in host.
  t->url = endpoint_url().value_or(is_scripted_run() ? std::string() : default_url(0));
  // A damaged record is kept aside before new ids replace it.
  if (auto saved = store::load(settings::kTelemetryFile, settings::kMaxTelemetryBytes, Saved::from_text,
                               "a telemetry record"))
    t->saved = std::move(*saved);
  bool changed = false;
  renew_ids(t->saved, now_ms(), changed);
  t->beat_every = beat_every_from_env();
  t->sid = new_id();
  t->started_at = std::chrono::steady_clock::now();
  t->enabled = !t->url.empty();
  // Saved even when sending is off, so the next start finds the same ids.
  if (changed) save_consent(t->saved);
  if (t->enabled) {
    t->restore_outbox();
    log::info(kTarget, "telemetry: {} to {} ({} waiting)", settings::share_name(t->share()), platform::http::origin(t->url),
              t->pending.size());
    if (!t->saved.asked) log::info(kTarget, "telemetry: nothing is kept or sent until the player answers");
    if (t->share() == Share::Full) repro::spawn_uploader(t->url);
  } else {
    log::info(kTarget, "telemetry: off");
  }
  // The record is still local to this function, so no lock is taken; `install` then makes it
  // visible to the other functions.
  t->event("start", Json::object());
  install(std::move(t));
  install_panic_hook();
}

Ids ids() {
  Locked t;
  if (!t) return {};
  Ids out{t->saved.aid, std::nullopt, t->sid};
  if (t->share() == Share::Full) out.iid = t->saved.iid;
  return out;
}

Share current_share() {
  Locked t;
  return t ? t->share() : Share::Audience;
}

bool consent_asked() {
  Locked t;
  return t && t->saved.asked;
}

bool sending_on() {
  Locked t;
  return t && t->enabled;
}

double beat_interval() {
  Locked t;
  return t ? t->beat_every : 60.0;
}

void set_session_context(SessionContext context) {
  Locked t;
  if (t) t->context = std::move(context);
}

SessionContext session_context() {
  Locked t;
  return t ? t->context : SessionContext{};
}

void set_consent(Share level) {
  Share before = Share::Off;
  std::string url;
  {
    Locked t;
    if (!t) return;
    // Read before the answer is stored, because the level in force depends on it.
    before = t->share();
    t->saved.share = level;
    t->saved.asked = true;
    save_consent(t->saved);
    log::info(kTarget, "telemetry: the player chose {}", settings::share_name(level));
    // The answer is saved before this return. A first answer of Off equals the level in force
    // while unanswered, yet must still be remembered.
    if (level == before) return;
    t->apply_share();
    if (t->enabled) url = t->url;
    if (level != Share::Off) {
      if (!t->start_sent) t->event("start", Json::object());
      // The flag keeps the device event from being repeated when the player leaves Full and comes
      // back.
      if (level == Share::Full && t->device && !t->device_sent) {
        t->device_sent = true;
        t->event("device", *t->device);
      }
    }
  }
  // Run uploads follow at once, outside the lock: leaving Full stops them and what they had
  // queued goes unsent; choosing Full starts them.
  if (before == Share::Full) repro::stop_uploader(true);
  // Equal levels have returned above, so at most one of the stop and the spawn runs.
  if (level == Share::Full) repro::spawn_uploader(url);
}

}  // namespace kor::telemetry
