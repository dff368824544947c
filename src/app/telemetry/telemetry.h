#pragma once
// Telemetry, as the rest of the game calls it: the start, the consent answer, the ids, and every
// event the game reports. Each function here takes the telemetry lock itself (never call one
// with it held) and does nothing before `start`. What is kept is decided by the level the
// player chose: nothing before they have answered, only the session marks at Audience,
// everything at Full (record.h says more).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace kor::settings {
enum class Share : std::uint8_t;
struct Saved;
}
namespace kor::world {
struct RunResult;
}
namespace kor::progress {
struct ContractResult;
}
namespace kor::platform {
class Window;
}

namespace kor::telemetry {

// ---- Start, consent and ids.
// Reads the consent record and the outbox, makes the ids, records "start". Once, from App::new.
void start();
// 32 lower-case hexadecimal digits from the system's random source.
std::string new_id();
// The endpoint by its rules: "" is off; none when no rule decided.
std::optional<std::string> endpoint_url();
// "https://" + the web host + "/api/telemetry" (0), "/api/repro" (1) or "/api/bug" (2).
std::string default_url(int kind);
// The same server's endpoint of another kind: ".../telemetry" or ".../t" URLs only.
std::optional<std::string> sibling_url(std::string_view url, int kind);
// Automated and developer runs: an automation switch, a benchmark or performance run, or the
// development checkout.
bool is_scripted_run();
// Only the automation switches and runs of that rule, not the checkout.
bool is_automated_run();
void save_consent(const settings::Saved& saved);
struct Ids {
  std::string aid;
  std::optional<std::string> iid;  // at Full only
  std::string sid;
};
Ids ids();
// The level in force (Off until answered); Audience before start.
settings::Share current_share();
// Whether the player has answered the consent question; false before start.
bool consent_asked();
// Telemetry is started and has an endpoint.
bool sending_on();
// The player's answer: stored in telemetry.ron and applied at once. Leaving Full also empties
// the run-upload outbox.
void set_consent(settings::Share level);
double beat_interval();

// The settings the frames run at, kept for the events that report them (a "perf" summary).
struct SessionContext {
  std::string preset = "custom";  // "very low" .. "ultra", or "custom"
  std::uint32_t msaa = 1;
  float render_scale = 1.0f;
  double target_fps = 60.0;
  std::string drone = "cinema";  // the camera style's key
  std::string pacer = "timer";   // "displaylink" when the frames follow the display
  float adaptive = 1.0f;         // the adaptive render scale
};
// Kept under the lock, by each frame; read back as a copy (the defaults before `start`).
void set_session_context(SessionContext context);
SessionContext session_context();

std::uint64_t now_ms();
bool is_off();
bool consent_env();
std::optional<std::string> repro_save_dir();

// ---- Events.
// An event from code that does not hold the lock: null data is {}, an object is the data, any
// other value v is {"v": v}.
void record(std::string_view name, const nlohmann::json& value);

// ---- The sender and the session.
// Once a frame (and from the idle poll): active time, beats, batch builds, the sender.
void heartbeat(double dt);
void on_hidden();
void on_shown();
// "keyboard", "mouse", "touch", "gamepad" or "remote".
void input_probe(std::string_view device);
// At the fourth frame drawn.
void frame_probe();
// The device record of a window and adapter label ("name (backend)"), without build and channel.
nlohmann::json device_info(std::string_view adapter_label, const platform::Window* window, std::uint32_t width,
                           std::uint32_t height);
void set_device(const nlohmann::json& record);
std::optional<nlohmann::json> device_record();
void error_event(std::string_view kind, std::string_view message, std::string_view place);
// At the event loop's end: closes a run still open (its kills and wave), the last "end" mark,
// and a last send of at most 1.5 s; then the sender thread goes.
void on_exit(std::optional<std::pair<std::uint32_t, std::uint32_t>> open_run);

// ---- Runs and contracts.
void run_start(std::string_view map, bool robots, std::string_view drone, std::optional<std::string_view> contract,
               std::string_view legs, std::string_view gun, std::string_view paint);
void run_stats(std::optional<std::string_view> cause, std::uint32_t overheats, float slow_s, std::uint32_t slow_n,
               std::pair<std::uint32_t, std::uint32_t> shots, std::pair<std::uint32_t, std::uint32_t> hits);
void run_context(bool lull, const std::array<std::uint32_t, 6>& left, std::optional<float> near_m, float wave_s,
                 float hull, const std::array<std::uint32_t, 6>& kills_by);
void run_end(const world::RunResult& summary, bool record);
void close_run(std::uint32_t kills, std::uint32_t wave);
void contract_flow(std::string_view contract);
void contract_end(std::string_view contract, const progress::ContractResult& result);

// ---- The player's journey.
void progress_on_change();
void buy_event(std::string_view part, std::string_view item, std::uint32_t price, bool first);
void menu_event(std::string_view action);
struct ShareStep {
  enum class Kind : std::uint8_t { Tap, Made, Handed, Cancelled, Failed } kind = Kind::Tap;
  std::optional<char> grade;  // tap: the summary's grade letter
  std::string text;           // tap and cancelled: at; handed: via; failed: why
  float seconds = 0;          // made
  std::uint64_t ms = 0;       // made
  std::uint32_t pct = 0;      // cancelled
};
void share_event(const ShareStep& step);
void tutorial_probe(std::string_view kind, const nlohmann::json& value);
void flow_probe(const nlohmann::json& vote);

}  // namespace kor::telemetry
