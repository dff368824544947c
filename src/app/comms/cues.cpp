#include "app/comms/cues.h"

#include "app/comms/lines.h"

namespace kor::comms::cues {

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
    s.heavy_down_said = true;
    c.say_by_chance("heavy-down", 1, 1.0, line_heavy_down(c.pick_variant("heavy-down", 3)));
  } else if (k.cause == 5) {
    c.say_by_chance("kick-kill", 1, 0.8, line_kick_kill(c.pick_variant("kick-kill", 3)));
  } else if (k.distance > 110.0f && (k.cause == 0 || k.cause == 1)) {
    c.say_by_chance("long-shot", 1, 0.7, line_long_shot(c.pick_variant("long-shot", 3)));
  } else if (k.cause == 2) {
    c.say_by_chance("ground-kill", 1, 0.7, line_building_kill(c.pick_variant("ground-kill", 2)));
  } else if (k.cause == 6) {
    c.say_by_chance("ground-kill", 1, 0.7, line_lava_kill(c.pick_variant("ground-kill", 2)));
  } else if (k.cause == 7) {
    c.say_by_chance("ground-kill", 1, 0.7, line_fall_kill(c.pick_variant("ground-kill", 2)));
  } else if (s.chain == 5) {
    c.say_by_chance("chain", 1, 1.0, line_streak(c.pick_variant("chain", 3)));
  }
}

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
  if (c.say_limited("cleared", 2, 1, line_wave_clear_patched())) return;
  if (s.comeback) {
    c.say_by_chance("comeback", 1, 1.0, line_comeback(c.pick_variant("comeback", 2)));
  } else if (s.lowest_hull < 0.15f) {
    c.say_by_chance("close", 1, 1.0, line_close_call(c.pick_variant("close", 3)));
  } else if (wave == 4) {
    c.say_by_chance("clear", 0, 0.6, line_one_more(c.pick_variant("clear-last", 2)));
  } else {
    c.say_by_chance("clear", 0, 0.6, line_wave_done(c.pick_variant("clear", 3)));
  }
}

void game_event(Comms& c, std::uint8_t subtype, std::uint8_t a, bool ice_world, bool digging_contract) {
  switch (subtype) {
    case 7:
      if (c.say_limited("overheat", 2, 2, line_overheated())) break;
      if (c.recent_count("overheat")) {
        c.say("overheat", 1, line_watch_heat(), false, false);
      } else {
        c.say_by_chance("hot", 1, 0.5, line_cooling(c.pick_variant("hot", 3)));
      }
      break;
    case 9: c.say_limited("circles", 2, 2, line_shelled()); break;
    case 10: c.say_limited("floored", 2, 2, line_knocked_down()); break;
    case 11: {
      const bool told = a == 1   ? c.say_limited("limb-0", 3, 2, line_cannon_gone())
                        : a == 2 ? c.say_limited("limb-1", 3, 2, line_pod_gone())
                                 : c.say_limited("limb-2", 3, 2, line_leg_gone());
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
      if (digging_contract) {
        c.say("uncovered", 1, line_cache_clear(), false, false);
      } else {
        c.say_limited("uncovered", 1, 1, line_cache_clear());
      }
      break;
    case 18: c.say_limited("cache", 1, 1, line_patched()); break;
    case 19: c.say_limited("ice", 1, 1, line_ice_cracking()); break;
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

void run_end(Comms& c, bool won, bool forced) {
  RadioLine line = line_job_done(won, c.pick_variant("sign-off", 3));
  if (forced) {
    c.clear();
    return;
  }
  c.say_event("sign-off", std::move(line));
}

}  // namespace kor::comms::cues
