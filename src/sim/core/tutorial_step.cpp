// The training run's lessons: each stage waits for what the player does, spawns
// and clears its dummies, and tells the match flow through notices.
#include "sim/core/tutorial_step.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/error.h"
#include "sim/control/bots.h"
#include "sim/core/world.h"

namespace kor::tutorial {
namespace {

using S = TutorialStage;

struct Spot {
  float x = 0.0f, z = 0.0f;
};

constexpr Spot kWalkRing{49.0f, 58.0f};
constexpr Spot kRunRing{100.68309f, 76.811104f};
constexpr std::array<Spot, 2> kAimDummies = {Spot{141.691f, 81.09498f}, Spot{134.8506f, 99.88883f}};
constexpr std::array<Spot, 3> kSalvoDummies = {Spot{142.96925f, 92.20201f}, Spot{147.49843f, 88.52961f},
                                               Spot{144.07823f, 97.92654f}};
constexpr Spot kGunnerSpot{180.55696f, 105.88281f};
constexpr Spot kAirRing{130.93289f, 58.024155f};
constexpr Spot kLandingRing{150.75626f, 50.34078f};
// The gunner's hull is so large that it should outlast its lesson, while the others fall to normal
// fire.
constexpr float kAimHull = 70.0f, kSalvoHull = 45.0f, kGunnerHull = 1.0e6f;
constexpr MechColors kDummyColors = {Rgb{0.20155624f, 0.21223073f, 0.21586053f},
                                     Rgb{0.6938719f, 0.65837485f, 0.5520115f},
                                     Rgb{0.3467041f, 0.65837485f, 1.0f}};
constexpr float kRespawnDelay = 2.0f;
constexpr float kKillDelay = 1.5f;

float flat_distance(Vec3 p, Spot s) { return std::hypot(p.x - s.x, p.z - s.z); }

float ground_at(const World& w, Spot s) { return std::max(w.terrain.height(s.x, s.z), 0.0f); }

// The ring sinks from 10 to 6 above the ground after 40 s in the stage, to help a player who can't
// reach it. The lesson's test and the HUD mark both call this, so they agree.
Vec3 air_ring(const World& w, const TutorialProgress& t) {
  return Vec3{kAirRing.x, ground_at(w, kAirRing) + (t.stage_time > 40.0f ? 6.0f : 10.0f), kAirRing.z};
}

// Null for a dead or unknown id. The pointer goes into w.mechs, so don't keep it across a spawn or
// a removal.
const Mech* living(const World& w, std::int32_t id) {
  for (const Mech& m : w.mechs)
    if (m.id == id && m.alive) return &m;
  return nullptr;
}

// Turns the dummy towards the player, with heading 0 along +z. The new mech is taken from the back
// of w.mechs, so spawn_mech has to append it there.
std::int32_t spawn_dummy(World& w, Spot s, float hull) {
  const Vec3 p = w.player().pos;
  const float heading = math::atan2(p.x - s.x, p.z - s.z);
  const std::int32_t id = w.spawn_mech(BotKind::Standard, s.x, s.z, heading, false, 1.0f, hull);
  Mech& m = w.mechs.back();
  m.colors = kDummyColors;
  if (m.role) m.role->alert = 2;  // held: it never moves or fires by itself
  return id;
}

void push_step(World& w, const TutorialProgress& t) {
  w.events.push_back(WorldEvent::notice(notice::kTutorialStep).put_u8(5, t.step).put_u8(6, static_cast<std::uint8_t>(t.stage)));
}

// Restarting both clocks makes the new sub-step wait for the co-pilot afresh.
void change_step(World& w, TutorialProgress& t, std::uint8_t step) {
  t.step = step;
  t.step_started = t.stage_time;
  t.quiet_time = 0.0f;
  push_step(w, t);
}

// More than a question: it adds to progress_time, moves sub-steps and pushes notices, so call it
// once a tick. Lessons with two halves return false when the first half ends and only change the
// sub-step.
bool stage_done(World& w, TutorialProgress& t, bool copilot_done) {
  const Mech& p = w.player();
  switch (t.stage) {
    case S::Intro: return t.stage_time >= 4.0f && copilot_done;
    case S::Walk: return flat_distance(p.pos, kWalkRing) < 5.0f;
    case S::Run:
      // Run time adds up over the stage and is kept when the player slows down, unlike the aim
      // time below, which starts again at 0.
      if (std::hypot(p.vel.x, p.vel.z) >= 10.0f) t.progress_time += kDt;
      return t.progress_time >= 1.5f && flat_distance(p.pos, kRunRing) < 6.0f;
    case S::Aim: {
      const bool early = t.stage_time <= 30.0f;
      const auto on_aim = [&](std::int32_t id) {
        const Mech* m = living(w, id);
        return m && length(m->body_point() - w.aim_point) <= 3.0f;
      };
      // The sub-step is also the slot of the dummy to aim at: slot 0 first, then slot 1.
      bool on = t.step < t.dummies.size() && on_aim(t.dummies[t.step]);
      // After 30 s aiming at any living dummy counts.
      if (!early) on = on || std::any_of(t.dummies.begin(), t.dummies.end(), on_aim);
      t.progress_time = on ? t.progress_time + kDt : 0.0f;
      // Within the first 30 s the hold on dummy 0 only leads to sub-step 1, and the hold time
      // restarts for dummy 1. Later this branch is passed over, so a single 0.8 s hold ends the
      // lesson even from sub-step 0.
      if (t.step == 0 && early) {
        if (t.progress_time >= 0.8f && copilot_done) {
          t.progress_time = 0.0f;
          change_step(w, t, 1);
        }
        return false;
      }
      return t.progress_time >= 0.8f;
    }
    case S::Fire: return t.dummies.empty() || !living(w, t.dummies[0]);
    // The hit counter runs on through the world's life, so it is compared with its value when the
    // lesson began.
    case S::Salvo: return w.shot_hit_counts[1] > t.rocket_hits_at_start;
    case S::Dodge:
      // The first dodge moves to sub-step 1; the second ends the stage, so no sub-step 2 is
      // announced.
      if (t.dodges <= 1 && t.dodges != t.step) change_step(w, t, static_cast<std::uint8_t>(t.dodges));
      return t.dodges >= 2;
    case S::Jump: return p.airborne;
    case S::Jet:
      if (t.step == 0) {
        const float d = length(p.body_point() - air_ring(w, t));
        // The flag limits the hint to once per flight; touching the ground clears it.
        if (p.airborne && p.fuel <= 0.01f && t.fuel_hint_given == 0) {
          t.fuel_hint_given = 1;
          w.events.push_back(WorldEvent::notice(notice::kTutorialHint).put_u8(5, 2));
        }
        if (!p.airborne) t.fuel_hint_given = 0;
        if (d < 4.5f) change_step(w, t, 1);
        return false;
      }
      // Landing outside the ring neither fails nor goes back a sub-step: the player can take off
      // again and come down nearer.
      if (p.airborne) return false;
      t.fuel_hint_given = 0;
      return flat_distance(p.pos, kLandingRing) < 6.0f;
    case S::Done: return false;
  }
  return false;
}

// Settles the old stage's dummies first, then resets the counters, then sets up the next stage.
// total_time is not reset, because kill_due and next_salvo_at are points on it.
void change_stage(World& w, TutorialProgress& t, S next, bool skipped) {
  const S old = t.stage;
  // Marks every stage passed over, not just the current one: a skip from Walk (1) to Aim (3) sets
  // bits 1 and 2, adding 6.
  if (skipped)
    for (auto s = static_cast<unsigned>(old); s < static_cast<unsigned>(next); ++s)
      t.skipped = static_cast<std::uint16_t>(t.skipped | (1u << s));

  std::vector<std::int32_t> gone;
  if (old == S::Aim) {
    // The aim dummies stay for the firing lesson.
  } else if (old == S::Fire && !skipped) {
    // The target is already dead or gone here, so only its id is dropped.
    t.dummies.clear();
  } else if (old == S::Salvo && !skipped) {
    // Surviving salvo dummies stay on the field until kill_due, when blow_up_kill_list destroys
    // them. Moving the ids out leaves the list empty for the next stage.
    t.kill_list = std::exchange(t.dummies, {});
    t.kill_due = t.total_time + kKillDelay;
  } else {
    gone = std::exchange(t.dummies, {});
  }
  // Relies on the enum's order: Jump, Jet and Done all come after the gunner's lesson. Clearing
  // the lobs takes away shells still in flight, whoever fired them.
  if (next >= S::Jump && t.gunner) {
    gone.push_back(*t.gunner);
    t.gunner.reset();
    w.lobs.clear();
  }

  t.stage = next;
  t.step = 0;
  t.stage_time = 0.0f;
  t.progress_time = 0.0f;
  t.dodges = 0;
  t.shelled = 0;
  t.step_started = 0.0f;
  t.quiet_time = 0.0f;
  remove_dummies(w, gone);

  switch (next) {
    case S::Aim:
      t.dummies.clear();
      for (const Spot& s : kAimDummies) t.dummies.push_back(spawn_dummy(w, s, kAimHull));
      break;
    case S::Fire: {
      // Keeps the second aim dummy as the firing target and removes the rest; -1 stands for no
      // dummy to keep.
      const std::int32_t kept = t.dummies.size() > 1 ? t.dummies[1] : -1;
      std::vector<std::int32_t> others;
      for (std::size_t i = 0; i < t.dummies.size(); ++i)
        if (i != 1) others.push_back(t.dummies[i]);
      t.dummies = {kept};
      remove_dummies(w, others);
      break;
    }
    case S::Salvo:
      for (const Spot& s : kSalvoDummies) t.dummies.push_back(spawn_dummy(w, s, kSalvoHull));
      t.rocket_hits_at_start = w.shot_hit_counts[1];
      break;
    case S::Dodge:
      t.gunner = spawn_dummy(w, kGunnerSpot, kGunnerHull);
      // Due at once on the clock, though gunner_salvo still waits for the co-pilot.
      t.next_salvo_at = t.total_time;
      break;
    default: break;
  }
  // Comes last so that the notice carries the new stage and sub-step 0.
  push_step(w, t);
}

// Dummies killed before their lesson is over come back after a while.
void upkeep(World& w, TutorialProgress& t) {
  // Fire is left out because there the dummy's death is the goal.
  if (t.stage != S::Aim && t.stage != S::Salvo && t.stage != S::Dodge) return;
  const bool dodge = t.stage == S::Dodge;
  std::span<const Spot> spots = t.stage == S::Aim ? std::span<const Spot>(kAimDummies)
                                                  : std::span<const Spot>(kSalvoDummies);
  // Holds slots rather than ids, so that each replacement returns to its own spot.
  std::vector<std::size_t> dead;
  if (dodge) {
    if (!t.gunner || !living(w, *t.gunner)) dead.push_back(0);
  } else {
    for (std::size_t i = 0; i < t.dummies.size(); ++i)
      if (!living(w, t.dummies[i])) dead.push_back(i);
  }
  if (dead.empty()) {
    // One timer serves all slots. If one dummy dies at 0 s and another at 1.5 s, both come back at
    // about 2 s.
    t.respawn_timer = 0.0f;
    return;
  }
  t.respawn_timer += kDt;
  if (!(t.respawn_timer >= kRespawnDelay)) return;
  t.respawn_timer = 0.0f;
  if (dodge) {
    if (t.gunner) remove_dummies(w, {*t.gunner});
    t.gunner = spawn_dummy(w, kGunnerSpot, kGunnerHull);
    return;
  }
  std::vector<std::int32_t> gone;
  // The old ids must be collected before the loop below overwrites their slots.
  for (const std::size_t i : dead) gone.push_back(t.dummies[i]);
  remove_dummies(w, gone);
  const float hull = t.stage == S::Aim ? kAimHull : kSalvoHull;
  for (const std::size_t i : dead)
    if (i < spots.size()) t.dummies[i] = spawn_dummy(w, spots[i], hull);
}

void blow_up_kill_list(World& w, TutorialProgress& t) {
  // The list is taken out and reset first, so the dummies are blown up just once.
  const std::vector<std::int32_t> ids = std::move(*t.kill_list);
  t.kill_list.reset();
  const Vec3 p = w.player().pos;
  for (const std::int32_t id : ids) {
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& m = w.mechs[i];
      if (m.id != id || !m.alive) continue;
      const float dx = m.pos.x - p.x, dz = m.pos.z - p.z;
      const float len = std::sqrt(dx * dx + dz * dz);
      // The blow points away from the player; if both stand on the same spot it goes along +x,
      // which avoids a division by zero.
      const Vec3 dir = len > 0.0f ? Vec3{dx / len, 0.0f, dz / len} : Vec3{1.0f, 0.0f, 0.0f};
      w.damage_mech(i, part_tag::kHull, dir, 10000.0f, false, false);
      break;
    }
  }
}

// The dodge lesson's gunner waits for the co-pilot before its salvos.
bool copilot_done_for_salvo(const TutorialProgress& t) {
  // Stricter than the copilot_done of step(), which accepts any silence: here a full second of it
  // is needed, or 30 s in the sub-step.
  return t.quiet_time >= 1.0f || t.stage_time - t.step_started >= 30.0f;
}

// One shell at a time, at most every 6 s, and slower once the player was shelled.
void gunner_salvo(World& w, TutorialProgress& t, bool ready) {
  if (!ready || !(t.total_time >= t.next_salvo_at) || !t.gunner || !w.player().alive) return;
  const std::int32_t id = *t.gunner;
  const auto it = std::find_if(w.mechs.begin() + 1, w.mechs.end(), [&](const Mech& m) { return m.id == id; });
  if (it == w.mechs.end() || !it->alive) return;
  // A shell of its own still in the air holds back the next, even when the 6 s are over.
  if (std::any_of(w.lobs.begin(), w.lobs.end(), [&](const Lob& l) { return l.shooter == id; })) return;
  t.next_salvo_at = t.total_time + 6.0f;
  it->fire_cooldown = 0.0f;
  roles::bot_fire(w, static_cast<std::size_t>(it - w.mechs.begin()), t.shelled >= 3 ? 4.5f : 3.5f);
}

}  // namespace

