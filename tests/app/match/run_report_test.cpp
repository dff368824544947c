// A finished run of the game, as the frame's report stage takes it: written as a report file,
// read back, rebuilt and re-played on a fresh world without a divergence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/match/game.h"
#include "app/shell/run_report.h"
#include "app/shell/support.h"
#include "app/telemetry/repro.h"
#include "report/pack.h"
#include "report/run.h"
#include "sim/core/replay.h"

namespace kor::game {
namespace {

namespace fs = std::filesystem;

report::Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return report::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RunReport, AnAutopilotRunReplaysFromItsReportFileWithoutDiverging) {
  const fs::path base = app::test::fresh_data_base();
  auto made = make_game(Map::Port);
  ASSERT_TRUE(made) << made.error().message;
  Game& g = **made;
  g.seed = 4242;
  start(g);
  g.autopilot = autopilot::start(g.world);
  // Twenty seconds of the fight unless the bots end it sooner, then a win. Slow frames of two
  // or three ticks each, as on a weak machine: the ticks after the end within its frame count.
  for (int i = 0; i < 520 && !g.summary; ++i) update(g, 0.05, 640, 360, {});
  if (!g.summary) g.pending_event = TickEvent{tick_event::kWin, {}};
  for (int i = 0; i < 200 && !g.last_run_record; ++i) update(g, 0.05, 640, 360, {});
  ASSERT_TRUE(g.last_run_record) << "the run ended and was handed over";
  const RunLog& live = *g.last_run_record;
  EXPECT_GT(live.steps, 900u);
  EXPECT_FALSE(live.name);

  const report::Report r = app::run_report(live, 1'700'000'000'123);
  EXPECT_EQ(r.kind, "run");
  EXPECT_EQ(r.step, live.steps);
  EXPECT_EQ(r.ms, static_cast<float>(static_cast<double>(live.steps) * 1000.0 / 60.0));
  telemetry::repro::spawn_encoder((base / "repro").string(), r, telemetry::repro::meta(r));
  telemetry::repro::wait_encoders();
  const report::Bytes file = read_bytes(base / "repro" / "1700000000123-run.bin");
  ASSERT_FALSE(file.empty());
  EXPECT_LE(file.size(), report::kReportCap);
  // Beside it, the description an upload would carry, as JSON text.
  const report::Bytes meta = read_bytes(base / "repro" / "1700000000123-run.json");
  const std::string meta_text(meta.begin(), meta.end());
  EXPECT_EQ(meta_text, telemetry::repro::meta_json(r));
  EXPECT_NE(meta_text.find("\"kind\":\"run\""), std::string::npos) << meta_text;
  EXPECT_NE(meta_text.find("\"t\":1700000000123"), std::string::npos) << meta_text;

  const Result<report::Report> back = report::read_report(file);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->origin->map, "port");
  const Result<RunLog> stored = report::repro(*back);
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(stored->setup, live.setup);
  EXPECT_EQ(stored->column_bytes(), live.column_bytes());
  Result<Playback> p = Playback::of(*stored);
  ASSERT_TRUE(p) << p.error().message;

  Result<World> w = World::create(Map::Port, false);
  ASSERT_TRUE(w) << w.error().message;
  RunLog::apply_setup(stored->setup, *w);
  while (const std::optional<TickInput> in = playback::next_input(*p, *w)) replay::apply_and_step(*in, *w);
  EXPECT_EQ(p->position, live.steps);
  EXPECT_EQ(p->diverged, 0u) << "first went another way at step " << p->diverged_at;
  EXPECT_GE(stored->checks.back().step + 60, live.steps) << "the checkpoints reach the end";
}

TEST(RunReport, ShortBrokenAndOverlongRunsAreNotKept) {
  const fs::path base = app::test::fresh_data_base();
  app::test::ScopedEnv save("KOR_REPRO_SAVE", (base / "repro").string());
  RunLog log = RunLog::create(RunSetup{});
  log.steps = telemetry::repro::kMinRunTicks - 1;
  EXPECT_FALSE(telemetry::repro::may_save_run(log));
  log.steps = telemetry::repro::kMinRunTicks;
  EXPECT_TRUE(telemetry::repro::may_save_run(log));
  log.name = "rebase";
  EXPECT_FALSE(telemetry::repro::may_save_run(log));

  // A run whose inputs cannot pack under the cap is not written at all.
  RunLog huge = RunLog::create(RunSetup{});
  huge.stored_columns.emplace(kColumnCount);
  std::uint32_t x = 1;
  for (int i = 0; i < 300'000; ++i) {
    x = x * 1664525u + 1013904223u;
    huge.stored_columns->front().push_back(static_cast<std::uint8_t>(x >> 24));
  }
  const report::Report overlong = app::run_report(huge, 5);
  telemetry::repro::spawn_encoder((base / "repro").string(), overlong, telemetry::repro::meta(overlong));
  telemetry::repro::wait_encoders();
  EXPECT_TRUE(fs::exists(base / "repro"));
  EXPECT_FALSE(fs::exists(base / "repro" / "5-run.bin"));
  EXPECT_FALSE(fs::exists(base / "repro" / "5-run.json"));
}

}  // namespace
}  // namespace kor::game
