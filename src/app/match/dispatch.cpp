// The frame's walk over the world's events, and the end of a run.
#include <algorithm>

#include <fmt/ranges.h>

#include "app/comms/cues.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/match/telemetry_events.h"
#include "app/progress/progress.h"
#include "app/progress/purchases.h"
#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"

namespace kor::game {
namespace {


// A dead mech counts as zero whatever hull value it still holds.
float hull_fraction(const Mech& m) { return m.alive ? m.hull / m.hull_max : 0.0f; }

// The end of a wave run or contract, once. A developer's finish keeps and reports nothing; a
// scripted end is kept and reported like any other. After either the co-pilot says nothing.
void run_end(Game& g) {
  World& w = g.world;
  const Mech& p = w.player();
  RunSummary s{world::result_grade(w.tally(), hull_fraction(p)), false};
  pay_contract(g);
  // Records belong to wave runs alone, so both the game's and the world's contract must be absent.
  // Equalling the best score is not a new record.
  const bool new_record =
      g.contract == kNoContract && !w.contract && !g.dev_finish && s.result.score > g.best_score;
  if (new_record) {
    g.best_score = s.result.score;
    (void)store::write("record.ron", fmt::format("{}", s.result.score));
  }
  // Set only for a won run that was neither ended by the developer nor played by the autopilot.
  g.review = !g.dev_finish && !g.autopilot && s.result.won != 0;
  s.record = new_record;
  // From here on game_event sees a summary and ignores further end events of this run.
  g.summary = s;
  if (!g.dev_finish) {
    run_end_event(g);
    telemetry::run_end(s.result, s.record);
  }
  comms::cues::run_end(g.radio, s.result.won != 0, g.dev_finish || g.forced_end);
  log::info(kMatchTarget, "run end: {} grade {:c}, score {}, waves {}, kills {}, dodges {}, {:.1f} s",
            s.result.won ? "won" : "lost", static_cast<char>(s.result.grade), s.result.score, s.result.waves,
            s.result.kills, s.result.dodges, s.result.time);
  g.end_delay = 2.9f;
  // With neither keyframes nor inputs recorded, the delay is dropped and the reel is queued at
  // once.
  if (g.recording.keyframes.empty() && g.recording.inputs.empty()) {
    g.end_delay = 0.0f;
    queue_reel(g);
  }
}

// The tutorial's last lesson: its summary, graded as a win with a whole hull; no end delay.
void tutorial_summary(Game& g) {
  World& w = g.world;
  g.tutorial_completed = true;
  // The game's own tutorial state gives the time if it exists, then the world's, and otherwise it
  // is 0.
  g.tutorial_time = g.tutorial ? g.tutorial->total_time : w.tutorial ? w.tutorial->total_time : 0.0f;
  if (progress::enabled()) progress::complete_tutorial(true);
  g.summary = RunSummary{world::result_grade(w.tally(), w.run_phase == RunPhase::Won ? 1.0f : 0.0f), false};
  g.recording.drain_events();
  // The log is moved out before the recorder is replaced, since the fresh recorder would discard
  // it.
  if (g.recording.log) g.finished_log = std::move(g.recording.log);
  g.recording = Recorder{};
  log::info(kMatchTarget, "tutorial done in {:.1f} s", g.tutorial_time);
}

// Lesson events while the tutorial runs; everything else of kind 50 is the tutorial's then.
void tutorial_event(Game& g, const WorldEvent& e) {
  if (g.tutorial) {
    tutorial::TutorialState& t = *g.tutorial;
    switch (e.code()) {
      case notice::kTutorialStep:
        // Lesson numbers above 9 are held at 9 before the cast.
        tutorial::on_step(t, static_cast<tutorial::Lesson>(std::min<std::uint8_t>(e.u8_at(6), 9)), e.u8_at(5), g.world,
                          g.scheme, g.radio);
        break;
      case notice::kTutorialHint: tutorial::hint(t, e.u8_at(5), g.scheme, g.radio); break;
      default: tutorial::tour_hint(t, e, g.scheme, g.radio); break;
    }
  }
  // Tested outside the block above, so the last step completes the tutorial even when g.tutorial
  // is empty; the completed flag keeps a repeated event from making a second summary.
  if (e.u8_at(4) == notice::kTutorialStep && e.u8_at(6) == static_cast<std::uint8_t>(TutorialStage::Done) &&
      !g.tutorial_completed)
    tutorial_summary(g);
}

// A tutorial world hands over its notices first, so the run-end, wave and contract branches below
// are never reached there.
void game_event(Game& g, const WorldEvent& e) {
  World& w = g.world;
  if (w.tutorial) {
    tutorial_event(g, e);
    return;
  }
  const std::uint8_t subtype = e.u8_at(4);
  switch (subtype) {
    case notice::kRunWon:
    case notice::kRunLost:
      // A run ends once: a later end event of the same run changes nothing.
      if (g.run_active && !g.summary) run_end(g);
      return;
    case notice::kWaveArrived: {
      const Mech& p = w.player();
      comms::cues::wave_start(g.radio, g.cues,
                              comms::cues::WaveStart{.wave = e.u32_at(8),
                                                     .last_wave = e.u32_at(12),
                                                     .kinds = e.u8_at(5),
                                                     .side = direction_clock(p, e.f32_at(16), e.f32_at(20)),
                                                     .hull_fraction = p.hull / std::max(p.hull_max, 0.001f),
                                                     .contract = w.contract.has_value(),
                                                     .heavy_auto = g.touch_controls});
      return;
    }
    case notice::kWaveCleared: comms::cues::wave_cleared(g.radio, g.cues, e.u32_at(8)); return;
    default: {
      const ContractDef* running = contract::running(w);
      const bool digging = running && running->win == WinRule::Salvage;
      if (subtype == notice::kCacheApproached) {
        comms::cues::buried_wreck(g.radio, clock_side(w.player(), Vec3{e.f32_at(8), 0.0f, e.f32_at(16)}), digging);
        return;
      }
      if (subtype == notice::kVolcanoFirst + 2) {
        static constexpr float kPasses[4][2] = {{-95.0f, -58.0f}, {85.0f, -55.0f}, {-80.0f, 119.0f}, {140.0f, 124.0f}};
        // The table holds x and z pairs; an index past 3 uses the last one, (140, 124), rather
        // than reading beyond the table.
        const float* at = kPasses[std::min<std::uint8_t>(e.u8_at(5), 3)];
        comms::cues::lava_pass(g.radio, clock_side(w.player(), Vec3{at[0], 0.0f, at[1]}));
        return;
      }
      comms::cues::game_event(g.radio, subtype, e.u8_at(5), w.ice.has_value(), digging);
      return;
    }
  }
}

// Bit 0 of the word at offset 8 says whether the player made the kill. The player position is
// passed in, so the distance is measured from where the player stood when the walk began.
void kill_event(Game& g, const WorldEvent& e, Vec3 player) {
  const std::uint8_t subtype = e.u8_at(4);
  if (subtype == highlight::kMechDestroyed) {
    const Vec3 at{e.f32_at(16), e.f32_at(20), e.f32_at(24)};
    comms::cues::kill(g.radio, g.cues,
                      comms::cues::Kill{.by_player = (e.u32_at(8) & 1u) != 0,
                                        .world_time = g.world.time,
                                        .cause = e.u8_at(5),
                                        .victim_kind = e.u8_at(6),
                                        .distance = glm::length(at - player)});
  } else {
    comms::cues::destruction(g.radio, subtype, e.u8_at(5), e.f32_at(20));
  }
}

// The cockpit jolts under the player's own fire and nearby hits.
void first_person_bump(Game& g, const WorldEvent& e, Vec3 body) {
  float add = 0.0f;
  const Vec3 at{e.f32_at(4), e.f32_at(8), e.f32_at(12)};
  switch (e.kind()) {
    case 2: add = e.variant() != 1 ? 20.0f : 0.0f; break;
    case 3: add = glm::length(at - body) <= 6.0f ? 10.0f : 0.0f; break;
    // With 0.5 at offset 16 the push is (0.4 + 0.6) * 20 = 20, or 32 when the variant's low bit is
    // set.
    case 44: add = (e.f32_at(16) * 0.8f + 0.6f + ((e.variant() & 1) != 0 ? 0.6f : 0.0f)) * 20.0f; break;
    default: break;
  }
  g.drone.fp_bob_vel += add;
}

}  // namespace

// Walks the list in order after the drone has noted all of it. Sound kinds are copied to
// frame_events for later use, while the other handled kinds act at once on the camera, radio or
// run state.
void dispatch_events(Game& g) {
  World& w = g.world;
  if (w.mechs.empty()) panic("game: the live world has no player mech");
  // The list is taken out of the world first, so an event pushed by a handler cannot invalidate
  // the loop; it stays in the world's list for a later call.
  std::vector<WorldEvent> events = std::move(w.events);
  w.events.clear();
  const Vec3 player = w.player().pos;
  const Vec3 body = w.player().body_point();
  for (const WorldEvent& e : events) g.drone.note_event(e, player);

  const bool first_person = g.drone.style == CameraStyle::FirstPerson;
  // Impact shake fades with distance from the eye in first person, and from the drone's target in
  // the other styles.
  const Vec3 look = first_person ? g.drone.eye : g.drone.target;
  for (const WorldEvent& e : events) {
    const std::uint8_t kind = e.kind();
    // A 255 ends this walk, though the drone has already noted whatever follows it.
    if (kind == 255) break;
    if (kind < event_kind::kSoundCount) {
      if (first_person) first_person_bump(g, e, body);
      g.frame_events.push_back(e);
      continue;
    }
    switch (kind) {
      case event_kind::kImpact: {
        const float dx = e.f32_at(4) - look.x, dz = e.f32_at(12) - look.z;
        const float r = e.f32_at(20);
        // At distance r the strength is halved: 0.4 adds 0.2. Height is ignored, and the total
        // stops at 1.
        g.drone.shake = std::min(1.0f, g.drone.shake + e.f32_at(16) / ((dx * dx + dz * dz) / (r * r) + 1.0f));
        break;
      }
      case event_kind::kShake: g.drone.shake = std::min(1.0f, g.drone.shake + e.f32_at(4)); break;
      case event_kind::kBlast: {
        const Vec3 at{e.f32_at(4), e.f32_at(8), e.f32_at(12)};
        const float strength = e.f32_at(16);
        g.blasts.push_back(Blast{at, strength});
        const float d = glm::length(at - g.drone.eye);
        // A strength of 0.5 at distance 35 adds 0.275. The 0.9 clamp keeps a single blast from
        // filling the shake by itself; the stress below fades more slowly and has only the cap on
        // its total.
        g.drone.shake = std::min(1.0f, g.drone.shake + std::clamp(strength * 1.1f / (d / 35.0f + 1.0f), 0.0f, 0.9f));
        g.camera_stress = std::min(1.0f, g.camera_stress + strength * 0.55f / (d / 60.0f + 1.0f));
        break;
      }
      case event_kind::kNotice: game_event(g, e); break;
      case event_kind::kHighlight: kill_event(g, e, player); break;
      default: break;
    }
  }
  // The list's storage goes back to the world for the next frame.
  events.clear();
  // If a handler pushed events meanwhile, the world keeps that list and the old storage is
  // dropped, so nothing new is lost.
  if (w.events.empty()) w.events = std::move(events);
}

// Splits at commas and sets one bit per known key, so medals numbered 0 and 2 give 5. Unknown keys
// are skipped, duplicates set the same bit again, and an empty list gives 0.
std::uint16_t medal_set(std::string_view keys) {
  std::uint16_t bits = 0;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    const std::string_view key = keys.substr(0, comma);
    keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 1);
    if (const auto m = medal::from_key(key)) bits = static_cast<std::uint16_t>(bits | (1u << static_cast<unsigned>(*m)));
  }
  return bits;
}