void remove_dummies(World& w, const std::vector<std::int32_t>& ids) {
  for (const std::int32_t id : ids) {
    // Starts at slot 1, so the player in slot 0 can't be removed; it also means w.mechs must not
    // be empty.
    const auto it = std::find_if(w.mechs.begin() + 1, w.mechs.end(), [&](const Mech& m) { return m.id == id; });
    if (it == w.mechs.end()) continue;
    if (it->alive) {
      const float ground = w.terrain.height(it->pos.x, it->pos.z);
      for (int k = 0; k < 4; ++k) fx::emit_ground_dust(w.fx, ground, it->pos.x, it->pos.z, 3.0f, 0.5f, 0.0f, 0.0f);
    }
    w.remove_mech(id);
    // Looked up again by id instead of reusing the iterator from before remove_mech. The erase
    // shifts later mechs down, so indexes and pointers held by callers go stale.
    w.mechs.erase(std::find_if(w.mechs.begin() + 1, w.mechs.end(), [&](const Mech& m) { return m.id == id; }));
  }
}

TutorialStage skip_to(TutorialStage s) {
  switch (s) {
    case S::Intro: return S::Walk;
    case S::Walk:
    case S::Run: return S::Aim;
    case S::Aim: return S::Fire;
    case S::Fire: return S::Salvo;
    case S::Salvo: return S::Dodge;
    case S::Dodge: return S::Jump;
    case S::Jump:
    case S::Jet: return S::Done;
    case S::Done: return S::Done;
  }
  return S::Done;
}

