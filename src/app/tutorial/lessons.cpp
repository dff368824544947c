// The lesson record: the co-pilot's lines at each lesson notice, coaching when a lesson stalls,
// and the HUD tour.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/comms/lines.h"
#include "app/match/game.h"
#include "app/telemetry/telemetry.h"
#include "app/tutorial/tutorial.h"
#include "sim/common/world_event.h"
#include "sim/core/world.h"

namespace kor::tutorial {
namespace {

constexpr float kWalkRingX = 49.0f, kWalkRingZ = 58.0f;
// Measured on total_time, which a new lesson doesn't reset, so the gap also holds across a change
// of lesson.
constexpr float kHintGap = 4.0f;

bool has(const TutorialState& t, Hint h) { return std::find(t.hints.begin(), t.hints.end(), h) != t.hints.end(); }

float ring_distance(const Mech& m) { return std::hypot(m.pos.x - kWalkRingX, m.pos.z - kWalkRingZ); }

// A hint given as push_hint gives it, without the once-per-lesson test; false when held back.
bool give(TutorialState& t, Hint h, comms::RadioLine line, comms::Comms& c) {
  // Both refusals come before any field changes, so a hint held back leaves no trace and can be
  // tried again on a later frame.
  if (t.total_time - t.last_hint_at < kHintGap) return false;
  if (!comms_idle(c)) return false;
  t.hints.push_back(h);
  t.last_hint_at = t.total_time;
  // Besides the radio line, this flag makes the target marker in world_markers pulse faster and
  // wider.
  t.hint_active = true;
  ++t.hints_total;
  ++t.hints_in_lesson;
  c.queue_scripted("tut-hint", std::move(line));
  return true;
}

// A line of a lesson event; the event's first one empties the scripted queue before it.
void queue_line(comms::Comms& c, bool& first, std::string_view cue, comms::RadioLine line) {
  // The callers share one flag across all lines of an event. Whichever line comes first, praise or
  // lesson, clears the stale queue, and the rest line up behind it.
  if (std::exchange(first, false)) c.replace_scripted(cue, std::move(line));
  else c.queue_scripted(cue, std::move(line));
}

void give_tour(TutorialState& t, std::uint8_t index, ControlScheme s, comms::Comms& c, bool first = false) {
  // One bit per tour index, so index 3 sets 8. The flags outlive the lesson, which is what keeps
  // the heat and fuel lines from coming twice in a run.
  t.tour_flags |= static_cast<std::uint16_t>(1u << index);
  queue_line(c, first, tour_cue(index), comms::line_tutorial_hud(index, s != ControlScheme::Touch));
}

// The tour line a lesson notice brings, or 255.
std::uint8_t tour_of(Lesson l, std::uint8_t v) {
  // Indices 3, 4 and 6 have no entry because play brings them: heat from step or tour_hint,
  // rockets on leaving Salvo, fuel from step in the Jet lesson.
  switch (l) {
    case Lesson::Intro: return 0;
    case Lesson::Run: return 1;
    case Lesson::Aim: return v == 0 ? 2 : 255;
    case Lesson::Dodge: return v == 1 ? 5 : 255;
    default: return 255;
  }
}

bool skipped(const World& w, Lesson l) {
  return w.tutorial && (w.tutorial->skipped & (1u << static_cast<unsigned>(l))) != 0;
}

// Resets what belongs to one lesson; total_time, last_hint_at, hints_total and tour_flags run on.
// It must come after the telemetry in on_step, which still reads the old lesson_time and
// hints_in_lesson.
void begin_lesson(TutorialState& t, Lesson l, const World& w) {
  t.lesson = l;
  t.lesson_time = 0.0f;
  t.hints.clear();
  t.hint_active = false;
  t.hints_in_lesson = 0;
  t.max_speed = 0.0f;
  t.miss_time = 0.0f;
  t.salvo_seen = 0;
  t.moved = false;
  t.cannon_on_group = false;
  t.start_distance = ring_distance(w.player());
  // The world's counters run on from lesson to lesson, so their present values become the
  // baseline. With 40 shots fired so far, the Fire lesson sees a first shot at 41.
  t.shots_at_start = t.shots_seen = w.shots_fired;
  t.rockets_at_start = w.shot_base;
}

void fire_frame(TutorialState& t, float dt, const World& w) {
  const std::uint32_t n = w.shots_fired;
  if (n > t.shots_seen) {
    const Mech* dummy = nullptr;
    if (const std::optional<std::int32_t> id = tutorial::target(w)) dummy = game::find_mech(w, *id);
    // A frame with new shots adds at least 0.25 when the aim point is 6 or more from the target's
    // body, or when there is no target. Several shots in one frame count once, and later good
    // shots take nothing off. At short frames the 41st such frame passes the limit of 10 in step.
    if (!dummy || glm::length(dummy->body_point() - w.aim_point) >= 6.0f) t.miss_time += std::max(dt, 0.25f);
    t.shots_seen = n;
  }
}

// A lesson's end, or the start of its second half, takes the line playing with it, whose caption
// would otherwise stay under the new panel ("Nearly" after a salvo that landed); the queued ones
// go as the event's first line empties the queue.
void drop_lesson_line(comms::Comms& c) {
  // The prefix covers lesson, praise, hint and tour cues alike; a radio line with another cue
  // plays on.
  if (c.current && c.current->cue.starts_with("tut-")) {
    c.current.reset();
    c.last_end = c.clock;
  }
}

}  // namespace

bool comms_idle(const comms::Comms& c) { return !c.current && c.scripted.empty(); }

// Safe to call on frame after frame: the once test looks at the hints given in this lesson, and a
// refused hint isn't among them. The gap and idle tests are made here as well so that no text is
// built for a hint that would be refused.
void push_hint(TutorialState& t, Hint h, ControlScheme s, comms::Comms& c, bool once) {
  if (once && has(t, h)) return;
  if (t.total_time - t.last_hint_at < kHintGap || !comms_idle(c)) return;
  give(t, h, comms::tutorial_hint_line(h, s), c);
}

void step(TutorialState& t, float dt, const World& w, ControlScheme s, comms::Comms& c) {
  t.lesson_time += dt;
  t.total_time += dt;
  t.since_event += dt;
  const Mech& p = w.player();
  const float speed = std::hypot(p.vel.x, p.vel.z);

  // This stands before the lesson's coaching, so once the heat line is queued the radio is no
  // longer idle and no hint follows in the same frame.
  if ((t.lesson == Lesson::Fire || t.lesson == Lesson::Salvo) && comms_idle(c) && p.heat > 0.3f &&
      !(t.tour_flags & tour::kHeat))
    give_tour(t, 3, s, c);

  const auto hint_once = [&](Hint h) {
    if (comms_idle(c)) push_hint(t, h, s, c, true);
  };
  switch (t.lesson) {
    case Lesson::Walk:
      t.moved = t.moved || speed > 1.0f;
      // A speed above 1 at any time in the lesson rules out the first hint for good. The second
      // needs a player who has moved but gained less than 3 on the ring: from 40 away at the
      // start, still beyond 37 after 25 seconds.
      if (t.lesson_time > 12.0f && !t.moved)
        hint_once(Hint::WalkTry);
      else if (t.lesson_time > 25.0f && t.moved && ring_distance(p) > t.start_distance - 3.0f)
        hint_once(Hint::RingThatWay);
      break;
    case Lesson::Run:
      if (!std::isnan(speed)) t.max_speed = std::max(t.max_speed, speed);
      if (t.max_speed < 10.0f && t.lesson_time > 10.0f) hint_once(Hint::RunFurther);
      break;
    case Lesson::Aim:
      // The change from left to right dummy doesn't reset lesson_time, so the hint for the right
      // one can come soon after the change if the left one took long.
      if (t.lesson_time > 12.0f) hint_once(t.variant != 0 ? Hint::AimRight : Hint::AimLeft);
      break;
    case Lesson::Fire:
      fire_frame(t, dt, w);
      if (w.shots_fired <= t.shots_at_start && t.lesson_time > 10.0f)
        hint_once(Hint::FireHold);
      else if (t.miss_time > 10.0f)
        hint_once(Hint::FireKeepOn);
      break;
    case Lesson::Salvo: {
      const std::uint32_t rocket_hits = w.shot_hit_counts[1];
      if (w.shot_base > t.rockets_at_start && t.salvo_seen == 0) {
        t.salvo_seen = 1;
        t.salvo_at = t.lesson_time;
        t.rocket_hits_at_salvo = rocket_hits;
      }
      // The hit count saved at the salvo is compared three seconds later: 5 then and 5 now means
      // that nothing landed. The break keeps the other Salvo hints back even when this one has
      // already been given.
      if (t.salvo_seen && t.lesson_time - t.salvo_at > 3.0f && comms_idle(c) && rocket_hits == t.rocket_hits_at_salvo) {
        hint_once(Hint::SalvoNearly);
        break;
      }
      // hint() sets the flag and tries this line at once; here it gets another chance if the gap
      // or a busy radio refused it then.
      if (t.cannon_on_group && !has(t, Hint::SalvoNotCannon)) {
        hint_once(Hint::SalvoNotCannon);
        break;
      }
      if (!t.salvo_seen && t.lesson_time > 12.0f) hint_once(Hint::SalvoHow);
      break;
    }
    case Lesson::Jet:
      if (p.airborne && p.fuel < 0.75f && !(t.tour_flags & tour::kFuel) && comms_idle(c)) give_tour(t, 6, s, c);
      break;
    default: break;
  }
}

// Handles both a new lesson and a new variant of the same one. A new lesson reports the old one,
// queues praise, lesson lines and tour line in that order, then resets the counters. A new variant
// keeps lesson_time and the hints already given.
void on_step(TutorialState& t, Lesson lesson, std::uint8_t variant, const World& w, ControlScheme s, comms::Comms& c) {
  const std::uint8_t tour_index = tour_of(lesson, variant);
  if (lesson != t.lesson) {
    drop_lesson_line(c);
    const Lesson left = t.lesson;
    const bool was_skipped = skipped(w, left);
    if (left != Lesson::Intro) {
      const float rounded = std::round(t.lesson_time * 10.0f) / 10.0f;
      nlohmann::json d = {{"lesson", lesson_key(left)}, {"hints", t.hints_in_lesson}, {"skipped", was_skipped}};
      d["s"] = std::isfinite(rounded) ? nlohmann::json(rounded) : nlohmann::json(nullptr);
      telemetry::tutorial_probe("tutorial_step", d);
    }
    bool first = true;
    if (!was_skipped) {
      // Salvo has no praise line; the rockets line takes that place, under tour cue 4 so that the
      // HUD can ring its readout.
      if (left == Lesson::Salvo) {
        t.tour_flags |= tour::kRockets;
        queue_line(c, first, tour_cue(4), comms::line_respawn_count());
      } else if (comms::RadioLine praise = comms::line_tutorial_reaction(left); !praise.text.empty()) {
        queue_line(c, first, "tut-praise", std::move(praise));
      }
    }
    for (comms::RadioLine& line : lesson_radio(lesson, variant, s)) queue_line(c, first, "tut-line", std::move(line));
    if (tour_index != 255) give_tour(t, tour_index, s, c, first);
    begin_lesson(t, lesson, w);
  } else {
    std::vector<comms::RadioLine> lines = lesson_radio(lesson, variant, s);
    // A variant without lines leaves the playing line and the queue as they are.
    if (!lines.empty()) drop_lesson_line(c);
    bool first = true;
    for (comms::RadioLine& line : lines) queue_line(c, first, "tut-line", std::move(line));
    if (tour_index != 255) give_tour(t, tour_index, s, c);
    t.hint_active = false;
  }
  t.variant = variant;
  t.since_event = 0.0f;
  t.dodged_this_shell = false;
}

void hint(TutorialState& t, std::uint8_t value, ControlScheme s, comms::Comms& c) {
  switch (value) {
    // Calls give directly, so this hint can return within a lesson, held back just by the gap and
    // a busy radio.
    case 0: give(t, Hint::DodgeWalkedOut, comms::tutorial_hint_line(Hint::DodgeWalkedOut, s), c); break;
    case 1: t.hint_active = true; break;
    case 2: push_hint(t, Hint::FuelRefill, s, c, true); break;
    case 3:
      t.cannon_on_group = true;
      push_hint(t, Hint::SalvoNotCannon, s, c, true);
      break;
    default: break;
  }
}

void tour_hint(TutorialState& t, const WorldEvent& e, ControlScheme s, comms::Comms& c) {
  switch (e.code()) {
    case notice::kOverheat:
      if ((t.lesson == Lesson::Aim || t.lesson == Lesson::Fire || t.lesson == Lesson::Salvo) &&
          !(t.tour_flags & tour::kHeat) && comms_idle(c))
        give_tour(t, 3, s, c);
      break;
    case notice::kDodgeCredited: t.dodged_this_shell = false; break;
    case notice::kShellNearPlayer:
      if (t.lesson == Lesson::Dodge) {
        const Hint h = std::exchange(t.dodged_this_shell, false) ? Hint::DodgeClose : Hint::DodgeNoHarm;
        give(t, h, comms::tutorial_hint_line(h, s), c);
      }
      break;
    case notice::kPlayerKicked:  // the player went down: in the jump lessons, a hard landing
      if (t.lesson == Lesson::Jump || t.lesson == Lesson::Jet) push_hint(t, Hint::LandGently, s, c, true);
      break;
    default: break;
  }
}

}  // namespace kor::tutorial
