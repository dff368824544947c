// What the game reports about runs and contracts: "run_start" and "run_end", the staged
// statistics of a run, and the contract start, end and medal probes with the player's progress
// by name. The bookkeeping changes whatever the level; the filter decides what is kept.
#include <cmath>

#include "app/progress/contract_end.h"
#include "app/progress/progress.h"
#include "app/settings/telemetry_lines.h"
#include "app/telemetry/progress_names.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "sim/common/result_grade.h"

namespace kor::telemetry {
namespace {

// Handed to kind_counts beside the six counts of left, kills_by or kills_by_kind, so its order has
// to agree with how those arrays are indexed.
constexpr std::array<BotKind, kBotKindCount> kKinds = {BotKind::Standard, BotKind::Artillery, BotKind::Brawler,
                                                      BotKind::Heavy,    BotKind::Spotter,   BotKind::Tether};

// `since` must itself be an uptime() reading: at uptime 95.4 a start of 30.0 gives 65.
Json seconds_since(const Telemetry& t, double since) { return round_to(t.uptime() - since, 0); }

// Keeps the order of the three slots: {true, false, true} becomes [1, 0, 1].
Json flags(const std::array<bool, 3>& f) { return Json::array({f[0] ? 1 : 0, f[1] ? 1 : 0, f[2] ? 1 : 0}); }

// Moves the staged statistics into an end event and empties the stage, so the next run can't
// inherit them. A key present in both takes the staged value.
void take_extra(Telemetry& t, Json& data) {
  for (auto& [key, value] : t.run_extra.items()) data[key] = std::move(value);
  t.run_extra = Json::object();
}

// Reports a contract that never reached contract_end as quit. Does nothing when none is open, so
// callers need not check. "n" is the current count, so a new contract may be counted only after
// this call.
void close_contract(Telemetry& t) {
  if (!t.open_contract) return;
  const Open c = std::move(*t.open_contract);
  t.open_contract.reset();
  t.probe("contract_end", Json{{"contract", c.key}, {"end", "quit"}, {"real_s", seconds_since(t, c.since)},
                               {"n", t.contracts_started}});
}

}  // namespace

// The pair's order carries the meaning: {12, 3} is 12 for the cannon and 3 for the rockets.
Json weapon_hits(std::pair<std::uint32_t, std::uint32_t> counts) {
  return Json{{"cannon", counts.first}, {"rockets", counts.second}};
}

// Loads the progress itself and takes no telemetry lock; contract_flow and contract_end call it
// before they take theirs.
ProgressNames loadout_names() {
  const Progress p = progress::load();
  ProgressNames n;
  // Walker legs and the Autocannon are listed in `owned` as empty strings, while the fitted `legs`
  // and `gun` below use their real keys.
  for (const Legs l : p.owns) n.owned.emplace_back(l == Legs::Walker ? std::string_view() : legs::key(l));
  for (const Gun g : p.owns_gun) n.owned.emplace_back(g == Gun::Autocannon ? std::string_view() : gun::key(g));
  n.legs = legs::key(progress::fitted_legs(p));
  n.gun = gun::key(progress::fitted_gun(p));
  // The remainder keeps the index inside kPaintKeys whatever value the paint has.
  n.paint = kPaintKeys[static_cast<std::size_t>(progress::fitted_paint(p)) % kPaintKeys.size()];
  n.stars = progress::total_stars(p);
  n.salvage = p.salvage;
  n.medals = static_cast<std::uint32_t>(p.medals.size());
  return n;
}

// Shared by contract_start and contract_end, so both probes carry the progress under the same
// keys.
void progress_fields(const ProgressNames& n, Json& data) {
  data["stars"] = n.stars;
  data["salvage"] = n.salvage;
  data["medals"] = n.medals;
  data["owned"] = n.owned;
  data["legs"] = n.legs;
  data["gun"] = n.gun;
  data["paint"] = n.paint;
}

// Opens the run that run_end or run_end_fields later closes, and counts it before "n" is written,
// so the event carries its own number. Empty loadout names and an absent contract leave their keys
// out.
void run_start(std::string_view map, bool robots, std::string_view drone, std::optional<std::string_view> contract,
               std::string_view legs, std::string_view gun, std::string_view paint) {
  Locked t;
  if (!t) return;
  // Replaces a run still open without reporting it, so the earlier run has to be closed first.
  t->open_run = Open{std::string(map), t->uptime()};
  ++t->runs_started;
  t->run_extra = Json::object();
  Json d{{"map", map}, {"mode", contract ? "contract" : "waves"}, {"n", t->runs_started},
         {"before_s", seconds_since(*t.get(), t->last_run_end_s)}, {"drone", drone}};
  if (robots) d["robots"] = true;
  if (contract) d["contract"] = *contract;
  if (!legs.empty()) d["legs"] = legs;
  if (!gun.empty()) d["gun"] = gun;
  if (!paint.empty()) d["paint"] = paint;
  t->event("run_start", std::move(d));
}

// Replaces the whole stage, so it has to come after run_start, which clears it, and before
// run_context, which adds to it. Nothing is sent until the run ends.
void run_stats(std::optional<std::string_view> cause, std::uint32_t overheats, float slow_s, std::uint32_t slow_n,
               std::pair<std::uint32_t, std::uint32_t> shots, std::pair<std::uint32_t, std::uint32_t> hits) {
  Locked t;
  if (!t) return;
  Json d{{"overheats", overheats}, {"slow_s", round_to(slow_s, 1)}, {"slow_n", slow_n}, {"shots", weapon_hits(shots)},
         {"hits", weapon_hits(hits)}};
  if (cause) d["cause"] = *cause;
  t->run_extra = std::move(d);
}

// Adds to what run_stats staged. In a lull only the "lull" mark is set; otherwise the wave's time
// and the bots left are given.
void run_context(bool lull, const std::array<std::uint32_t, 6>& left, std::optional<float> near_m, float wave_s,
                 float hull, const std::array<std::uint32_t, 6>& kills_by) {
  Locked t;
  if (!t) return;
  Json& d = t->run_extra;
  if (lull) {
    d["lull"] = true;
  } else {
    d["wave_s"] = number(std::round(wave_s));
    d["left"] = kind_counts(kKinds, left, true);
  }
  if (near_m) d["near_m"] = round_to(*near_m, 0);
  d["hull"] = round_to(hull, 2);
  d["kills_by"] = kind_counts(kKinds, kills_by, true);
}

// Closes a run that was won or lost; a run broken off goes through run_end_fields. With no open
// run a default Open stands in, and the event is still made.
void run_end(const world::RunResult& s, bool record) {
  Locked t;
  if (!t) return;
  const Open run = t->open_run.value_or(Open{});
  t->open_run.reset();
  // The grade's value is used as a character, and the closing zero makes it a one-letter string
  // for the JSON.
  const char grade[2] = {static_cast<char>(s.grade), 0};
  // Negative kills, waves and dodges are raised to 0.
  Json d{{"map", run.key},
         {"s", round_to(s.time, 1)},
         {"real_s", seconds_since(*t.get(), run.since)},
         {"score", s.score},
         {"grade", grade},
         {"kills", std::max(s.kills, 0)},
         {"wave", std::max(s.waves, 0)},
         {"dodges", std::max(s.dodges, 0)},
         {"hull", round_to(s.hull, 2)},
         {"end", s.won ? "win" : "death"},
         {"record", record},
         {"kills_by", kind_counts(kKinds, s.kills_by_kind, false)}};
  const std::uint32_t tether_kills = s.kills_by_kind[static_cast<std::size_t>(BotKind::Tether)];
  // The tether fields appear only when a tether played a part: time spent tethered, a wire snapped
  // or a Tether bot killed.
  if (s.tethered_time > 0 || s.wires_snapped != 0 || tether_kills != 0) {
    d["tethered_s"] = round_to(s.tethered_time, 1);
    d["torn"] = s.wires_snapped;
  }
  // Comes after the event's own fields, so "hull" and "kills_by" from run_context replace the ones
  // set above.
  take_extra(*t.get(), d);
  t->event("run_end", std::move(d));
  // The next run_start measures its "before_s" from here.
  t->last_run_end_s = t->uptime();
}

// Takes the Telemetry rather than locking, because on_exit calls it with the lock already held;
// close_run is the locking form. An open contract is closed even when no run is open.
void run_end_fields(Telemetry& t, std::uint32_t kills, std::uint32_t wave) {
  if (t.open_run) {
    const Open run = std::move(*t.open_run);
    t.open_run.reset();
    Json d{{"map", run.key}, {"real_s", seconds_since(t, run.since)}, {"kills", kills}, {"wave", wave}, {"end", "quit"}};
    take_extra(t, d);
    t.event("run_end", std::move(d));
    t.last_run_end_s = t.uptime();
  }
  close_contract(t);
}

void close_run(std::uint32_t kills, std::uint32_t wave) {
  Locked t;
  if (t) run_end_fields(*t.get(), kills, wave);
}

// Starts a contract and ends the one before it as quit. The order matters for the numbers: with 4
// started, the quit probe says 4 and the new start says 5.
void contract_flow(std::string_view contract) {
  if (!progress::enabled()) return;
  const ProgressNames names = loadout_names();
  Locked t;
  if (!t) return;
  progress_event(*t.get(), true, names);
  close_contract(*t.get());
  ++t->contracts_started;
  t->open_contract = Open{std::string(contract), t->uptime()};
  Json d{{"contract", contract}, {"n", t->contracts_started}};
  progress_fields(names, d);
  t->probe("contract_start", std::move(d));
}

// Reports a finished contract, then one "medal" probe for each new medal; those probes share the
// same medal total.
void contract_end(std::string_view contract, const progress::ContractResult& r) {
  const bool on = progress::enabled();
  const ProgressNames names = on ? loadout_names() : ProgressNames{};
  Locked t;
  if (!t) return;
  // Taken out even when progress is off, so close_contract can't report this contract again as
  // quit.
  std::optional<Open> open = std::exchange(t->open_contract, std::nullopt);
  const bool matching = open && open->key == contract;
  if (!on) return;
  Json earned = Json::array();
  for (const Medal m : r.new_medals) earned.push_back(medal::key(m));
  Json d{{"contract", contract},  {"end", r.won ? "win" : "lose"}, {"won", r.won},
         {"got", flags(r.got)},   {"new", flags(r.new_stars)},     {"s", number(std::round(r.clock))},
         {"paid", r.star_pay},    {"left_zone", r.left_zone},      {"earned", earned},
         {"n", t->contracts_started}};
  // The real time is known only if the open contract is the one that ended; otherwise the key is
  // left out.
  if (matching) d["real_s"] = seconds_since(*t.get(), open->since);
  progress_fields(names, d);
  t->probe("contract_end", std::move(d));
  for (const Medal m : r.new_medals)
    t->probe("medal", Json{{"medal", medal::key(m)}, {"contract", contract}, {"medals", names.medals}});
}

}  // namespace kor::telemetry
