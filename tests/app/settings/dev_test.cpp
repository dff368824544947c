// The developer switches: start-up from the environment and the two files (on only for exactly
// "on"), the setters' files, and the version entry's unlock by quick presses.
#include <gtest/gtest.h>

#include "app/settings/dev.h"
#include "sim/mech/mech.h"
#include "support.h"

namespace kor {
namespace {

using testing::ScopedEnv;
using Clock = std::chrono::steady_clock;

TEST(DevSwitches, StartReadsTheEnvironmentThenTheFiles) {
  struct Case {
    std::optional<std::string> env, file;
    bool on;
  };
  // The words as an editor may leave them, with a line end or blanks, read as written.
  const Case developer[] = {{"1", "off", true},          {"0", "on", true},         {"", "on", true},
                            {std::nullopt, "on\n", true}, {std::nullopt, std::nullopt, false},
                            {std::nullopt, "on", true},   {std::nullopt, "off\r\n", false},
                            {std::nullopt, " on \r\n", true}, {std::nullopt, "o n", false}};
  for (const Case& c : developer) {
    testing::clear_data_folder();
    if (c.file) testing::write_data_file("developer.ron", *c.file);
    ScopedEnv env("KOR_DEV", c.env);
    dev::start();
    EXPECT_EQ(dev::developer(), c.on) << c.env.value_or("-") << " / " << c.file.value_or("-");
    // Start-up writes nothing; a file it reads and finds damaged is kept aside.
    const bool damaged = c.env != std::optional<std::string>("1") && c.file && *c.file == "o n";
    EXPECT_EQ(testing::read_data_file(damaged ? "developer.ron.bad" : "developer.ron"), c.file);
  }
  const Case textured[] = {{"", "off", true},   {"1", std::nullopt, true},         {"0", "on", true},
                           {"0", "On", false},   {std::nullopt, std::nullopt, false}, {std::nullopt, "on\r\n", true},
                           {"0", "off\n", false}};
  for (const Case& c : textured) {
    testing::clear_data_folder();
    if (c.file) testing::write_data_file("mech-model.ron", *c.file);
    ScopedEnv env("KOR_MECH_MODEL", c.env);
    dev::start();
    EXPECT_EQ(dev::textured_mech(), c.on) << c.env.value_or("-") << " / " << c.file.value_or("-");
    EXPECT_EQ(mech::textured_model(), c.on) << "the mech drawing reads the same switch";
  }
}

TEST(DevSwitches, SettersStoreAndTheVersionEntryUnlocks) {
  testing::clear_data_folder();
  ScopedEnv a("KOR_DEV", std::nullopt), b("KOR_MECH_MODEL", std::nullopt);
  dev::start();
  dev::set_mech_model(true);
  EXPECT_EQ(testing::read_data_file("mech-model.ron"), "on");
  EXPECT_TRUE(mech::textured_model());
  dev::set_mech_model(false);
  EXPECT_EQ(testing::read_data_file("mech-model.ron"), "off");

  // One press short, a pause as long as the interval, then one press: the count starts over.
  const Clock::time_point t0 = Clock::now();
  const auto gap = std::chrono::milliseconds(static_cast<int>(dev::kTapInterval * 1000) / 2);
  Clock::time_point t = t0;
  for (int i = 0; i < dev::kUnlockTaps - 1; ++i, t += gap) EXPECT_FALSE(dev::version_tap(t));
  t += std::chrono::milliseconds(static_cast<int>(dev::kTapInterval * 1000));
  EXPECT_FALSE(dev::version_tap(t));
  EXPECT_FALSE(dev::developer());
  for (int i = 1; i < dev::kUnlockTaps - 1; ++i) EXPECT_FALSE(dev::version_tap(t += gap));
  EXPECT_TRUE(dev::version_tap(t += gap));
  EXPECT_TRUE(dev::developer());
  EXPECT_EQ(testing::read_data_file("developer.ron"), "on");
  for (int i = 0; i < dev::kUnlockTaps; ++i) EXPECT_FALSE(dev::version_tap(t += gap)) << "already on";
  dev::set_developer(false);
  EXPECT_EQ(testing::read_data_file("developer.ron"), "off");
}

}  // namespace
}  // namespace kor
