// The suite's set-up (ctest runs it before the GPU tests): the pipelines that most starts build,
// the start's set and every map's ground, compiled once into the pipeline cache that each later
// test's data folder starts from, as a player's folder holds it after the first start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/settings/tune.h"
#include "app/shell/app.h"
#include "app/shell/pipecache.h"
#include "sim/common/map.h"
#include "support.h"

namespace kor::app {
namespace {

namespace fs = std::filesystem;

TEST(PipelineSeed, TheStartsPipelinesAreCompiledOnceForTheSuite) {
  const fs::path base = test::fresh_data_base(false);
  auto state = test::headless_device(320, 180);
  ASSERT_TRUE(state && state->renderer && state->cache && state->cache_file);
  tune::Tune settings = tune::load();
  settings.adopt_gpu(state->adapter_name, state->profile);
  for (std::size_t m = 0; m < kMapCount; ++m) {
    SCOPED_TRACE(kMapKeys[m]);
    EXPECT_TRUE(test::eventually(
        [&] {
          state->gpu.poll();
          return state->renderer->prepare_scene(static_cast<std::uint8_t>(m), settings.look);
        },
        test::kHang, std::chrono::milliseconds(5)));
  }
  ASSERT_TRUE(state->cache->take_changed());
  pipecache::save(*state->cache_file, state->cache->data());

  // Put in place whole: a folder of this process's own, then renamed over the last seed.
  const fs::path seed = test::pipeline_seed();
  const fs::path made = seed.string() + "." + std::to_string(getpid());
  std::error_code ec;
  fs::remove_all(made, ec);
  fs::copy(base / "Velmora" / "cache", made, fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();
  fs::remove_all(seed, ec);
  fs::rename(made, seed, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::is_empty(seed));
}

}  // namespace
}  // namespace kor::app
