/*
 * Follows tune.ron through its life: the first start without a file, older files brought up to
 * date, overrides from the environment, a file that cannot be read, and the rate-limited saving.
 * The tests work through the same data folder and captured log, so the fixture empties both before
 * each one. load reads the stored file, load_from takes a text directly, and Saver decides from
 * frame to frame whether a changed record is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/store.h"
#include "app/settings/tune.h"
#include "support.h"

namespace kor::tune {
namespace {

using testing::ScopedEnv;

class TuneFile : public ::testing::Test {
 protected:
  // Needed because the tests count log lines exactly, and a tune.ron left by an earlier test would
  // be loaded in place of the first-start values.
  void SetUp() override {
    testing::clear_data_folder();
    testing::log_lines().clear();
  }
  // Preset 3 is the look used when no file, or no readable one, gives another.
  static Look high() { return Look::for_quality(Look{}, 3); }
};

TEST_F(TuneFile, FirstStartGivesTheHighLookAndRevisionThree) {
  const Tune t = load();
  // A plain Tune{} is not what a first start gives: the look and the revision both differ from the
  // defaults.
  Tune expected;
  expected.look = high();
  expected.auto_rev = 3;
  EXPECT_EQ(t, expected);
  ASSERT_TRUE(save(t));
  const std::string text = testing::read_data_file("tune.ron").value();
  EXPECT_NE(text.find("\r\n    auto_rev: 3,\r\n)"), std::string::npos);
  EXPECT_TRUE(text.ends_with(")"));
  // Loaded again and saved again: the same bytes.
  ASSERT_TRUE(save(load()));
  // Equal bytes after a second load and save show that a current file passes the migrations
  // unchanged.
  EXPECT_EQ(testing::read_data_file("tune.ron").value(), text);
  EXPECT_TRUE(testing::log_lines().empty());
}

TEST_F(TuneFile, MigrationsOfOlderFiles) {
  const std::string preset4 = look_to_text(Look::for_quality(Look{}, 4)).value();
  Look p1_own_puffs = Look::for_quality(Look{}, 1);
  p1_own_puffs.puff_scale = 1.0f;
  p1_own_puffs.puff_cap = 0.0f;
  p1_own_puffs.puff_lens = false;
  // A grass_k of 77 fits no preset, so only the lite flag can decide how missing puff fields are
  // filled.
  Look odd_lite = Look{};
  odd_lite.grass_k = 77;
  odd_lite.lite = true;
  Look odd = odd_lite;
  odd.lite = false;
  Look p4_smoke1 = Look::for_quality(Look{}, 4);
  p4_smoke1.smoke_detail = 1;
  p4_smoke1.msaa = 1;
  Look custom_smoke1 = Look{};
  custom_smoke1.grass_k = 99;

  // Writes a file text with the look's fields, less the ones named in `drop`.
  auto file_with = [](const Look& look, std::vector<std::string> drop) {
    std::string fields = look_to_text(look).value();
    fields = fields.substr(1, fields.size() - 2);
    std::string kept;
    std::size_t at = 0;
    while (at < fields.size()) {
      std::size_t end = at;
      int depth = 0;
      // Splits only at commas outside parentheses, so a tuple such as sun_color:(1.0,0.76,0.52)
      // stays one field.
      while (end < fields.size() && (fields[end] != ',' || depth > 0)) {
        depth += fields[end] == '(' ? 1 : fields[end] == ')' ? -1 : 0;
        ++end;
      }
      const std::string f = fields.substr(at, end - at);
      bool dropped = false;
      // The colon makes the whole name match: dropping shadow_taps would leave shadow_taps_far in
      // place.
      for (const std::string& d : drop) dropped |= f.starts_with(d + ":");
      if (!dropped) kept += (kept.empty() ? "" : ",") + f;
      at = end + 1;
    }
    return "(look:(" + kept + "),auto_rev:3)";
  };

  struct Case {
    const char* name;
    std::string file;
    Look expected;
  };
  Look p1 = Look::for_quality(Look{}, 1);
  // The file lacks only puff_scale, yet all three puff fields are expected to change, including
  // the cap and lens it does contain.
  Look odd_lite_puffed = odd_lite;
  odd_lite_puffed.puff_scale = 0.5f;
  odd_lite_puffed.puff_cap = 0.35f;
  odd_lite_puffed.puff_lens = true;
  Look p4_msaa1 = Look::for_quality(Look{}, 4);
  p4_msaa1.msaa = 1;
  // A look that matches a preset gets that preset's values back: preset 4 with smoke 1 regains its
  // smoke but keeps its own msaa of 1. A look that matches none keeps smoke 1, and without lite it
  // keeps its puffs too.
  const std::vector<Case> cases = {
      {"only fps", "(fps: 60)", high()},
      {"puffs of preset 1", file_with(p1_own_puffs, {"puff_scale", "puff_cap", "puff_lens"}), p1},
      {"lite look of no preset", file_with(odd_lite, {"puff_scale"}), odd_lite_puffed},
      {"look of no preset keeps its puffs", file_with(odd, {"puff_scale"}), odd},
      {"names only in a comment",
       "(look: (" + preset4.substr(1, preset4.size() - 2) +
           "), auto_rev: 3) // puff_scale lod_distance",
       Look::for_quality(Look{}, 4)},
      {"preset 4 with smoke 1", file_with(p4_smoke1, {}), p4_msaa1},
      {"no preset with smoke 1", file_with(custom_smoke1, {}), custom_smoke1},
  };
  for (const Case& c : cases) {
    const Tune t = load_from(c.file);
    EXPECT_TRUE(Look::eq(t.look, c.expected)) << c.name << "\n" << look_debug(t.look) << "\n"
                                              << look_debug(c.expected);
  }

  // Without "lod_distance" in the text, the level-of-detail fields come from the high preset.
  Look far = Look::for_quality(Look{}, 0);
  const Tune t = load_from(file_with(far, {"lod_distance"}));
  EXPECT_EQ(t.look.lod_distance, high().lod_distance);
  EXPECT_EQ(t.look.shadow_size, high().shadow_size);
  EXPECT_EQ(t.look.smoke_detail, high().smoke_detail);
  // Fields outside the level of detail still come from the file, here from preset 0.
  EXPECT_EQ(t.look.grass_k, far.grass_k);
}

TEST_F(TuneFile, AutomaticQualityRevision) {
  EXPECT_EQ(load_from("(auto_rev: 3, auto_cap: Some(2))").auto_cap, 2u);
  // A cap stored under an older revision is discarded and the revision raised to 3, whereas the
  // same cap under revision 3 is kept.
  const Tune old = load_from("(auto_rev: 2, auto_cap: Some(2))");
  EXPECT_EQ(old.auto_cap, std::nullopt);
  EXPECT_EQ(old.auto_rev, 3u);
}

TEST_F(TuneFile, EnvironmentLooks) {
  {
    // The value lists fields without the outer parentheses of a record.
    ScopedEnv look("KOR_LOOK", "msaa: 1, lite: true");
    const Tune t = load();
    EXPECT_EQ(t.look.msaa, 1u);
    EXPECT_TRUE(t.look.lite);
    ASSERT_EQ(testing::log_lines().size(), 1u);
    EXPECT_EQ(testing::log_lines()[0], "INFO kor_app::tune: look: " + look_debug(t.look));
  }
  testing::log_lines().clear();
  {
    // A variable that is set but empty still counts as an override: it is refused with a warning
    // and the high look remains.
    ScopedEnv look("KOR_LOOK", "");
    EXPECT_TRUE(Look::eq(load().look, high()));
    ASSERT_EQ(testing::log_lines().size(), 2u);  // the override's warning, then the look
    EXPECT_EQ(testing::log_lines()[0], "WARN kor_app::tune: KOR_LOOK: look override : not a struct; the look stays as it was");
  }
  // Anything but "0" switches the smoke on; a value that is neither flag is warned about, once a
  // process.
  struct Case {
    std::optional<std::string> value;
    bool on;
    bool warned;
  };
  // The order matters: "00" uses up the single warning, so "false" after it switches the smoke on
  // silently. An empty value is on without a warning, and an unset one leaves it off.
  for (const Case& c : std::vector<Case>{{"0", false, false}, {"1", true, false}, {"", true, false},
                                         {"00", true, true}, {"false", true, false}, {std::nullopt, false, false}}) {
    testing::log_lines().clear();
    ScopedEnv smoke("KOR_GPU_SMOKE", c.value);
    EXPECT_EQ(load().look.gpu_smoke, c.on) << c.value.value_or("unset");
    std::vector<std::string> said;
    if (c.warned) said.push_back("WARN kor_app::tune: KOR_GPU_SMOKE: \"" + *c.value + "\" is not 1 or 0; gpu smoke on");
    if (c.on) said.push_back("INFO kor_app::tune: gpu smoke on");
    EXPECT_EQ(testing::log_lines(), said) << c.value.value_or("unset");
  }
}

TEST_F(TuneFile, BadFileIsKeptAsideNotOverwritten) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"unknown map", "(map: Storm)"},
      {"truncated", "(\r\n    look: (\r\n        msaa: 4,"},
      {"not UTF-8", "(start_gpu: \"\xFF\")"},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    testing::log_lines().clear();
    testing::write_data_file("tune.ron", c.bytes);
    Tune t = load();
    Tune first_start;
    first_start.look = high();
    first_start.auto_rev = 3;
    EXPECT_EQ(t, first_start) << c.name;
    // The copy holds the original bytes, so saving the replacement record below loses nothing of
    // the user's file.
    EXPECT_EQ(testing::read_data_file("tune.ron.bad"), c.bytes) << c.name;
    EXPECT_EQ(testing::log_lines().size(), 1u) << c.name;
    // Puts a readable tune.ron in place, so the next load has nothing to set aside or log.
    ASSERT_TRUE(save(t));
    (void)load();
    EXPECT_EQ(testing::read_data_file("tune.ron.bad"), c.bytes) << c.name;
    EXPECT_EQ(testing::log_lines().size(), 1u) << c.name;  // logged once
  }
}

TEST_F(TuneFile, SaverWritesChangesAtMostOnceASecond) {
  Saver saver(false);
  Tune t = load();
  // The first frame writes at once, which starts the one-second wait at 10.0.
  saver.frame(t, 10.0);
  const std::string first = testing::read_data_file("tune.ron").value();
  t.fps = 60;
  saver.frame(t, 10.5);  // changed, but within a second
  EXPECT_EQ(testing::read_data_file("tune.ron").value(), first);
  // 1.01 s after the last write, the change held back at 10.5 is still pending and goes out.
  saver.frame(t, 11.01);
  EXPECT_EQ(load().fps, 60u);
  // With the file gone, its return can only come from a new write. The frame at 20.0 makes none,
  // so the saver goes by the record and not by the disk; close then writes even an unchanged one.
  testing::clear_data_folder();
  saver.frame(t, 20.0);  // unchanged: nothing written
  EXPECT_FALSE(testing::read_data_file("tune.ron"));
  saver.close(t);
  EXPECT_TRUE(testing::read_data_file("tune.ron"));

  // A saver made with true writes nothing, neither on its first frame nor on close.
  Saver bench(true);
  testing::clear_data_folder();
  bench.frame(t, 0.0);
  bench.close(t);
  EXPECT_FALSE(testing::read_data_file("tune.ron"));
}

}  // namespace
}  // namespace kor::tune
