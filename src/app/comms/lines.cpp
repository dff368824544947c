#include "app/comms/lines.h"

#include <array>
#include <string>

#include "app/lang/lang.h"
#include "base/error.h"

namespace kor::comms {
namespace {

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
constexpr std::string_view k_one_more[] = {"Clear. One more to go.", "Just one more."};
constexpr std::string_view k_wave_done[] = {"That's all of them.", "Wave's done.", "Clear. More on the way."};
constexpr std::string_view k_cooling[] = {"Cooling. Hang on.", "Give her a second.", "Too hot. Easy."};
constexpr std::string_view k_storm_passing[] = {"Storm's passing. We can see again.", "Clearing up. They can see us too."};
constexpr std::string_view k_lake_kill[] = {"The lake took one.", "Through the ice. One less."};
constexpr std::string_view k_map0[] = {"Nice day for it. Let's work.", "Green hills, bad company. Stay sharp."};
constexpr std::string_view k_map1[] = {"Sand in every joint. Lovely.", "Desert. Watch the horizon for storms."};
constexpr std::string_view k_map2[] = {"Downtown. Push hard enough and buildings fall.", "City streets. Mind the corners."};
constexpr std::string_view k_map3[] = {"Night shift at the docks. Stay dark.", "The port at night. Our heat gives us away."};
constexpr std::string_view k_map4[] = {"Frozen lake. Don't trust the ice.", "Cold out. Keep moving on the ice."};
constexpr std::string_view k_map5[] = {"Thunderstorm. Don't stand still too long.", "A wind farm in a storm. What could go wrong?"};
constexpr std::string_view k_map6[] = {"Volcano. Watch your feet.", "Warm out today. Mind the vents."};
constexpr std::string_view k_map7[] = {"Mind the edges. It's a long drop.", "The canyon. Bridges won't hold forever."};
constexpr std::string_view k_part0[] = {"Cannon's gone.", "Lost the cannon. Rockets it is."};
constexpr std::string_view k_part1[] = {"Rocket pod's gone.", "No more rockets. Cannon only."};
constexpr std::string_view k_part2[] = {"Lost a leg. Slower now.", "Leg's gone. We limp on."};
constexpr std::string_view k_won[] = {"Job done. Taking us home.", "That's the lot. Nice flying.", "All clear. Good work, pilot."};
constexpr std::string_view k_lost[] = {"She's done. We'll go again.", "Lost her. Shake it off.", "Pulling you out. Next time."};
constexpr std::string_view k_all[] = {"Three. Show-off.", "Three at once. Tidy.", "Hat trick.", "Nice.", "Two at once.", "Two for one.", "Neat.", "The heavy's down. Nicely done.", "Got the big one.", "That's the heavy. Well played.", "Kicked to scrap.", "Nice footwork.", "Who needs guns?", "Flattened.", "Dropped a building on it. Efficient.", "The lava did the rest.", "Cooked. Not by us, exactly.", "Long way down.", "Gravity's on our side.", "Long shot. Lovely.", "From way out there. Nice.", "Sniper work. I approve.", "Five in a row. Keep it going.", "They can't keep up with you.", "That's a streak.", "Whole block's coming down.", "That's one less building.", "There goes a turbine.", "Turbine down. Mind the blades.", "The storm's on our side.", "Lightning got that one. Not us, for once.", "Bridge down. They went with it.", "Took the bridge and them with it.", "Here they come.", "Next lot's in.", "Back to work.", "What a comeback.", "I'd written that one off. Well done.", "That was close.", "Too close.", "Still standing. Good.", "Clear. One more to go.", "Just one more.", "That's all of them.", "Wave's done.", "Clear. More on the way.", "Cooling. Hang on.", "Give her a second.", "Too hot. Easy.", "Storm's passing. We can see again.", "Clearing up. They can see us too.", "The lake took one.", "Through the ice. One less.", "Wave clear. I've patched the hull.", "Overheated. Weapons and thrusters are off till it cools.", "Watch the heat. Short bursts.", "Shelled. When a circle marks you, dash out of it.", "Knocked down. The guns are back once you're up.", "The cannon's gone. Rockets still work.", "The rocket pod's gone. The cannon still works.", "A leg's gone. We'll be slower.", "Blizzard coming. In it, they follow your tracks.", "Sandstorm coming. Lock range will drop, theirs too.", "Its cache is clear. Walk over it.", "Hull patched, heat vented.", "The ice is cracking under you. Keep moving.", "The ice is going. Dash.", "We're under the ice. Get out, it's eating the hull.", "Lightning's building on you. Move.", "Lightning hit us. Systems back in a moment.", "Turbine coming down on you. Move.", "That vent's about to blow. Get clear.", "Hot ground. It's heating the mech.", "Ash. It breaks locks, theirs too.", "Nice day for it. Let's work.", "Green hills, bad company. Stay sharp.", "Sand in every joint. Lovely.", "Desert. Watch the horizon for storms.", "Downtown. Push hard enough and buildings fall.", "City streets. Mind the corners.", "Night shift at the docks. Stay dark.", "The port at night. Our heat gives us away.", "Frozen lake. Don't trust the ice.", "Cold out. Keep moving on the ice.", "Thunderstorm. Don't stand still too long.", "A wind farm in a storm. What could go wrong?", "Volcano. Watch your feet.", "Warm out today. Mind the vents.", "Mind the edges. It's a long drop.", "The canyon. Bridges won't hold forever.", "Cannon's gone.", "Lost the cannon. Rockets it is.", "Rocket pod's gone.", "No more rockets. Cannon only.", "Lost a leg. Slower now.", "Leg's gone. We limp on.", "Job done. Taking us home.", "That's the lot. Nice flying.", "All clear. Good work, pilot.", "She's done. We'll go again.", "Lost her. Shake it off.", "Pulling you out. Next time."};

// The text in the current language, then the same variant again in English.
RadioLine pick(std::span<const std::string_view> texts, std::size_t index) {
  if (index >= texts.size()) panic("comms: a line variant out of range");
  const auto text = [&] { return std::string(lang::t(texts[index])); };
  return RadioLine{text(), lang::in_english(text)};
}

}  // namespace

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
RadioLine line_wave_clear_patched() { return pick(std::array{std::string_view("Wave clear. I've patched the hull.")}, 0); }
RadioLine line_overheated() { return pick(std::array{std::string_view("Overheated. Weapons and thrusters are off till it cools.")}, 0); }
RadioLine line_watch_heat() { return pick(std::array{std::string_view("Watch the heat. Short bursts.")}, 0); }
RadioLine line_shelled() { return pick(std::array{std::string_view("Shelled. When a circle marks you, dash out of it.")}, 0); }
RadioLine line_knocked_down() { return pick(std::array{std::string_view("Knocked down. The guns are back once you're up.")}, 0); }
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
  return pick(kMaps[map < 8 ? map : 0], index == 0 ? 0 : 1);
}

RadioLine line_part_lost(std::uint8_t part, std::size_t index) {
  const std::span<const std::string_view> texts = part == 1 ? std::span<const std::string_view>(k_part0) : part == 2 ? std::span<const std::string_view>(k_part1) : std::span<const std::string_view>(k_part2);
  return pick(texts, index == 0 ? 0 : 1);
}

RadioLine line_job_done(bool won, std::size_t index) { return pick(won ? std::span<const std::string_view>(k_won) : std::span<const std::string_view>(k_lost), index); }

std::span<const std::string_view> event_line_texts() { return k_all; }

}  // namespace kor::comms
