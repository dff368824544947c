// The start's first frame, cold (no pipeline cache yet) and warm (the cache the cold start
// wrote): the title over the valley as the game showed it before the start was cut short, and
// the cache file the cold start left behind, read again by the warm one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/headless.h"
#include "platform/headless.h"
#include "sim/core/world.h"
#include "support.h"

namespace kor::app {
namespace {

namespace fs = std::filesystem;
using RegionMeans = std::array<std::array<int, 3>, 32>;

// The mean colour of an 8 x 4 grid of regions of the first frame at 640 x 360, taken from the
// game before its start ran the work that needs no device beside the device.
constexpr RegionMeans kFirstFrame = {{
    {54, 60, 35}, {44, 56, 35}, {64, 68, 44}, {85, 81, 56}, {83, 80, 60}, {73, 70, 48}, {67, 63, 40}, {65, 64, 39},
    {45, 47, 28}, {42, 51, 36}, {43, 65, 48}, {55, 60, 40}, {49, 54, 35}, {54, 53, 32}, {57, 55, 34}, {53, 52, 30},
    {41, 47, 29}, {49, 61, 43}, {45, 90, 73}, {53, 91, 73}, {50, 85, 67}, {51, 61, 47}, {57, 57, 38}, {48, 48, 29},
    {13, 19, 11}, {13, 17, 12}, {26, 49, 39}, {31, 98, 89}, {33, 99, 90}, {25, 54, 46}, {24, 26, 16}, {21, 22, 12},
}};

RegionMeans region_means(const test::Shot& shot) {
  RegionMeans out{};
  for (std::uint32_t ry = 0; ry < 4; ++ry)
    for (std::uint32_t rx = 0; rx < 8; ++rx) {
      std::array<double, 3> sum{};
      std::size_t n = 0;
      for (std::uint32_t y = ry * shot.height / 4; y < (ry + 1) * shot.height / 4; ++y)
        for (std::uint32_t x = rx * shot.width / 8; x < (rx + 1) * shot.width / 8; ++x, ++n)
          for (std::size_t c = 0; c < 3; ++c) sum[c] += shot.rgba[(std::size_t{y} * shot.width + x) * 4 + c];
      for (std::size_t c = 0; c < 3; ++c)
        out[ry * 8 + rx][c] = static_cast<int>(std::lround(sum[c] / static_cast<double>(std::max<std::size_t>(n, 1))));
    }
  return out;
}

// One start to its first frame, kept as a picture; the process ends after it.
std::optional<test::Shot> first_frame(const fs::path& png, std::string& log) {
  auto child = test::Child::start({{"KOR_SIZE", "640x360"},
                                   {"KOR_SCALE", "1"},
                                   {"KOR_LOG_STYLE", "never"},
                                   {"KOR_HEADLESS", std::nullopt},
                                   {"KOR_CAPTURE", png.string()},
                                   {"KOR_CAPTURE_AT", "0"}});
  if (!child) return std::nullopt;
  const std::optional<int> code = child->wait_exit();
  log = child->output();
  if (code != 0) return std::nullopt;
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) {
    std::error_code ignored;
    fs::copy_file(png, fs::path(dir) / png.filename(), fs::copy_options::overwrite_existing, ignored);
  }
  return test::read_png(png);
}

TEST(HeadlessStart, TheFirstFrameShowsTheTitleAsBeforeColdAndWarm) {
  const fs::path base = test::fresh_data_base(false);
  for (const char* run : {"first_frame_cold", "first_frame_warm"}) {
    SCOPED_TRACE(run);
    std::string log;
    const std::optional<test::Shot> shot = first_frame(base / (std::string(run) + ".png"), log);
    ASSERT_TRUE(shot) << log;
    ASSERT_EQ(shot->width, 640u);
    ASSERT_EQ(shot->height, 360u);
    EXPECT_NE(log.find("first frame "), std::string::npos) << log;
    // The cold start writes the pipeline cache; the warm one reads it back whole.
    if (std::string_view(run) == "first_frame_cold")
      EXPECT_NE(log.find("pipeline cache: 0 kB read"), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("pipeline cache: 0 kB read"), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;

    const RegionMeans means = region_means(*shot);
    for (std::size_t r = 0; r < means.size(); ++r)
      for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(means[r][c] - kFirstFrame[r][c]), 6)
            << "region " << r % 8 << "," << r / 8 << " channel " << c << ": " << means[r][c] << " for "
            << kFirstFrame[r][c];
  }
}

// The headless start builds the battlefield on a thread of its own while the device is made: the
// same World, and the same pristine copy, as its map builds anywhere else.
TEST(HeadlessStart, TheBattlefieldBuiltBesideTheDeviceIsItsMapsWorld) {
  test::fresh_data_base();
  platform::use_headless_gpu();
  App app(std::nullopt);
  app.headless_scale = 1.0;
  GpuResult made = start_beside(app, 64, 36);
  ASSERT_TRUE(made) << unsupported::error_text(made.error());
  ASSERT_TRUE(app.game);
  const Result<World> alone = World::create(Map::Valley, false);
  ASSERT_TRUE(alone);
  EXPECT_EQ(world::state_hash(app.game->world), world::state_hash(*alone));
  EXPECT_EQ(world::state_hash(app.game->start_copy), world::state_hash(*alone));
  EXPECT_TRUE(test::logged("battlefield made in "));
  app.device_recovered(std::move(*made));
  test::frame_once(app);
  EXPECT_TRUE(test::logged("first frame "));
}

}  // namespace
}  // namespace kor::app
