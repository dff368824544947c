// The camera style at start: KOR_DRONE, else the stored word, else cinema.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell/camera_style.h"
#include "app/shell/support.h"

namespace kor::camera {
namespace {

TEST(CameraStyleChoice, TheSwitchThenTheStoredWordThenCinema) {
  struct Case {
    std::optional<std::string_view> env, stored;
    CameraStyle want;
  };
  for (const Case& c : {Case{"helicopter", "first-person", CameraStyle::Agile},
                        Case{"ACTION", std::nullopt, CameraStyle::Action},
                        Case{"birds-eye", "first-person", CameraStyle::FirstPerson},
                        Case{std::nullopt, " agile\n", CameraStyle::Agile},
                        Case{std::nullopt, "action", CameraStyle::Cinema},  // a stored action is no choice
                        Case{std::nullopt, "first person", CameraStyle::Cinema},
                        Case{std::nullopt, std::nullopt, CameraStyle::Cinema}}) {
    EXPECT_EQ(choose_style(c.env, c.stored), c.want) << c.env.value_or("-") << " / " << c.stored.value_or("-");
  }
}

TEST(CameraStyleChoice, StartUpReadsTheStoredStyleBack) {
  const auto base = app::test::fresh_data_base();
  std::filesystem::create_directories(base / "Velmora");
  const app::test::ScopedEnv no_switch("KOR_DRONE", std::nullopt);
  set_style(static_cast<std::uint8_t>(CameraStyle::Agile));
  { std::ofstream(base / "Velmora" / "camera.ron") << "first-person"; }
  load_style();
  EXPECT_EQ(style(), static_cast<std::uint8_t>(CameraStyle::FirstPerson));
  std::filesystem::remove(base / "Velmora" / "camera.ron");
  load_style();
  EXPECT_EQ(style(), static_cast<std::uint8_t>(CameraStyle::Cinema));
}

}  // namespace
}  // namespace kor::camera
