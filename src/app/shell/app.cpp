#include "app/shell/app.h"

#include <algorithm>

#include "app/comms/packs.h"
#include "app/export/blur.h"
#include "app/export/export.h"
#include "app/lang/choice.h"
#include "app/match/game.h"
#include "app/net/web_host.h"
#include "app/perf/bench.h"
#include "app/perf/calibrate.h"
#include "app/perf/perfmon.h"
#include "app/perf/review.h"
#include "app/progress/progress.h"
#include "app/settings/aim.h"
#include "app/settings/dev.h"
#include "app/settings/state_records.h"
#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "app/settings/volume.h"
#include "app/screens/options.h"
#include "app/shell/camera_style.h"
#include "app/shell/link.h"
#include "app/ui/ui.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "audio/audio.h"
#include "base/log.h"

namespace kor::app {
namespace {
App::Clock::time_point g_start = App::Clock::now();

// The stored language: one of our codes, or nothing for the system's.
std::optional<std::string> stored_language() {
  const auto code_of = [](std::string_view text) -> std::optional<std::string> {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::string();
    const std::string_view code = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    for (const lang::LangTable& table : lang::tables())
      if (table.code == code) return std::string(code);
    return std::nullopt;
  };
  return store::load("lang", store::kWordFile, code_of, "a language code");
}
}  // namespace

App::Clock::time_point process_start() { return g_start; }
void mark_process_start() { g_start = App::Clock::now(); }

void UserChannel::push(UserEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::optional<UserEvent> UserChannel::pop() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  UserEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventProxy::post(UserEvent event) const {
  channel->push(std::move(event));
  waker.wake();
}

App::App(std::optional<EventProxy> proxy_in) : proxy(std::move(proxy_in)) {
  tune = tune::load();
  lang::init(stored_language());
  dev::start();
  telemetry::start();
  review::start();
  bug::resume_outbox();
  update::start(update::check_enabled(env::headless_wanted()));
  // The consent question comes first: at the first start with an endpoint, or as KOR_CONSENT asks.
  consent = consent::from_env();
  if (!consent && telemetry::sending_on() && !telemetry::consent_asked()) consent.emplace();
  progress::init_switch();
  onboard::check_switch();
  comms::speech::check_switch();
  camera::load_style();
  aim::load();
  volume::load();
  if (const auto page = env::text("KOR_OPTIONS")) {
    options_page = env::options_page("KOR_OPTIONS", *page);
    options_at_start = true;
  }
  // On a TV, KOR_QR shows one of the game's links as a code for a phone.
  if (const auto qr = env::text("KOR_QR"); qr && env::tv().on)
    link::open(*qr == "legal" ? net::site_url("/legal") : *qr == "mail" ? options::mail_link() : net::site_url("/"));
  // KOR_ONBOARD=show puts the new pilot's question up before anything is asked of the title.
  if (env::text("KOR_ONBOARD") == std::optional<std::string>("show")) onboard_screen.emplace();
  touch_ui = env::is_set("KOR_TOUCH_UI");
  // Used only once the render scale sits at its floor: read now, so that a value that does not
  // read is told at the start.
  (void)env::bloom_floor();
  bench = bench_from_settings();
  overlay.fullscreen_button = !env::tv().on;
  created = Clock::now();
  saver.adopt(tune, 0.0);
  if (const auto lose = env::text("KOR_LOSE")) lose_at = env::parse_lose_list(*lose);
  last_frame = next_poll = last_poll = Clock::now();
  ui = std::make_unique<ui::Ui>();  // with the fonts of the current language
  // A worker's crash is shown in a dialog by this thread.
  if (proxy) unsupported::set_main_wake([waker = proxy->waker] { waker.wake(); });
}

App::~App() {
  // A worker's crash is no longer shown by this thread, so none waits for it while joined.
  if (proxy) unsupported::set_main_wake(nullptr);
  // The workers hold the window and the channel themselves; joining first means none of them
  // is still running while the GPU objects and the window go.
  workers_.clear();
}

void App::restore_state() {
  if (env::is_set("KOR_CAPTURE_AUDIO")) audio = audio::Audio::offline(48000);
  else if (env::headless_wanted()) audio.reset();
  else audio = audio::Audio::open();
  if (audio && audio->mode() == audio::Audio::Mode::Device)
    audio->set_volume(volume::level());
  if (audio && env::is_set("KOR_MUTE")) audio->set_muted(true);

  // A fresh match record for the map of KOR_MAP, else the stored one; an old one goes.
  Map map = tune.map;
  if (const auto key = env::text("KOR_MAP")) {
    const auto it = std::find(kMapKeys.begin(), kMapKeys.end(), *key);
    if (it != kMapKeys.end()) map = static_cast<Map>(it - kMapKeys.begin());
    else log::bad_switch("kor_app", "KOR_MAP", *key, "names no map; the stored map instead");
  }
  // The valley's ground is made once a start, for the renderer and this world alike.
  auto made = game::make_game(map, map == Map::Valley ? bringup::valley_terrain() : std::nullopt);
  if (!made) {
    log::error("kor_app", "{}", made.error().message);
    return;
  }
  // KOR_RESUME puts the player back where the last session closed and starts a run there.
  if (const auto snapshot =
          store::load(settings::kStateFile, settings::kMaxStateBytes, settings::Snapshot::from_text, "a saved position"))
    if (env::is_set("KOR_RESUME") && game::restore_player(**made, *snapshot)) game::start(**made);
  game = std::move(*made);
}

void App::save_state() {
  // A bench run leaves the player's files as they were.
  if (saver.bench_run()) return;
  // A calibration cut short holds one of its levels, not the player's look.
  if (calibration) tune.look = calibration->saved_look;
  saver.close(tune);
  if (!game) return;
  const Vec3 at = game->world.player().pos;
  const settings::Snapshot snapshot{{at.x, at.y, at.z}, game->world.time};
  if (const auto text = snapshot.to_text()) (void)store::write(settings::kStateFile, *text);
}

}  // namespace kor::app
