// The camera style at start: KOR_DRONE, else the stored word, else cinema.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings/dev.h"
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

// A developer's older drone.ron decides when nothing newer does: agile and first person move
// over to camera.ron; anything else, or no developer mode, gives cinema and writes nothing.
TEST(CameraStyleChoice, ADevelopersOlderFileMovesOverToCameraRon) {
  const auto base = app::test::fresh_data_base();
  const auto dir = base / "Velmora";
  std::filesystem::create_directories(dir);
  const app::test::ScopedEnv no_switch("KOR_DRONE", std::nullopt);
  struct Case {
    bool developer;
    const char* old;
    CameraStyle want;
    std::optional<std::string> written;
  };
  for (const Case& c : {Case{true, "agile", CameraStyle::Agile, "agile"},
                        Case{true, "first-person", CameraStyle::FirstPerson, "first-person"},
                        Case{true, "action", CameraStyle::Cinema, std::nullopt},
                        Case{false, "agile", CameraStyle::Cinema, std::nullopt}}) {
    std::filesystem::remove(dir / "camera.ron");
    { std::ofstream(dir / "drone.ron") << c.old; }
    dev::set_developer(c.developer);
    load_style();
    EXPECT_EQ(style(), static_cast<std::uint8_t>(c.want)) << c.old << " " << c.developer;
    EXPECT_EQ(app::test::slurp(dir / "camera.ron"), c.written.value_or("")) << c.old << " " << c.developer;
  }
  dev::set_developer(false);
  EXPECT_EQ(choose_style(std::nullopt, "cinema", "agile"), CameraStyle::Cinema) << "camera.ron comes first";
}

}  // namespace
}  // namespace kor::camera
