#pragma once
// The co-pilot's event and status lines. Each builder gives the line in the current language and in
// English (which keys her voice clips); a builder with variants takes the index that
// Comms::pick_variant chose for its variant key.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/comms/comms.h"

namespace kor::comms {

RadioLine line_map_intro(std::uint8_t map, std::size_t index);  // map 0-7, variant key "start"
RadioLine line_triple(std::size_t index);
RadioLine line_double(std::size_t index);
RadioLine line_heavy_down(std::size_t index);
RadioLine line_kick_kill(std::size_t index);
RadioLine line_building_kill(std::size_t index);
RadioLine line_lava_kill(std::size_t index);
RadioLine line_fall_kill(std::size_t index);
RadioLine line_long_shot(std::size_t index);
RadioLine line_streak(std::size_t index);
RadioLine line_block_down(std::size_t index);
RadioLine line_turbine_down(std::size_t index);
RadioLine line_lightning_kill(std::size_t index);
RadioLine line_bridge_down(std::size_t index);
RadioLine line_next_wave(std::size_t index);
RadioLine line_wave_clear_patched();
RadioLine line_comeback(std::size_t index);
RadioLine line_close_call(std::size_t index);
RadioLine line_one_more(std::size_t index);
RadioLine line_wave_done(std::size_t index);
RadioLine line_job_done(bool won, std::size_t index);
RadioLine line_overheated();
RadioLine line_watch_heat();
RadioLine line_cooling(std::size_t index);
RadioLine line_shelled();
RadioLine line_knocked_down();
RadioLine line_cannon_gone();
RadioLine line_pod_gone();
RadioLine line_leg_gone();
RadioLine line_part_lost(std::uint8_t part, std::size_t index);
RadioLine line_blizzard();
RadioLine line_sandstorm();
RadioLine line_storm_passing(std::size_t index);
RadioLine line_cache_clear();
RadioLine line_patched();
RadioLine line_ice_cracking();
RadioLine line_ice_going();
RadioLine line_under_ice();
RadioLine line_lake_kill(std::size_t index);
RadioLine line_lightning_building();
RadioLine line_lightning_hit();
RadioLine line_turbine_falling();
RadioLine line_vent();
RadioLine line_hot_ground();
RadioLine line_ash();

// The status lines. `hour` is a clock hour 1 to 12, said in words; a three-variant builder takes
// the index that Comms::pick_variant chose.
RadioLine line_drone_overhead(std::uint8_t hour);
RadioLine line_shells_incoming(std::uint8_t hour);
RadioLine line_last_one_side(std::uint8_t hour);
RadioLine line_movement(std::uint8_t hour);
RadioLine line_lava_pass(std::uint8_t hour);
RadioLine line_buried_wreck(std::uint8_t hour);
RadioLine line_brawlers(std::uint8_t hour);
RadioLine line_artillery(std::uint8_t hour);
RadioLine line_heavy_auto(std::uint8_t hour);
RadioLine line_heavy(std::uint8_t hour);
RadioLine line_spotter(std::uint8_t hour);
RadioLine line_tethers(std::uint8_t hour);
RadioLine line_hull_low_patch();
RadioLine line_running_hot();
RadioLine line_wires_on_legs();
RadioLine line_dash_snaps();
RadioLine line_seen();
RadioLine line_hidden();
// The training's word once the salvo has hit: the dummies come back (the rocket pod's line of
// the HUD tour).
RadioLine line_respawn_count();
RadioLine line_hull_25(std::size_t index);
RadioLine line_hull_50(std::size_t index);
RadioLine line_untouched(std::size_t index);
RadioLine line_dodge(std::size_t index);
RadioLine line_rockets_ready(std::size_t index);
RadioLine line_fuel_empty(std::size_t index);
RadioLine line_one_left(std::size_t index);
// Any index past the last variant gives the last text.
RadioLine line_lock_on(std::size_t index, std::uint8_t hour);
RadioLine line_last_wave(bool last, std::size_t index, std::uint8_t hour);
// The way to the running contract's objective (`kind` its index); `alternative` names the
// spotter of contract 4. The start's line is the same, said once as the run begins.
RadioLine line_objective(std::uint8_t kind, float distance_m, std::uint8_t hour, bool alternative);
RadioLine line_objective_start(std::uint8_t kind, float distance_m, std::uint8_t hour);
// The kick hint names the pad's button while the pad's prompts show, else the touch button or
// the keyboard key.
RadioLine line_kick(bool pad_prompts, bool touch);

// Every English text the builders above can give, each side word filled in, for the voice
// pack's checks; the pad's kick hint, which names a button glyph, is left out.
std::vector<std::string> spoken_line_texts();

}  // namespace kor::comms
