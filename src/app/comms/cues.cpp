/*
 * Turns game events and the state of each frame into radio lines, choosing cue, priority and text
 * and leaving it to Comms whether a line is heard. Many teaching lines go through say_limited and
 * give way to varied ones once their lifetime count is used up. CueState is the shared memory:
 * frame speaks mostly on changes since the frame before, kill feeds the count behind its untouched
 * line, and wave_start resets the marks that frame gathers for wave_cleared. Variants are drawn
 * while the arguments are built, so a line that loses its roll still advances the random sequence.
 */
#include "app/comms/cues.h"

#include <algorithm>
#include <cmath>

#include "app/comms/lines.h"

namespace kor::comms::cues {

// The first matching case takes the line, so a double kill made with a kick is reported as a
// double. After a long pause, player kills at 10.0, 11.0 and 12.2 s are each under 1.5 s apart and
// bring multi_kills to 1, 2 and 3. A fourth at 13.0 s makes it 4, which skips both multi-kill
// cases and is judged by the ones below.
void kill(Comms& c, CueState& s, const Kill& k) {
  if (!k.by_player) return;
  const double d = k.world_time - s.last_kill_time;
  s.multi_kills = d < 1.5 ? s.multi_kills + 1 : 1;
  s.chain = d < 10.0 ? s.chain + 1 : 1;
  s.last_kill_time = k.world_time;
  s.kills_since_damage += 1;
  if (s.multi_kills == 3) {
    c.say_by_chance("triple", 1, 1.0, line_triple(c.pick_variant("triple", 3)));
  } else if (s.multi_kills == 2) {
    c.say_by_chance("double", 1, 0.8, line_double(c.pick_variant("double", 4)));
  } else if (k.victim_kind == 3 && !s.heavy_down_said) {
    // Raised when the line is offered, so it stays used up even if the chatter cap refuses it.
    s.heavy_down_said = true;
    c.say_by_chance("heavy-down", 1, 1.0, line_heavy_down(c.pick_variant("heavy-down", 3)));
  } else if (k.cause == 5) {
    c.say_by_chance("kick-kill", 1, 0.8, line_kick_kill(c.pick_variant("kick-kill", 3)));
  } else if (k.distance > 110.0f && (k.cause == 0 || k.cause == 1)) {
    c.say_by_chance("long-shot", 1, 0.7, line_long_shot(c.pick_variant("long-shot", 3)));
  } else if (k.cause == 2) {
    // Causes 2, 6 and 7 share this cue, and with it one cooldown and one memory of the last
    // variant, though their texts differ.
    c.say_by_chance("ground-kill", 1, 0.7, line_building_kill(c.pick_variant("ground-kill", 2)));
  } else if (k.cause == 6) {
    c.say_by_chance("ground-kill", 1, 0.7, line_lava_kill(c.pick_variant("ground-kill", 2)));
  } else if (k.cause == 7) {
    c.say_by_chance("ground-kill", 1, 0.7, line_fall_kill(c.pick_variant("ground-kill", 2)));
  } else if (s.chain == 5) {
    c.say_by_chance("chain", 1, 1.0, line_streak(c.pick_variant("chain", 3)));
  }
}

// These lines are all chatter with a roll for each event. Those at priority 0 are dropped after
// 1.5 s of waiting, so they are heard only when the radio has been silent for a while.
void destruction(Comms& c, std::uint8_t subtype, std::uint8_t a, float r) {
  switch (subtype) {
    case 1:
      if ((a & 1) != 0 && r >= 0.5f) c.say_by_chance("collapse", 0, 0.6, line_block_down(c.pick_variant("collapse", 2)));
      break;
    case 6: c.say_by_chance("felled", 0, 0.6, line_turbine_down(c.pick_variant("felled", 2))); break;
    case 7: c.say_by_chance("lightning-kill", 0, 0.6, line_lightning_kill(c.pick_variant("lightning-kill", 2))); break;
    case 10:
      if ((a & 1) != 0 && r != 0.0f) c.say_by_chance("bridge", 1, 0.8, line_bridge_down(c.pick_variant("bridge", 2)));
      break;
    default: break;
  }
}

void wave_cleared(Comms& c, const CueState& s, std::uint32_t wave) {
  // Until this line has been heard twice it replaces the verdicts below, even when it ends up not
  // being spoken.
  if (c.say_limited("cleared", 2, 1, line_wave_clear_patched())) return;
  if (s.comeback) {
    c.say_by_chance("comeback", 1, 1.0, line_comeback(c.pick_variant("comeback", 2)));
  } else if (s.lowest_hull < 0.15f) {
    c.say_by_chance("close", 1, 1.0, line_close_call(c.pick_variant("close", 3)));
  } else if (wave == 4) {
    // Same cue as the ordinary line, so one cooldown covers both, but a separate variant memory
    // because this pool has two texts and the other three.
    c.say_by_chance("clear", 0, 0.6, line_one_more(c.pick_variant("clear-last", 2)));
  } else {
    c.say_by_chance("clear", 0, 0.6, line_wave_done(c.pick_variant("clear", 3)));
  }
}

void game_event(Comms& c, std::uint8_t subtype, std::uint8_t a, bool ice_world, bool digging_contract) {
  switch (subtype) {
    case 7:
      if (c.say_limited("overheat", 2, 2, line_overheated())) break;
      // Reached only once the teaching line is used up, so earlier overheats are not in the
      // window. The third within 120 s brings the advice; the others get an even chance of a
      // remark.
      if (c.recent_count("overheat")) {
        c.say("overheat", 1, line_watch_heat(), false, false);
      } else {
        c.say_by_chance("hot", 1, 0.5, line_cooling(c.pick_variant("hot", 3)));
      }
      break;
    case 9: c.say_limited("circles", 2, 2, line_shelled()); break;
    case 10: c.say_limited("floored", 2, 2, line_knocked_down()); break;
    case 11: {
      // Each part has its own lifetime count; a value of a other than 1 or 2 counts as the third
      // part.
      const bool told = a == 1   ? c.say_limited("limb-0", 3, 2, line_cannon_gone())
                        : a == 2 ? c.say_limited("limb-1", 3, 2, line_pod_gone())
                                 : c.say_limited("limb-2", 3, 2, line_leg_gone());
      // After three hearings for that part, the general line takes over, with one cooldown for all
      // parts.
      if (!told) c.say("limb", 2, line_part_lost(a, c.pick_variant("limb", 2)), false, false);
      break;
    }
    case 13:
      if (ice_world) {
        c.say_limited("blizzard", 2, 1, line_blizzard());
      } else {
        c.say_limited("storm", 2, 1, line_sandstorm());
      }
      break;
    case 15: c.say("storm-over", 1, line_storm_passing(c.pick_variant("storm-over", 2)), false, false); break;
    case 17:
      // On a digging contract the line comes back with each find, subject to its cooldown;
      // elsewhere it is heard once in a lifetime.
      if (digging_contract) {
        c.say("uncovered", 1, line_cache_clear(), false, false);
      } else {
        c.say_limited("uncovered", 1, 1, line_cache_clear());
      }
      break;
    case 18: c.say_limited("cache", 1, 1, line_patched()); break;
    case 19: c.say_limited("ice", 1, 1, line_ice_cracking()); break;
    // Priority 3 cuts the current line short and passes even while quiet is set, as for the other
    // warnings of this priority below.
    case 20: c.say_limited("ice-breaking", 2, 3, line_ice_going()); break;
    case 21: c.say_limited("plunge", 1, 2, line_under_ice()); break;
    case 22: c.say_by_chance("sank", 0, 0.7, line_lake_kill(c.pick_variant("sank", 2))); break;
    case 23: c.say_limited("lightning", 3, 3, line_lightning_building()); break;
    case 24: c.say_limited("struck", 1, 1, line_lightning_hit()); break;
    case 25: c.say_limited("turbine", 2, 3, line_turbine_falling()); break;
    case 26: c.say_limited("vent", 2, 3, line_vent()); break;
    case 27: c.say_limited("lava", 2, 1, line_hot_ground()); break;
    case 29: c.say_limited("ash", 1, 1, line_ash()); break;
    default: break;
  }
}

void frame(Comms& c, CueState& s, const Frame& f) {
  // The floor under hull_max keeps a zero maximum from dividing by zero.
  const float h = f.hull / std::max(f.hull_max, 0.001f);

  // The hull's thresholds, each re-armed above a higher one.
  if (h < 0.25f && !s.critical_said) {
    if (!c.say_limited("hull", 2, 1, line_hull_low_patch())) {
      c.say("hull-25", 2, line_hull_25(c.choose_variant("hull-25", 3)), false, false);
    }
  }
  // Raised below 0.25 and lowered only from 0.5 up, so a hull wavering between 0.24 and 0.26
  // speaks once. Must come after the test above, which reads the old value.
  s.critical_said = s.critical_said ? h < 0.5f : h < 0.25f;
  if (h >= 0.25f && h < 0.5f && !s.half_said) {
    c.say_by_chance("hull-50", 1, 0.7, line_hull_50(c.choose_variant("hull-50", 3)));
  }
  // Also raised when the hull falls straight from 0.6 to 0.2. Repairs to 0.3 then bring no
  // half-hull line; it is armed again from 0.65 up.
  s.half_said = s.half_said ? h < 0.65f : h < 0.5f;

  // What the wave-cleared line reads.
  if (!std::isnan(h)) s.lowest_hull = std::min(s.lowest_hull, h);
  // Stays set for the rest of the wave, whatever the hull does later; wave_start lowers it.
  if (h < 0.35f && f.enemies >= 3) s.comeback = true;

  // Untouched for a long while with kills made.
  if (s.previous_hull - 0.01f > f.hull) {
    // Damage is a drop of more than 0.01 hull points, not a fraction, since the previous frame.
    s.last_damage_time = f.real_time;
    s.kills_since_damage = 0;
  }
  if (!s.streak_said && f.real_time - s.last_damage_time > 75.0 && s.kills_since_damage >= 3) {
    s.streak_said = true;
    c.say_by_chance("streak", 0, 1.0, line_untouched(c.choose_variant("streak", 3)));
  }
  s.previous_hull = f.hull;

  // An overheat already running is left to game_event. Between 0.6 and 0.85 the flag keeps its
  // value, so heat hovering near the limit does not trigger again.
  if (f.heat > 0.85f && f.overheat_timer <= 0.0f && !s.heat_said) {
    s.heat_said = true;
    c.say_limited("heat", 1, 1, line_running_hot());
  } else if (f.heat < 0.6f) {
    s.heat_said = false;
  }

  // A lock-on from the sides or behind.
  if (f.locker && !s.lock_seen && behind(f.locker->hour)) {
    c.say("lock", 2, line_lock_on(c.choose_variant("lock", 2), f.locker->hour), false, false);
  }
  // Any lock counts, also one from ahead, so a lock that starts in front and swings behind is not
  // announced while it lasts.
  s.lock_seen = f.locker.has_value();

  if (f.wires > 0 && !s.tethered_seen) {
    // recent_count is reached only when the teaching line is used up; the third catch within 120 s
    // then brings the advice.
    if (!c.say_limited("tethered", 2, 2, line_wires_on_legs()) && c.recent_count("tethered")) {
      c.say("tethered", 1, line_dash_snaps(), false, false);
    }
  }
  s.tethered_seen = f.wires > 0;

  // Seen and unseen, where the map has a sight model.
  if (f.seen == 1 && !s.spotted_seen) {
    c.say_limited("spotted", 2, 2, line_seen());
  } else if (f.seen == 0 && s.spotted_seen) {
    c.say_limited("hidden", 1, 1, line_hidden());
  }
  // A value of 2 leaves the memory alone, so 1, 2, 0 still reports being hidden.
  if (f.seen != 2) s.spotted_seen = f.seen == 1;

  // A spotter overhead.
  if (f.spotter && !s.drone_seen && behind(f.spotter->hour)) {
    c.say_limited("drone-over", 2, 2, line_drone_overhead(f.spotter->hour));
  }
  s.drone_seen = f.spotter.has_value();

  // Shells start coming in from artillery out of sight.
  const bool shell_near = std::any_of(f.shells.begin(), f.shells.end(), [](const Shell& x) { return x.distance <= 14.0f; });
  // Speaks as the first shell comes within 14, and only if the artillery is hard to notice: to the
  // side or behind, or more than 90 away.
  if (shell_near && !s.shell_near && f.artillery && (behind(f.artillery->hour) || f.artillery->distance > 90.0f)) {
    c.say_limited("shells", 2, 2, line_shells_incoming(f.artillery->hour));
  }
  s.shell_near = shell_near;

  // Every close shell gone with no hull lost since the first of them.
  const auto flying = [&](std::uint32_t id) {
    return std::any_of(f.shells.begin(), f.shells.end(), [&](const Shell& x) { return x.id == id; });
  };
  const std::size_t before = s.near_shells.size();
  // Forgets shells that left the list, not those that merely moved beyond 9. This runs before new
  // ones are added, so a batch that ends in the frame another begins is still judged on its own.
  std::erase_if(s.near_shells, [&](std::uint32_t id) { return !flying(id); });
  // With the hull at 300 when the first shell came close, 300 at the end earns the remark and 280
  // does not.
  if (s.near_shells.size() < before && s.near_shells.empty() && f.hull >= s.hull_at_first_near_shell - 0.01f) {
    c.say_by_chance("near-miss", 0, 0.6, line_dodge(c.choose_variant("near-miss", 3)));
  }
  for (const Shell& x : f.shells) {
    if (!(x.distance <= 9.0f) || std::find(s.near_shells.begin(), s.near_shells.end(), x.id) != s.near_shells.end()) continue;
    if (s.near_shells.empty()) s.hull_at_first_near_shell = f.hull;
    s.near_shells.push_back(x.id);
  }

  // The pod reloaded.
  if (f.rocket_reload <= 0.0f && s.rockets_reloading && f.pod_health > 0.0f) {
    // A lost pod finishes its reload in silence.
    c.say_by_chance("rockets", 0, 0.3, line_rockets_ready(c.choose_variant("rockets", 3)));
  }
  s.rockets_reloading = f.rocket_reload > 0.0f;

  // The jet's tank ran dry.
  const bool dry = f.jets && f.fuel <= 0.02f;
  if (dry && !s.dry_seen) c.say("dry", 1, line_fuel_empty(c.choose_variant("dry", 3)), false, false);
  s.dry_seen = dry;

  // The wave's last enemy.
  if (f.wave_running && f.listed == 1 && s.listed_enemies > 1) {
    // The count must fall to one from above, so a wave that starts with a single enemy gets no
    // such line. A variant is drawn only if the enemy is not to the side or behind.
    RadioLine line = behind(f.nearest_listed.hour) ? line_last_one_side(f.nearest_listed.hour)
                                                   : line_one_left(c.choose_variant("one-left", 3));
    c.say_by_chance("one-left", 1, 0.7, std::move(line));
  }
  s.listed_enemies = f.listed;

  // A quiet spell in a wave run.
  const bool busy = !f.shells.empty() || f.real_time - s.last_damage_time < 10.0 || f.enemy_near;
  if (f.wave_running && !busy && !f.contract && !f.locker && !s.quiet_said && f.listed > 0 && !c.current &&
      c.clock - c.last_end > 20.0) {
    // Set before the roll, so a lost roll also uses up the wave's one chance; wave_start arms it
    // again.
    s.quiet_said = true;
    c.say_by_chance("quiet", 0, 0.8, line_movement(f.nearest_listed.hour));
  }

  // The way to the objective: once, then again in a long silence while it is far.
  if (f.objective) {
    const Frame::Objective& o = *f.objective;
    if (!s.objective_said || (!c.current && c.clock - c.last_end > 14.0 && o.distance > 45.0f)) {
      s.objective_said = true;
      c.say("objective", 2, line_objective(o.contract, o.distance, o.hour, o.drone), false, false);
    }
  }
}

// Wants an idle radio with nothing pending, so the hint neither competes with other lines nor is
// queued twice.
bool kick_hint_due(const Comms& c) { return c.heard_fewer("kick", 2) && !c.current && c.pending.empty(); }

void kick_hint(Comms& c, bool pad_prompts, bool touch) { c.say_limited("kick", 2, 1, line_kick(pad_prompts, touch)); }

void wave_start(Comms& c, CueState& s, const WaveStart& w) {
  // Starts from the hull the wave begins with, so wave_cleared judges this wave and not the last
  // one.
  s.lowest_hull = w.hull_fraction;
  s.comeback = false;
  bool warned = false;
  // The call stands before "|| warned" so that it runs for each kind present. Several warnings can
  // be queued at the same instant, but pick speaks one, the last queued on a tie, and drops the
  // others uncounted, which leaves them for a later wave.
  if ((w.kinds & (1u << 1)) != 0) warned = c.say_limited("brawler", 2, 2, line_brawlers(w.side)) || warned;
  if ((w.kinds & (1u << 2)) != 0) warned = c.say_limited("artillery", 2, 2, line_artillery(w.side)) || warned;
  if ((w.kinds & (1u << 3)) != 0) {
    warned = c.say_limited("heavy", 2, 2, w.heavy_auto ? line_heavy_auto(w.side) : line_heavy(w.side)) || warned;
  }
  if ((w.kinds & (1u << 4)) != 0) warned = c.say_limited("spotter", 2, 2, line_spotter(w.side)) || warned;
  if ((w.kinds & (1u << 5)) != 0) warned = c.say_limited("tether", 2, 2, line_tethers(w.side)) || warned;
  if (!warned) {
    if (w.wave == w.last_wave) {
      c.say("wave", 2, line_last_wave(!w.contract, c.pick_variant("wave", 3), w.side), false, false);
    } else if (behind(w.side)) {
      // Shares cue and variant memory with the last-wave line. The cue has no cooldown, so no such
      // wave is skipped for coming too soon; a first wave from ahead gets no line.
      c.say("wave", 2, line_last_wave(false, c.pick_variant("wave", 3), w.side), false, false);
    } else if (w.wave > 1) {
      c.say_by_chance("next", 0, 0.5, line_next_wave(c.pick_variant("next", 3)));
    }
  }
  s.quiet_said = false;
}

void buried_wreck(Comms& c, std::uint8_t side, bool digging_contract) {
  if (digging_contract) {
    c.say("buried", 1, line_buried_wreck(side), false, false);
  } else {
    c.say_limited("buried", 1, 1, line_buried_wreck(side));
  }
}

void lava_pass(Comms& c, std::uint8_t side) { c.say_limited("pass", 2, 2, line_lava_pass(side)); }

void run_end(Comms& c, bool won, bool forced) {
  // Built before the forced check, so the variant draw happens either way.
  RadioLine line = line_job_done(won, c.pick_variant("sign-off", 3));
  if (forced) {
    c.clear();
    return;
  }
  // Clears whatever is playing or waiting and starts at once, without cooldown or gap, unless
  // quiet is set.
  c.say_event("sign-off", std::move(line));
}

}  // namespace kor::comms::cues
