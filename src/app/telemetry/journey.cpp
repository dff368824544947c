// The smaller signals of the player's journey: the session's progress, purchases, menu actions,
// the steps of sharing a video, the tutorial and onboarding, and votes on replay shots.
#include <cmath>

#include "app/progress/progress.h"
#include "app/telemetry/progress_names.h"
#include "app/telemetry/record.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/telemetry.h"

namespace kor::telemetry {

// The mark is set before the probe, so the one chance is used up even when the level in force
// refuses the event.
void progress_event(Telemetry& t, bool first, const ProgressNames& names) {
  if (!first || t.progress_sent) return;
  t.progress_sent = true;
  Json d = Json::object();
  progress_fields(names, d);
  d["session_s"] = round_to(t.uptime(), 0);
  t.probe("progress", std::move(d));
}

void progress_on_change() {
  if (!progress::enabled()) return;
  // Read before the telemetry lock is taken, because loadout_names takes the progress lock;
  // buy_event keeps the same order.
  const ProgressNames names = loadout_names();
  Locked t;
  if (t) progress_event(*t.get(), true, names);
}

void buy_event(std::string_view part, std::string_view item, std::uint32_t price, bool first) {
  if (!progress::enabled()) return;
  const ProgressNames names = loadout_names();
  Locked t;
  if (!t) return;
  Json d{{"part", part}, {"item", item}, {"price", price}, {"first", first}, {"n", t->contracts_started},
         {"session_s", round_to(t->uptime(), 0)}};
  progress_fields(names, d);
  t->probe("buy", std::move(d));
}

void menu_event(std::string_view action) {
  if (action.empty()) return;
  record("menu", Json{{"a", action}});
}

void share_event(const ShareStep& step) {
  using K = ShareStep::Kind;
  Locked t;
  if (!t) return;
  // The tap's grade is kept for the later steps of the same share, which do not bring their own. A
  // tap without a grade clears the previous one.
  if (step.kind == K::Tap) t->share_grade = step.grade;
  Json d = Json::object();
  switch (step.kind) {
    case K::Tap:
      d = {{"step", "tap"}, {"at", step.text}};
      break;
    case K::Made:
      d = {{"step", "made"}, {"s", round_to(step.seconds, 1)}, {"ms", step.ms}};
      break;
    case K::Handed:
      d = {{"step", "handed"}, {"via", step.text}};
      break;
    case K::Cancelled:
      d = {{"step", "cancelled"}, {"at", step.text}, {"pct", step.pct}};
      break;
    case K::Failed:
      d = {{"step", "failed"}, {"why", step.text}};
      break;
  }
  // Made a string of one letter, since a bare char would be written as a number.
  if (t->share_grade) d["grade"] = std::string(1, *t->share_grade);
  t->probe("share", std::move(d));
}

// Shapes the value as record does, but must do so itself because "k" has to be added before the
// event is recorded.
void tutorial_probe(std::string_view kind, const Json& value) {
  Json d = value.is_null() ? Json::object() : value.is_object() ? value : Json{{"v", value}};
  d["k"] = kind;
  Locked t;
  if (t) t->event("probe", std::move(d));
}

// A vote that is not an object still counts, as a probe with "k" and the run's fields alone. The
// last upload is read under its own lock, before record takes the telemetry lock.
void flow_probe(const Json& vote) {
  Json d = vote.is_object() ? vote : Json::object();
  d["k"] = "reel_vote";
  // The latest run upload of this process: its time, and the server's id once it answered.
  if (const std::optional<repro::LastRepro> last = repro::last()) {
    d["run_t"] = last->t;
    if (last->reply) d["run_id"] = *last->reply;
  }
  record("probe", d);
}

}  // namespace kor::telemetry