void step(World& w, const TickInput& input) {
  if (!w.tutorial) panic("tutorial: step without its record");
  if (w.mechs.empty()) panic("tutorial: step without a player");
  // The record is moved out for the length of the tick and put back at the end. In between
  // w.tutorial is empty, so helpers must use t, and an early return would lose the training's
  // progress.
  TutorialProgress t = std::move(*w.tutorial);
  w.tutorial.reset();

  t.stage_time += kDt;
  t.total_time += kDt;
  const float sub = t.stage_time - t.step_started;
  // Silence counts only from 0.3 s into the sub-step, giving the co-pilot time to start speaking;
  // any speech sets it back to 0.
  t.quiet_time = input.comms_idle != 0 && sub >= 0.3f ? t.quiet_time + kDt : 0.0f;
  // The 30 s limit keeps a talkative co-pilot from blocking a lesson.
  const bool copilot_done = sub >= 30.0f || t.quiet_time > 0.0f;
  // Acts on the press alone: a card held down over many ticks skips one lesson.
  const bool skip = input.skip_card != 0 && t.skip_held == 0 && t.stage != S::Done;
  t.skip_held = input.skip_card;

  const bool done = stage_done(w, t, copilot_done);
  // A skip wins over a lesson finished on the same tick. The plain advance adds 1 to the stage,
  // which can't run past Done since stage_done is false there.
  if (skip)
    change_stage(w, t, skip_to(t.stage), true);
  else if (done)
    change_stage(w, t, static_cast<S>(static_cast<std::uint8_t>(t.stage) + 1), false);
  else
    upkeep(w, t);

  // On the tick the kill list goes off the gunner does not fire.
  if (t.kill_list && t.total_time >= t.kill_due)
    blow_up_kill_list(w, t);
  else if (t.stage == S::Dodge)
    gunner_salvo(w, t, copilot_done_for_salvo(t));
  w.tutorial = std::move(t);
}

