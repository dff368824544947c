// The hand-off from a finished run to its reel, and the reel's controls.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/match/game.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::game {
namespace {


// Rounded to a tenth, or null when not finite.
nlohmann::json tenth(double v) {
  // 3.26 becomes 3.3. JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) return nullptr;
  return std::round(v * 10.0) / 10.0;
}

// A player over the highlights with the kept shots; the counter above every revision so far.
replay::Replay make_player(Game& g) {
  // Stored back as well, so that a world installed later gets a higher number than this player.
  // With 12 stored and the live world at 14, the player gets 15.
  g.highest_revision = std::max(g.highest_revision, g.world.revision) + 1;
  // Has to come before kept_cuts is copied below, or the latest shots of a running reel would be
  // missing.
  keep_reel_cuts(g);
  replay::Replay r(replay::reel_style_from_env(), g.highlights, g.highest_revision);
  r.edits = g.kept_cuts;
  return r;
}

}  // namespace

// Closes the recording of a run: its events are drained, its log is kept, and the highlights are
// planned from it before the recorder is replaced. The highlights stay even when the reel is not
// played, so that replay_now can still show them.
void queue_reel(Game& g) {
  g.recording.drain_events();
  if (g.recording.log) g.finished_log = std::move(g.recording.log);
  g.last_run_record = g.finished_log;
  const std::unique_ptr<replay::ReelStyle> style = replay::reel_style_from_env();
  g.highlights = style->plan(g.recording);
  // The cuts are matched to the highlights by index, so old ones would land on the wrong clips.
  g.kept_cuts.clear();
  g.recording = Recorder{};
  std::string list;
  for (const HighlightClip& c : g.highlights)
    list += fmt::format("{}{} {:.1f}", list.empty() ? "" : ", ", replay::kind_name(c.kind), c.score);
  log::info(kGameTarget, "replay: {} highlights ({})", g.highlights.size(), list);
  if (g.highlights.empty() || g.replay_suppressed) return;
  if (platform::env_text("KOR_NO_REPLAY")) return;
  play_replay(g);
}

void play_replay(Game& g) {
  if (g.highlights.empty()) return;
  replay::Replay fresh = make_player(g);  // keeps the running replay's shots first
  g.reel.reset();
  g.reel.emplace(std::move(fresh));
  if (!g.first_replay_time) g.first_replay_time = g.world.real_time;
  g.radio.clear();
}

// Leaves a running reel in place, but saves its cuts and uses up a revision.
std::optional<replay::Replay> prepare_export_replay(Game& g) {
  if (g.highlights.empty()) return std::nullopt;
  return make_player(g);
}

// Lifts the suppression first, since queue_reel would otherwise stop before playing. Highlights
// already planned are played directly, without the KOR_NO_REPLAY check.
void replay_now(Game& g) {
  g.playback.reset();
  g.replay_suppressed = false;
  if (!g.highlights.empty()) play_replay(g);
  else queue_reel(g);
}

void skip_replay(Game& g, bool skipped) {
  log::info(kGameTarget, "replay: {}", skipped ? "skipped" : "watched");
  telemetry::menu_event(skipped ? "replay_skip" : "replay_watched");
  stop_replay(g);
}

// Slot i belongs to highlight i. A clip for which the reel has no cut yet keeps the one saved
// earlier.
void keep_reel_cuts(Game& g) {
  if (!g.reel) return;
  const std::vector<replay::SharedEdit> cuts = g.reel->cuts();
  g.kept_cuts.resize(g.highlights.size());
  for (std::size_t i = 0; i < std::min(cuts.size(), g.kept_cuts.size()); ++i)
    if (cuts[i]) g.kept_cuts[i] = cuts[i];
}

void stop_replay(Game& g) {
  keep_reel_cuts(g);
  if (!g.reel) return;
  // The live world is drawn again under a revision the replay never used.
  bump_world_revision(g, g.reel->revision);
  g.reel.reset();
}

// Undoes one layer per call, and the order decides which: a playing reel, the delay at the run's
// end, the contract debrief, then the plain debrief. False means there was no finished run to step
// back from, and nothing has changed.
bool back(Game& g) {
  if (!g.run_active || !g.summary) return false;
  if (g.reel) {
    log::info(kGameTarget, "back: the reel skipped");
    telemetry::menu_event("replay_skip");
    stop_replay(g);
  } else if (g.end_delay > 0.0f) {
    // The sign-off still plays: on to what follows it, the reel or the debrief.
    log::info(kGameTarget, "back: the run's end skipped");
    g.end_delay = 0.0f;
    queue_reel(g);
  } else if (g.contract_result) {
    // As the contract debrief's Back: the contract list.
    log::info(kGameTarget, "back: the debrief left for the contracts");
    telemetry::menu_event("contract_back");
    back_to_contracts(g);
  } else {
    log::info(kGameTarget, "back: the debrief left for the title");
    telemetry::menu_event("debrief_back");
    leave_to_title(g);
  }
  return true;
}

void reel_next(Game& g) {
  if (g.reel) g.reel->next();
}

void reel_previous(Game& g) {
  if (g.reel) g.reel->previous();
}

// Passes the vote to the reel and reports it only if accepted; the index is not used before that
// check.
bool send_reel_vote(Game& g, bool up) {
  if (!g.reel) return false;
  const auto [accepted, index] = g.reel->vote(up ? 1 : 0);
  if (!accepted) return false;
  const replay::Replay& r = *g.reel;
  const HighlightClip& c = r.highlights[static_cast<std::size_t>(index)];
  nlohmann::json vote = {
      {"up", up},
      {"strategy", std::string(r.style->name())},
      {"kind", std::string(replay::kind_name(c.kind))},
      {"index", index},
      {"of", r.highlights.size()},
      {"score", tenth(static_cast<double>(c.score))},
      {"len_s", tenth((static_cast<double>(c.end) - static_cast<double>(c.start)) / 60.0)},
      {"start", c.start},
      {"map", std::string(map_key(g.world.map()))},
      {"seed", g.finished_log ? nlohmann::json(fmt::format("{:016x}", g.finished_log->setup.seed)) : nlohmann::json()},
  };
  telemetry::flow_probe(vote);
  return true;
}

// A reel without a world of its own falls back to the live one. The reference may point into the
// reel, so it must not be kept past a reset of g.reel.
World& shown_world(Game& g) { return g.reel && g.reel->world ? g.reel->world->world : g.world; }
const World& shown_world(const Game& g) { return g.reel && g.reel->world ? g.reel->world->world : g.world; }

std::uint64_t shown_step(const Game& g) {
  if (g.reel && g.reel->world) return g.reel->world->tick;
  // A recorder at 0 with a finished log means that the run is over, so the step count comes from
  // the log.
  if (g.recording.tick > 0 || !g.finished_log) return g.recording.tick;
  return g.finished_log->steps;
}

}  // namespace kor::game
