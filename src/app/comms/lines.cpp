/*
 * Holds the wording of the co-pilot's radio lines and builds each as a RadioLine: the text in the
 * current language and its English copy. The line_ functions choose a template from the tables or
 * hold it themselves, and most pass it to pick, for plain text, or side_line, for text with a
 * clock direction. The feed searches the language packs with the first text and the built-in pack
 * with the English one. spoken_line_texts runs the same builders over their variants and hours to
 * list the English texts to be spoken, so a new line needs an entry there as well as a builder.
 */
#include "app/comms/lines.h"

#include <array>
#include <iterator>
#include <string>

#include "app/lang/lang.h"
#include "app/lang/prompts.h"
#include "base/error.h"

namespace kor::comms {
namespace {

// These strings are both what lang::t is asked to translate and, through the English copy, what
// the built-in voice pack is searched with. Rewording one therefore touches its translations and
// its clips, not just the subtitle.
constexpr std::string_view k_triple[] = {"Three. Show-off.", "Three at once. Tidy.", "Hat trick."};
constexpr std::string_view k_double[] = {"Nice.", "Two at once.", "Two for one.", "Neat."};
constexpr std::string_view k_heavy_down[] = {"The heavy's down. Nicely done.", "Got the big one.", "That's the heavy. Well played."};
constexpr std::string_view k_kick_kill[] = {"Kicked to scrap.", "Nice footwork.", "Who needs guns?"};
constexpr std::string_view k_building_kill[] = {"Flattened.", "Dropped a building on it. Efficient."};
constexpr std::string_view k_lava_kill[] = {"The lava did the rest.", "Cooked. Not by us, exactly."};
constexpr std::string_view k_fall_kill[] = {"Long way down.", "Gravity's on our side."};
constexpr std::string_view k_long_shot[] = {"Long shot. Lovely.", "From way out there. Nice.", "Sniper work. I approve."};
constexpr std::string_view k_streak[] = {"Five in a row. Keep it going.", "They can't keep up with you.", "That's a streak."};
constexpr std::string_view k_block_down[] = {"Whole block's coming down.", "That's one less building."};
constexpr std::string_view k_turbine_down[] = {"There goes a turbine.", "Turbine down. Mind the blades."};
constexpr std::string_view k_lightning_kill[] = {"The storm's on our side.", "Lightning got that one. Not us, for once."};
constexpr std::string_view k_bridge_down[] = {"Bridge down. They went with it.", "Took the bridge and them with it."};
constexpr std::string_view k_next_wave[] = {"Here they come.", "Next lot's in.", "Back to work."};
constexpr std::string_view k_comeback[] = {"What a comeback.", "I'd written that one off. Well done."};
constexpr std::string_view k_close_call[] = {"That was close.", "Too close.", "Still standing. Good."};
// "Just one more." also stands in k_one_left, so spoken_line_texts returns that text twice; it
// does not remove duplicates.
constexpr std::string_view k_one_more[] = {"Clear. One more to go.", "Just one more."};
constexpr std::string_view k_wave_done[] = {"That's all of them.", "Wave's done.", "Clear. More on the way."};
constexpr std::string_view k_cooling[] = {"Cooling. Hang on.", "Give her a second.", "Too hot. Easy."};
constexpr std::string_view k_storm_passing[] = {"Storm's passing. We can see again.", "Clearing up. They can see us too."};
constexpr std::string_view k_lake_kill[] = {"The lake took one.", "Through the ice. One less."};
// The map tables hold exactly two texts each, because line_map_intro asks only for index 0 or 1. A
// third text would never be picked, and a table with one would make pick panic.
constexpr std::string_view k_map0[] = {"Nice day for it. Let's work.", "Green hills, bad company. Stay sharp."};
constexpr std::string_view k_map1[] = {"Sand in every joint. Lovely.", "Desert. Watch the horizon for storms."};
constexpr std::string_view k_map2[] = {"Downtown. Push hard enough and buildings fall.", "City streets. Mind the corners."};
constexpr std::string_view k_map3[] = {"Night shift at the docks. Stay dark.", "The port at night. Our heat gives us away."};
constexpr std::string_view k_map4[] = {"Frozen lake. Don't trust the ice.", "Cold out. Keep moving on the ice."};
constexpr std::string_view k_map5[] = {"Thunderstorm. Don't stand still too long.", "A wind farm in a storm. What could go wrong?"};
constexpr std::string_view k_map6[] = {"Volcano. Watch your feet.", "Warm out today. Mind the vents."};
constexpr std::string_view k_map7[] = {"Mind the edges. It's a long drop.", "The canyon. Bridges won't hold forever."};
// The table numbers run one behind the part numbers: part 1 reads k_part0, part 2 reads k_part1
// and the remaining values read k_part2. Each needs two texts, as the map tables do.
constexpr std::string_view k_part0[] = {"Cannon's gone.", "Lost the cannon. Rockets it is."};
constexpr std::string_view k_part1[] = {"Rocket pod's gone.", "No more rockets. Cannon only."};
constexpr std::string_view k_part2[] = {"Lost a leg. Slower now.", "Leg's gone. We limp on."};
// Must stay as long as k_lost: spoken_line_texts uses this table's size for both. A shorter k_lost
// would make it panic, and a longer one would leave its last texts off the list.
constexpr std::string_view k_won[] = {"Job done. Taking us home.", "That's the lot. Nice flying.", "All clear. Good work, pilot."};
constexpr std::string_view k_lost[] = {"She's done. We'll go again.", "Lost her. Shake it off.", "Pulling you out. Next time."};
constexpr std::string_view k_hull_25[] = {"Hull's critical. Find cover.", "We can't take much more.", "A quarter of the hull left. Careful."};
constexpr std::string_view k_hull_50[] = {"Hull's at half. Holding.", "Half the hull left. We're fine.", "Hull's holding. Just."};
constexpr std::string_view k_untouched[] = {"Not a scratch so far.", "Clean work. Not a scratch on us.", "Untouched. Keep it that way."};
constexpr std::string_view k_dodge[] = {"Close one.", "Missed us. Barely.", "Nice dodge."};
constexpr std::string_view k_rockets_ready[] = {"Rockets ready.", "Pod's reloaded.", "Rockets are back up."};
constexpr std::string_view k_fuel_empty[] = {"Tank's dry. Coming down.", "Out of fuel. Brace.", "Jet's empty. Down we go."};
constexpr std::string_view k_one_left[] = {"One left.", "Just one more.", "Last one standing."};
// Templates with {side} have to go through side_line; pick does not fill placeholders and would
// show the braces. The size of this table is repeated as the number 2 in line_lock_on, so a new
// variant needs that changed too.
constexpr std::string_view k_lock_on[] = {"Lock on you, {side}.", "Someone's locking on, {side}."};
// Shares its length of 3 with k_contacts. line_last_wave clamps with that number for both, and
// spoken_line_texts loops over both with this table's size.
constexpr std::string_view k_last_wave[] = {"Last wave, {side}.", "Last wave. Contacts, {side}.", "This is the last of them. Contacts, {side}."};
constexpr std::string_view k_contacts[] = {"Contacts, {side}.", "Company, {side}.", "Movement, {side}."};

// The text in the current language, then the same variant again in English.
RadioLine pick(std::span<const std::string_view> texts, std::size_t index) {
  // An index past the table stops the program here instead of reading beyond the span. Callers
  // must draw their variant from the table's real length; for k_double that is 0 to 3.
  if (index >= texts.size()) panic("comms: a line variant out of range");
  // Kept as a lambda so that the lookup can run twice, once in the current language and once
  // within in_english. A string built beforehand would put the translated text into the English
  // copy.
  const auto text = [&] { return std::string(lang::t(texts[index])); };
  return RadioLine{text(), lang::in_english(text)};
}

// A line with the {side} of a clock hour.
RadioLine side_line(std::string_view tmpl, std::uint8_t hour) {
  // The clock side is filled in within the lambda too, so both the template and the direction are
  // worked out again for the English copy. Filling it outside would mix two languages in one line.
  const auto text = [&] { return lang::fill(lang::t(tmpl), {{"side", lang::ClockSide{hour}}}); };
  return RadioLine{text(), lang::in_english(text)};
}

// Holds an index to the last entry: at_most(5, 3) gives 2. n must be at least 1, since n - 1 would
// wrap at 0; the callers here pass 2 or 3.
std::size_t at_most(std::size_t index, std::size_t n) { return index < n ? index : n - 1; }

}  // namespace

// The variant builders from here to line_lake_kill pass the index on unchecked, so one that is too
// large ends in pick's panic. The tables are private to this file, so outside code cannot read
// their lengths from here.
RadioLine line_triple(std::size_t index) { return pick(k_triple, index); }
RadioLine line_double(std::size_t index) { return pick(k_double, index); }
RadioLine line_heavy_down(std::size_t index) { return pick(k_heavy_down, index); }
RadioLine line_kick_kill(std::size_t index) { return pick(k_kick_kill, index); }
RadioLine line_building_kill(std::size_t index) { return pick(k_building_kill, index); }
RadioLine line_lava_kill(std::size_t index) { return pick(k_lava_kill, index); }
RadioLine line_fall_kill(std::size_t index) { return pick(k_fall_kill, index); }
RadioLine line_long_shot(std::size_t index) { return pick(k_long_shot, index); }
RadioLine line_streak(std::size_t index) { return pick(k_streak, index); }
RadioLine line_block_down(std::size_t index) { return pick(k_block_down, index); }
RadioLine line_turbine_down(std::size_t index) { return pick(k_turbine_down, index); }
RadioLine line_lightning_kill(std::size_t index) { return pick(k_lightning_kill, index); }
RadioLine line_bridge_down(std::size_t index) { return pick(k_bridge_down, index); }
RadioLine line_next_wave(std::size_t index) { return pick(k_next_wave, index); }
RadioLine line_comeback(std::size_t index) { return pick(k_comeback, index); }
RadioLine line_close_call(std::size_t index) { return pick(k_close_call, index); }
RadioLine line_one_more(std::size_t index) { return pick(k_one_more, index); }
RadioLine line_wave_done(std::size_t index) { return pick(k_wave_done, index); }
RadioLine line_cooling(std::size_t index) { return pick(k_cooling, index); }
RadioLine line_storm_passing(std::size_t index) { return pick(k_storm_passing, index); }
RadioLine line_lake_kill(std::size_t index) { return pick(k_lake_kill, index); }
// The one-entry array is a temporary that lives until the end of the full expression. That is long
// enough, as pick copies the text into strings and keeps no view of the array. The same form
// serves the other lines without variants.
RadioLine line_wave_clear_patched() { return pick(std::array{std::string_view("Wave clear. I've patched the hull.")}, 0); }
RadioLine line_overheated() { return pick(std::array{std::string_view("Overheated. Weapons and thrusters are off till it cools.")}, 0); }
RadioLine line_watch_heat() { return pick(std::array{std::string_view("Watch the heat. Short bursts.")}, 0); }
RadioLine line_shelled() { return pick(std::array{std::string_view("Shelled. When a circle marks you, dash out of it.")}, 0); }
RadioLine line_knocked_down() { return pick(std::array{std::string_view("Knocked down. The guns are back once you're up.")}, 0); }
// This and the next two are fixed wordings for a lost part, apart from the paired variants that
// line_part_lost chooses from.
RadioLine line_cannon_gone() { return pick(std::array{std::string_view("The cannon's gone. Rockets still work.")}, 0); }
RadioLine line_pod_gone() { return pick(std::array{std::string_view("The rocket pod's gone. The cannon still works.")}, 0); }
RadioLine line_leg_gone() { return pick(std::array{std::string_view("A leg's gone. We'll be slower.")}, 0); }
RadioLine line_blizzard() { return pick(std::array{std::string_view("Blizzard coming. In it, they follow your tracks.")}, 0); }
RadioLine line_sandstorm() { return pick(std::array{std::string_view("Sandstorm coming. Lock range will drop, theirs too.")}, 0); }
RadioLine line_cache_clear() { return pick(std::array{std::string_view("Its cache is clear. Walk over it.")}, 0); }
RadioLine line_patched() { return pick(std::array{std::string_view("Hull patched, heat vented.")}, 0); }
RadioLine line_ice_cracking() { return pick(std::array{std::string_view("The ice is cracking under you. Keep moving.")}, 0); }
RadioLine line_ice_going() { return pick(std::array{std::string_view("The ice is going. Dash.")}, 0); }
RadioLine line_under_ice() { return pick(std::array{std::string_view("We're under the ice. Get out, it's eating the hull.")}, 0); }
RadioLine line_lightning_building() { return pick(std::array{std::string_view("Lightning's building on you. Move.")}, 0); }
RadioLine line_lightning_hit() { return pick(std::array{std::string_view("Lightning hit us. Systems back in a moment.")}, 0); }
RadioLine line_turbine_falling() { return pick(std::array{std::string_view("Turbine coming down on you. Move.")}, 0); }
RadioLine line_vent() { return pick(std::array{std::string_view("That vent's about to blow. Get clear.")}, 0); }
RadioLine line_hot_ground() { return pick(std::array{std::string_view("Hot ground. It's heating the mech.")}, 0); }
RadioLine line_ash() { return pick(std::array{std::string_view("Ash. It breaks locks, theirs too.")}, 0); }

RadioLine line_map_intro(std::uint8_t map, std::size_t index) {
  static constexpr std::span<const std::string_view> kMaps[] = {k_map0, k_map1, k_map2, k_map3, k_map4, k_map5, k_map6, k_map7};
  // Takes any input without a panic: a map from 8 up falls back to map 0, and any index other than
  // 0 means the second text. Map 9 with index 5 gives "Green hills, bad company. Stay sharp."
  return pick(kMaps[map < 8 ? map : 0], index == 0 ? 0 : 1);
}

RadioLine line_part_lost(std::uint8_t part, std::size_t index) {
  // Parts count from 1 here. Whatever is not 1 or 2 is spoken of as a leg, 0 included, so a new
  // kind of part needs its own branch. The spans are spelled out because the branches of the
  // conditional need one common type.
  const std::span<const std::string_view> texts = part == 1 ? std::span<const std::string_view>(k_part0) : part == 2 ? std::span<const std::string_view>(k_part1) : std::span<const std::string_view>(k_part2);
  return pick(texts, index == 0 ? 0 : 1);
}

// Unlike line_part_lost, this does not fold the index: 3 or more panics for either outcome.
RadioLine line_job_done(bool won, std::size_t index) { return pick(won ? std::span<const std::string_view>(k_won) : std::span<const std::string_view>(k_lost), index); }

// The hour is a clock position, and spoken_line_texts lists these lines for 1 to 12 only. Another
// value would give a text outside that list.
RadioLine line_drone_overhead(std::uint8_t hour) { return side_line("Drone overhead, {side}. It's calling in their fire.", hour); }
RadioLine line_shells_incoming(std::uint8_t hour) { return side_line("Shells incoming. Their artillery's far off, {side}.", hour); }
RadioLine line_last_one_side(std::uint8_t hour) { return side_line("Last one, {side}.", hour); }
RadioLine line_movement(std::uint8_t hour) { return side_line("Movement, {side}.", hour); }
RadioLine line_lava_pass(std::uint8_t hour) { return side_line("Lava's closing a pass, {side}.", hour); }
RadioLine line_buried_wreck(std::uint8_t hour) { return side_line("A buried wreck, {side}. Shoot the sand off it.", hour); }
RadioLine line_brawlers(std::uint8_t hour) { return side_line("Brawlers, {side}. When one crouches, dash aside.", hour); }
RadioLine line_artillery(std::uint8_t hour) { return side_line("Artillery, {side}. They shell from afar.", hour); }
// The same warning as line_heavy, but here the co-pilot says she will aim for the legs, where
// line_heavy tells the player what to hit. The caller has to choose by who does the aiming.
RadioLine line_heavy_auto(std::uint8_t hour) { return side_line("A heavy, {side}. Its front is shielded, I'll aim for the legs.", hour); }
RadioLine line_heavy(std::uint8_t hour) { return side_line("A heavy, {side}. Its front is shielded: hit the legs or the back.", hour); }
RadioLine line_spotter(std::uint8_t hour) { return side_line("A spotter drone, {side}. It guides their fire: take it out first.", hour); }
RadioLine line_tethers(std::uint8_t hour) { return side_line("Tethers, {side}. Their wires hold your legs; a dash snaps them.", hour); }
RadioLine line_hull_low_patch() { return pick(std::array{std::string_view("Hull's low. I'll patch it when this wave's done.")}, 0); }
RadioLine line_running_hot() { return pick(std::array{std::string_view("Running hot. Ease off or we shut down.")}, 0); }
RadioLine line_wires_on_legs() { return pick(std::array{std::string_view("Wires on your legs. Dash to snap them.")}, 0); }
RadioLine line_dash_snaps() { return pick(std::array{std::string_view("A dash snaps the wires.")}, 0); }
RadioLine line_seen() { return pick(std::array{std::string_view("They've seen you. Break their line of sight.")}, 0); }
RadioLine line_hidden() { return pick(std::array{std::string_view("Nobody sees you now. Stay in cover.")}, 0); }
RadioLine line_respawn_count() { return pick(std::array{std::string_view("Boom. Count to six and they're back.")}, 0); }
// From here to line_one_left an index too large panics again, while line_lock_on and
// line_last_wave clamp theirs.
RadioLine line_hull_25(std::size_t index) { return pick(k_hull_25, index); }
RadioLine line_hull_50(std::size_t index) { return pick(k_hull_50, index); }
RadioLine line_untouched(std::size_t index) { return pick(k_untouched, index); }
RadioLine line_dodge(std::size_t index) { return pick(k_dodge, index); }
RadioLine line_rockets_ready(std::size_t index) { return pick(k_rockets_ready, index); }
RadioLine line_fuel_empty(std::size_t index) { return pick(k_fuel_empty, index); }
RadioLine line_one_left(std::size_t index) { return pick(k_one_left, index); }
// Clamped before the table is read, because side_line receives a single template and has no range
// check of its own. Index 7 gives the second text.
RadioLine line_lock_on(std::size_t index, std::uint8_t hour) { return side_line(k_lock_on[at_most(index, 2)], hour); }

RadioLine line_last_wave(bool last, std::size_t index, std::uint8_t hour) {
  // The flag picks the table and the index the wording. With last false, index 1 and hour 3, the
  // template is "Company, {side}." and side_line puts the direction in.
  return side_line(last ? k_last_wave[at_most(index, 3)] : k_contacts[at_most(index, 3)], hour);
}

// The English copy comes from a function of its own rather than from running a lambda again within
// in_english. Both calls must get the same kind, distance, side and alternative, or the voice and
// the subtitle would tell different things.
RadioLine line_objective(std::uint8_t kind, float distance_m, std::uint8_t hour, bool alternative) {
  const lang::ClockSide side{hour};
  return RadioLine{lang::objective_line(kind, distance_m, side, alternative),
                   lang::objective_line_in_english(kind, distance_m, side, alternative)};
}

// The opening call for an objective is the plain wording, so its text equals line_objective's with
// alternative false.
RadioLine line_objective_start(std::uint8_t kind, float distance_m, std::uint8_t hour) {
  return line_objective(kind, distance_m, hour, false);
}

RadioLine line_kick(bool pad_prompts, bool touch) {
  const auto text = [&] {
    // The pad is asked first, so with both flags set the hint names the button and touch is
    // ignored. With neither set it falls through to the keyboard key.
    if (pad_prompts) return lang::fill(lang::t("Close enough to kick. Press {key}."), {{"key", lang::button_glyph(3)}});
    if (touch) return std::string(lang::t("Close enough to kick. Tap Kick."));
    // The key's name is looked up as well, under the context "keyboard", so the single letter is
    // kept apart from other uses of it.
    return lang::fill(lang::t("Close enough to kick. Press {key}."), {{"key", lang::tc("keyboard", "Q")}});
  };
  return RadioLine{text(), lang::in_english(text)};
}

// Builds every line through its real builder instead of copying the tables, so filled placeholders
// come out as they do in play. Only the English copies are kept, whatever language is active. The
// objective lines, which take a distance, are not part of the list.
std::vector<std::string> spoken_line_texts() {
  std::vector<std::string> out;
  const auto add = [&](const RadioLine& l) { out.push_back(l.english); };
  const auto variants = [&](auto builder, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) add(builder(i));
  };
  // The count is taken from the table itself, so a variant added there is listed without a change
  // here and the index stays within pick's range. A new table needs its own entry.
  variants(line_triple, std::size(k_triple));
  variants(line_double, std::size(k_double));
  variants(line_heavy_down, std::size(k_heavy_down));
  variants(line_kick_kill, std::size(k_kick_kill));
  variants(line_building_kill, std::size(k_building_kill));
  variants(line_lava_kill, std::size(k_lava_kill));
  variants(line_fall_kill, std::size(k_fall_kill));
  variants(line_long_shot, std::size(k_long_shot));
  variants(line_streak, std::size(k_streak));
  variants(line_block_down, std::size(k_block_down));
  variants(line_turbine_down, std::size(k_turbine_down));
  variants(line_lightning_kill, std::size(k_lightning_kill));
  variants(line_bridge_down, std::size(k_bridge_down));
  variants(line_next_wave, std::size(k_next_wave));
  variants(line_comeback, std::size(k_comeback));
  variants(line_close_call, std::size(k_close_call));
  variants(line_one_more, std::size(k_one_more));
  variants(line_wave_done, std::size(k_wave_done));
  variants(line_cooling, std::size(k_cooling));
  variants(line_storm_passing, std::size(k_storm_passing));
  variants(line_lake_kill, std::size(k_lake_kill));
  variants(line_hull_25, std::size(k_hull_25));
  variants(line_hull_50, std::size(k_hull_50));
  variants(line_untouched, std::size(k_untouched));
  variants(line_dodge, std::size(k_dodge));
  variants(line_rockets_ready, std::size(k_rockets_ready));
  variants(line_fuel_empty, std::size(k_fuel_empty));
  variants(line_one_left, std::size(k_one_left));
  // The ranges follow the builder: maps 0 to 7 with two texts each make 16 lines. A ninth map
  // would need this limit, the one in line_map_intro and its table list changed together.
  for (std::uint8_t map = 0; map < 8; ++map) variants([&](std::size_t i) { return line_map_intro(map, i); }, 2);
  for (std::uint8_t part = 1; part <= 3; ++part) variants([&](std::size_t i) { return line_part_lost(part, i); }, 2);
  for (const bool won : {true, false}) variants([&](std::size_t i) { return line_job_done(won, i); }, std::size(k_won));
  // Lines without variants are gathered by hand as function pointers. A new one that is not added
  // here still shows as a subtitle but is absent from the list.
  for (RadioLine (*single)() :
       {line_wave_clear_patched, line_overheated, line_watch_heat, line_shelled, line_knocked_down, line_cannon_gone,
        line_pod_gone, line_leg_gone, line_blizzard, line_sandstorm, line_cache_clear, line_patched, line_ice_cracking,
        line_ice_going, line_under_ice, line_lightning_building, line_lightning_hit, line_turbine_falling, line_vent,
        line_hot_ground, line_ash, line_hull_low_patch, line_running_hot, line_wires_on_legs, line_dash_snaps, line_seen,
        line_hidden, line_respawn_count}) {
    add(single());
  }
  // Each hour is a text of its own, since the side is already filled in. An hour adds 12 sided
  // lines, 2 lock-on lines and 6 wave lines, so the loop yields 20 x 12 = 240 texts.
  for (std::uint8_t hour = 1; hour <= 12; ++hour) {
    for (RadioLine (*sided)(std::uint8_t) :
         {line_drone_overhead, line_shells_incoming, line_last_one_side, line_movement, line_lava_pass, line_buried_wreck,
          line_brawlers, line_artillery, line_heavy_auto, line_heavy, line_spotter, line_tethers}) {
      add(sided(hour));
    }
    for (std::size_t i = 0; i < std::size(k_lock_on); ++i) add(line_lock_on(i, hour));
    for (const bool last : {true, false}) {
      for (std::size_t i = 0; i < std::size(k_last_wave); ++i) add(line_last_wave(last, i, hour));
    }
  }
  // The pad's kick hint shows a button glyph that no clip says: it stays a subtitle.
  for (const bool touch : {false, true}) add(line_kick(false, touch));
  return out;
}

}  // namespace kor::comms
