/*
 * Checks how a named setting is found: the key is turned into an environment variable name, that
 * variable is asked first, and the program's arguments are searched for the key after a single
 * dash.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/setting.h"
#include "platform/env.h"
#include "support.h"

namespace kor::tune {
namespace {

using testing::ScopedEnv;

// A leading lower-case "kor" is dropped, each capital gets an underscore before it, and the result
// is upper-cased after "KOR_". So "korGPUTier" gives KOR_G_P_U_TIER, "KorBench" keeps its first
// word, and "benchFps" shares a name with "korBenchFps".
TEST(NamedSetting, EnvironmentNames) {
  struct Case {
    const char* key;
    const char* env;
  };
  const std::vector<Case> cases = {
      {"korBenchFps", "KOR_BENCH_FPS"},     {"korPipelineCache", "KOR_PIPELINE_CACHE"},
      {"korPerfRunSecs", "KOR_PERF_RUN_SECS"}, {"korGPUTier", "KOR_G_P_U_TIER"},
      {"korBench2", "KOR_BENCH2"},          {"KorBench", "KOR_KOR_BENCH"},
      {"kor", "KOR_"},                      {"benchFps", "KOR_BENCH_FPS"},
  };
  for (const Case& c : cases) EXPECT_EQ(setting_env_name(c.key), c.env) << c.key;
}

TEST(NamedSetting, EnvironmentFirstThenArguments) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* key;
    Args args;
    std::optional<std::string> value;
  };
  ScopedEnv fps("KOR_BENCH_FPS", std::nullopt);
  ScopedEnv bare("KOR_", std::nullopt);
  // The argument after the key is its value even if it starts with a dash, a key at the end gives
  // an empty value, and the first of two wins. Case and the single dash must match exactly.
  const std::vector<Case> cases = {
      {"korBenchFps", {"velmora", "-korBenchFps", "45"}, "45"},
      {"korBenchFps", {"velmora", "-korBenchFps"}, ""},
      {"korBenchFps", {"velmora", "-korBenchFps", "-korBench"}, "-korBench"},
      {"korBenchFps", {"velmora", "-KORBENCHFPS", "45", "--korBenchFps", "46"}, std::nullopt},
      {"korBenchFps", {"velmora", "-korBenchFps", "1", "-korBenchFps", "2"}, "1"},
      {"korBenchFps", {"-korBenchFps", "7"}, "7"},  // the program's own name counts too
      {"kor", {"velmora", "-kor", "x"}, "x"},
      {"korBenchFps", {"velmora"}, std::nullopt},
  };
  // The failure text takes the last argument, so every case needs at least one.
  for (const Case& c : cases) EXPECT_EQ(setting(c.key, c.args), c.value) << c.args.back();

  // A variable that is set but empty still beats the argument; one that is not UTF-8 counts as
  // unset.
  ScopedEnv empty("KOR_BENCH_FPS", "");
  EXPECT_EQ(setting("korBenchFps", Args{"velmora", "-korBenchFps", "45"}), "");
  ScopedEnv not_utf8("KOR_BENCH_FPS", "\xFF");
  EXPECT_EQ(setting("korBenchFps", Args{"velmora", "-korBenchFps", "45"}), "45");
  ScopedEnv prefix("KOR_", "p");
  EXPECT_EQ(setting("kor", Args{}), "p");
}

TEST(NamedSetting, ReadsThisProgramsCommandLine) {
  const std::vector<std::string> args = platform::command_line();
  ASSERT_FALSE(args.empty());
  // Tied to the test program's name: renaming the program means changing this line.
  EXPECT_TRUE(args.front().ends_with("kor_settings_tests")) << args.front();
  ScopedEnv unset("KOR_NO_SUCH_SETTING", std::nullopt);
  EXPECT_EQ(setting("korNoSuchSetting"), std::nullopt);
}

}  // namespace
}  // namespace kor::tune