std::vector<Mark> hud_marks(const World& w) {
  std::vector<Mark> out;
  if (!w.tutorial) return out;
  const TutorialProgress& t = *w.tutorial;
  const auto ground_ring = [&](Spot s, float r, std::uint8_t kind) { return Mark{s.x, ground_at(w, s), s.z, r, kind}; };
  switch (t.stage) {
    case S::Walk: out.push_back(ground_ring(kWalkRing, 5.0f, 0)); break;
    case S::Run: out.push_back(ground_ring(kRunRing, 5.0f, 0)); break;
    case S::Jump:
    case S::Jet: {
      // Both rings show until the air ring is reached; then only the landing ring is left.
      if (t.stage == S::Jump || t.step == 0) {
        const Vec3 a = air_ring(w, t);
        out.push_back(Mark{a.x, a.y, a.z, 4.0f, 1});
      }
      out.push_back(ground_ring(kLandingRing, 6.0f, 2));
      break;
    }
    default: break;
  }
  return out;
}

std::optional<std::int32_t> stage_target(const World& w) {
  if (!w.tutorial) return std::nullopt;
  const TutorialProgress& t = *w.tutorial;
  // Gives the slot's id only while its mech lives, so a dummy waiting to respawn is no target.
  const auto alive = [&](std::size_t slot) -> std::optional<std::int32_t> {
    if (slot < t.dummies.size() && living(w, t.dummies[slot])) return t.dummies[slot];
    return std::nullopt;
  };
  switch (t.stage) {
    case S::Aim: return alive(t.step);
    case S::Fire: return alive(0);
    case S::Salvo:
      for (std::size_t i = 0; i < t.dummies.size(); ++i)
        if (const auto id = alive(i)) return id;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Unlike stage_target, this still returns the id when the dummy is dead.
std::optional<std::int32_t> aim_dummy(const World& w) {
  if (!w.tutorial || w.tutorial->stage != S::Aim || w.tutorial->step >= w.tutorial->dummies.size())
    return std::nullopt;
  return w.tutorial->dummies[w.tutorial->step];
}

}  // namespace kor::tutorial