// Fills the world with the numbers of a plausible won or lost run, then ends it through the
// ordinary notice. The end takes effect only while a run is active without a summary, as
// game_event demands. Events already waiting in the world are dispatched ahead of the notice.
void dev_award_medals(Game& g, bool won) {
  World& w = g.world;
  if (w.mechs.empty()) panic("game: the live world has no player mech");
  Mech& p = w.player();
  if (w.contract) {
    ContractState& c = *w.contract;
    const ContractDef& def = contract::defs()[c.index % contract::kCount];
    // The target is stored as a float for a zone contract and as a count for the others, so the
    // win rule decides how it is read. A lost run gets 0.8 of it: 72 for a target of 90.
    const float limit =
        def.win == WinRule::HoldZone ? def.win_target.f32() : static_cast<float>(def.win_target.u32());
    c.won = won ? 1 : 0;
    c.zone_time = won ? limit : 0.8f * limit;
    // A count the won run shows must reach its target, or the star it grants reads as missed.
    const std::uint32_t count = def.win == WinRule::HoldZone ? 0u : def.win_target.u32();
    // Won with a target of 6 gives 6, and with a target of 2 gives 4. Lost with a target of 2
    // gives 1, just short of it; a target of 0, which zone contracts use here, gives 3.
    c.measure = won ? std::max(4u, count) : count > 0 ? std::min(3u, count - 1) : 3u;
    c.hull_left = won ? 0.62f : 0.0f;
    const std::string keys = env::text("KOR_MEDALS").value_or("");
    if (const auto bad = medal::unknown_keys(keys); !keys.empty() && !bad.empty())
      log::bad_switch(kGameTarget, "KOR_MEDALS", keys,
                      fmt::format("has pieces that name no medal ({}); they are not awarded", fmt::join(bad, ", ")));
    // Replaces the medals the run had earned so far, so an unset switch leaves none.
    c.medals = medal_set(keys);
    if (won && p.alive) p.hull = 0.62f * p.hull_max;
    c.clock = won ? 214.0f : 151.0f;
  }
  w.run_kills = won ? 20 : 7;
  w.salvo_dodges = won ? 11 : 3;
  w.wave = won ? 5 : 3;
  w.run_clock = won ? 283.0f : 151.0f;
  // The phase must be set before the dispatch below, because pay_contract takes the outcome from
  // it and not from c.won.
  w.run_phase = won ? RunPhase::Won : RunPhase::Lost;
  if (w.contract) {
    // Each medal named holds by the numbers its rule reads.
    ContractState& c = *w.contract;
    // Overrides the dodge count set above for contract runs, and has to precede the LastSecond
    // line, which raises it to 3.
    w.salvo_dodges = won ? 2 : 1;
    const auto has = [&](Medal m) { return (c.medals & (1u << static_cast<unsigned>(m))) != 0; };
    const auto heavy = static_cast<std::size_t>(BotKind::Heavy), brawler = static_cast<std::size_t>(BotKind::Brawler);
    // Taking the maximum keeps a higher count the run really reached; the medal needs no more than
    // one here.
    if (has(Medal::BackDoor)) c.rear_kills[heavy] = std::max(c.rear_kills[heavy], 1u);
    if (has(Medal::DownGoes)) c.knockdowns[brawler] = std::max(c.knockdowns[brawler], 1u);
    if (has(Medal::Timber)) c.felled_kills = std::max(c.felled_kills, 1u);
    if (has(Medal::CoolHead)) c.overheats = 0;
    if (has(Medal::LastSecond)) w.salvo_dodges = 3;
    if (has(Medal::Untouchable)) c.hull_left = std::max(c.hull_left, 0.92f);
    // Repeated because Untouchable may have raised the fraction from 0.62 to 0.92 after the hull
    // was first set.
    if (won && p.alive) p.hull = p.hull_max * c.hull_left;
  }
  w.events.push_back(WorldEvent::notice(won ? notice::kRunWon : notice::kRunLost));
  // Raised only around this dispatch, so run_end passes the forced flag to the radio cue and later
  // runs do not inherit it.
  g.forced_end = true;
  dispatch_events(g);
  g.forced_end = false;
}

}  // namespace kor::game
