// The power source and battery as read from a Linux power-supply folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/shell/support.h"
#include "platform/power.h"

namespace kor::platform {
namespace {

using Supply = std::map<std::string, std::string>;  // file -> content

// Writes one subfolder per supply and one file per entry, each text ended by a newline, and
// returns the root for power_status_from to read.
std::string folder_of(const std::map<std::string, Supply>& supplies) {
  const std::filesystem::path root = app::test::fresh_data_base() / "power_supply";
  // Made before the loop so that a case with no supplies still gets a folder that exists: an empty
  // folder must read as a status, a missing one as none.
  std::filesystem::create_directories(root);
  for (const auto& [name, files] : supplies) {
    std::filesystem::create_directories(root / name);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // folder is read.
    for (const auto& [file, text] : files) std::ofstream(root / name / file) << text << "\n";
  }
  return root.string();
}

TEST(PowerSupply, MainsBatteriesAndPeripherals) {
  const Supply ac_on{{"type", "Mains"}, {"online", "1"}}, ac_off{{"type", "Mains"}, {"online", "0"}};
  const Supply draining{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "42"}, {"present", "1"}};
  // With no "present" file the battery still counts as there; only the case with "present" 0 takes
  // it out.
  const Supply charging{{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}};
  // Discharging at 5 percent, yet its "Device" scope must keep it from counting as the machine's
  // own battery.
  const Supply mouse{{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}};
  struct Case {
    const char* name;
    std::map<std::string, Supply> supplies;
    // Set in every case, as the loop dereferences it unchecked.
    std::optional<bool> on_battery;
    std::optional<Battery> battery;
  } cases[] = {
      {"desktop", {}, false, std::nullopt},
      {"desktop with a mouse", {{"hid-mouse", mouse}}, false, std::nullopt},
      {"laptop on battery", {{"AC", ac_off}, {"BAT0", draining}}, true, Battery{0.42f, false}},
      {"laptop plugged in", {{"AC", ac_on}, {"BAT0", charging}}, false, Battery{0.8f, true}},
      {"no adapter listed", {{"BAT0", draining}}, true, Battery{0.42f, false}},
      {"battery taken out", {{"AC", ac_on}, {"BAT0", {{"type", "Battery"}, {"present", "0"}}}}, false, std::nullopt},
      {"no percentage", {{"AC", ac_off}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PowerStatus> s = power_status_from(folder_of(c.supplies));
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->ac_line == 0, *c.on_battery) << c.name;
    // Capacity 42 comes out as 0.42; without a capacity there is no battery value, though ac_line
    // still says 0.
    EXPECT_EQ(battery_of(s), c.battery) << c.name;
  }
  EXPECT_FALSE(power_status_from("/nonexistent/power_supply"));
  EXPECT_FALSE(battery_of(std::nullopt));
}

}  // namespace
}  // namespace kor::platform
