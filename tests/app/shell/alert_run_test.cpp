// A hitch alert of a session's second run, kept by KOR_REPRO_SAVE: the stall comes when that run
// has recorded its time, the alert names the run's own step, the report's frames and recording
// agree with it, and the report played again as a performance run reaches that step. A finished
// run kept by KOR_REPRO_SAVE carries the session's id as an upload would, and is the last run. An
// upload kept in its outbox waits through starts whose address sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/match/game.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/telemetry.h"
#include "report/messages.h"
#include "platform/files.h"
#include "report/pack.h"
#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

namespace fs = std::filesystem;

// The step of the first hitch alert logged, when there is one.
std::optional<std::uint64_t> hitch_step() {
  static const std::regex line(R"(perfmon: Hitch [0-9.]+ ms at step ([0-9]+) \()");
  for (const std::string& l : test::log_lines()) {
    std::smatch m;
    if (std::regex_search(l, m, line)) return std::stoull(m[1].str());
  }
  return std::nullopt;
}

// A kept report's file read back; an error when it is not one.
Result<report::Report> read_kept(const fs::path& path) {
  const std::string bytes = test::slurp(path);
  return report::read_report(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The kept report of that kind taken at `step`; a busy machine's slow frame elsewhere (on the
// title between the runs) may keep another one beside it.
std::optional<fs::path> kept_report(const fs::path& folder, const std::string& kind, std::uint64_t step) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.path().filename().string().ends_with("-" + kind + ".bin")) continue;
    const Result<report::Report> read = read_kept(e.path());
    if (read && read->step == step) return e.path();
  }
  return std::nullopt;
}

TEST(HeadlessAlerts, ASecondRunsHitchNamesItsOwnStepAndItsReportPlaysThere) {
  const fs::path base = test::fresh_data_base();
  const fs::path kept = base / "reports";
  constexpr std::uint64_t kStallStep = 5 * 60;  // KOR_HITCH's 5 s
  std::uint64_t alert_step = 0, first_run_steps = 0;
  {
    test::ScopedEnv step("KOR_DT", "0.1");  // six ticks a frame
    test::ScopedEnv hitch("KOR_HITCH", "5,300");
    test::ScopedEnv save("KOR_REPRO_SAVE", kept.string());
    test::ScopedEnv url("KOR_TELEMETRY_URL", "");
    env::reset_for_tests();
    App app(std::nullopt);
    ASSERT_TRUE(test::start_headless(app, 160, 90));
    test::light_look(app);  // the alert and the report are what is checked, not the picture
    game::Game& g = *app.game;
    const auto frame = [&] {
      app.pacer.deadline.reset();
      app.frame();
    };
    // A first run left after a second, then the title: ticks the second run does not record.
    game::start(g);
    for (int i = 0; i < 10; ++i) frame();
    first_run_steps = g.recording.tick;
    game::leave_to_title(g);
    for (int i = 0; i < 10; ++i) frame();

    game::start(g);
    ASSERT_TRUE(g.run_active);
    test::clear_log();
    std::optional<std::uint64_t> stalled_at, named, recorded;
    // A slow frame of a busy machine may be the alert before the stall: either names its step.
    for (int i = 0; i < 200 && !(stalled_at && named); ++i) {
      frame();
      if (!stalled_at && test::logged("a stall of 300 ms on purpose (KOR_HITCH)")) stalled_at = g.recording.tick;
      if (!named && (named = hitch_step())) recorded = g.recording.tick;
    }
    ASSERT_TRUE(stalled_at) << "no stall in the second run";
    EXPECT_GE(*stalled_at, kStallStep);
    EXPECT_LT(*stalled_at, kStallStep + 12) << "the stall is due once the run has recorded 5 s";
    ASSERT_TRUE(named) << "no hitch alert in the second run";
    EXPECT_EQ(*named, *recorded) << "the alert names the run's own step";
    alert_step = *named;
    ASSERT_TRUE(test::eventually([&] {
      frame();
      return kept_report(kept, "hitch", alert_step).has_value();
    }));
  }

  const fs::path path = *kept_report(kept, "hitch", alert_step);
  // Kept the way an upload goes: stamped with the session's id, described beside it.
  fs::path described = path;
  described.replace_extension(".json");
  const std::string sid = telemetry::ids().sid;
  ASSERT_EQ(sid.size(), 32u);
  EXPECT_EQ(nlohmann::json::parse(test::slurp(described), nullptr, false).value("sid", ""), sid);
  Result<report::Report> read = read_kept(path);
  ASSERT_TRUE(read) << read.error().message;
  const report::Report& r = *read;
  EXPECT_EQ(r.step, alert_step);
  ASSERT_TRUE(r.counters);
  EXPECT_EQ(r.counters->steps, alert_step);
  ASSERT_TRUE(r.origin && r.inputs) << "the run it happened in";
  EXPECT_GT(r.inputs->steps, alert_step);
  ASSERT_TRUE(r.frames);
  // The frame series ends on the frame that took the recording, at its last step.
  const std::vector<std::uint64_t>& steps = r.frames->step;
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), r.inputs->steps);
  // The series holds the last 3 s of frames; on a quick machine those reach back through the
  // title into the first run. The second run's frames end it in step order; any before them
  // are the title's and the first run's, at most the first run's last step.
  std::size_t own = steps.size() - 1;
  while (own > 0 && steps[own - 1] <= steps[own]) --own;
  if (own > 0) {
    EXPECT_LE(steps[own], 6u * 2) << "the second run's frames from its first ones on";
  }
  for (std::size_t i = 0; i < own; ++i) EXPECT_LE(steps[i], first_run_steps) << "frame " << i << " of " << steps.size();
  EXPECT_TRUE(std::ranges::is_sorted(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(own)))
      << "the first run's and the title's frames in order";

  // Played again, the run goes through the step the alert names.
  auto child = test::Child::start({{"KOR_HEADLESS", "1"},
                                   {"KOR_SIZE", "160x90"},
                                   {"KOR_SCALE", "1"},
                                   {"KOR_LOG_STYLE", "never"},
                                   {"KOR_DT", "0.1"},
                                   {"KOR_PERF_RUN", path.string()},
                                   {"KOR_LOOK", test::light_look_switch()},
                                   {"KOR_TELEMETRY_URL", ""}});
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  static const std::regex end(R"(PERFRUN-END file=\S+ map=\S+ steps=([0-9]+) fed=([0-9]+) diverged= )");
  std::smatch m;
  const std::string out = child->output();
  ASSERT_TRUE(std::regex_search(out, m, end)) << out;
  EXPECT_EQ(std::stoull(m[1].str()), r.inputs->steps);
  EXPECT_GE(std::stoull(m[2].str()), alert_step);
}

// A finished run of 20 s and more kept by KOR_REPRO_SAVE goes the common way of run uploads: the
// report and its description carry the session's id, and the run is the last one for a reel vote.
TEST(HeadlessRunReports, ASavedRunCarriesTheSessionsIdAndIsTheLastRun) {
  const fs::path base = test::fresh_data_base();
  const fs::path kept = base / "reports";
  test::ScopedEnv step("KOR_DT", "0.1");  // six ticks a frame
  test::ScopedEnv save("KOR_REPRO_SAVE", kept.string());
  test::ScopedEnv url("KOR_TELEMETRY_URL", "");
  env::reset_for_tests();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, 160, 90));
  test::light_look(app);
  game::Game& g = *app.game;
  const auto frame = [&] {
    app.pacer.deadline.reset();
    app.frame();
  };
  game::set_map(g, static_cast<std::uint8_t>(Map::City));
  game::start(g);
  ASSERT_TRUE(g.run_active);
  for (int i = 0; i < 3000 && !g.summary && !(g.recording.log && g.recording.log->steps >= 1300); ++i) frame();
  ASSERT_TRUE(g.recording.log && g.recording.log->steps >= telemetry::repro::kMinRunTicks) << "the player fell early";
  if (!g.summary) g.pending_event = TickEvent{tick_event::kWin, {}};
  std::optional<fs::path> described;
  ASSERT_TRUE(test::eventually([&] {
    frame();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kept, ec))
      if (e.path().filename().string().ends_with("-run.json")) described = e.path();
    return described.has_value();
  }));
  telemetry::repro::wait_encoders();
  const std::string sid = telemetry::ids().sid;
  ASSERT_EQ(sid.size(), 32u);
  const std::string meta_text = test::slurp(*described);
  const nlohmann::json meta = nlohmann::json::parse(meta_text, nullptr, false);
  EXPECT_EQ(meta.value("sid", ""), sid) << meta_text;
  fs::path packed = *described;
  packed.replace_extension(".bin");
  const Result<report::Report> r = read_kept(packed);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->sid, sid);
  EXPECT_EQ(r->kind, "run");
  const std::optional<telemetry::repro::LastRepro> last = telemetry::repro::last();
  ASSERT_TRUE(last) << "no last run for a reel vote";
  EXPECT_EQ(last->t, r->t);
  EXPECT_EQ(last->meta, telemetry::repro::meta(*r));
}

// A run upload kept while the server was down stays in its outbox through starts whose statistics
// address sends nothing or whose run-upload sibling the client refuses (empty, not UTF-8, another
// scheme); nothing reaches the server meanwhile, and the next start with a working address sends
// it once.
TEST(HeadlessRunReports, AKeptUploadWaitsThroughStartsWhoseAddressIsRefused) {
  const fs::path base = test::fresh_data_base();
  const fs::path outbox = base / "Velmora" / "repro-outbox.txt";
  std::ofstream(base / "Velmora" / "telemetry.ron")
      << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
  const std::string iid(32, 'c');
  {
    const std::string gone = kor::test::closed_url("/api/repro");
    report::Report r;
    r.schema = 1;
    r.kind = "run";
    r.t = 1'765'000'000'000ULL;
    telemetry::repro::Uploader before(gone, [] { return std::uint64_t{1000}; });
    before.take(telemetry::repro::Request{telemetry::repro::meta(r), iid, r});
    before.send_step();
  }
  const std::optional<std::string> queued = platform::read_file(outbox);
  ASSERT_TRUE(queued && test::count(*queued, "\n") == 1);
  kor::test::HttpServer server(std::vector<kor::test::Step>(16, kor::test::Step(200)));
  const std::string at = "127.0.0.1:" + std::to_string(server.port()) + "/api/telemetry";
  const test::Env common = {{"KOR_HEADLESS", "1"},    {"KOR_SIZE", "160x90"}, {"KOR_SCALE", "1"},
                            {"KOR_LOG", "info"},      {"KOR_LOG_STYLE", "never"},
                            {"KOR_LOOK", test::light_look_switch()}};
  struct Start {
    const char* what;
    std::string url;
    const char* said;  // once the start has decided about the uploads
  };
  const Start starts[] = {{"an empty address", "", "telemetry: off"},
                          {"an address that is not UTF-8", "http://" + at + "\xff", "telemetry: off"},
                          {"another scheme", "ftp://" + at, "repro: http: only http and https are used"}};
  for (const Start& s : starts) {
    auto child = test::Child::start(test::merged_env(common, {{"KOR_TELEMETRY_URL", s.url}}));
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_TRUE(child->wait_for(s.said)) << s.what << "\n" << child->output();
    EXPECT_TRUE(child->wait_for("first frame ")) << s.what << "\n" << child->output();
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << s.what << "\n" << child->output();
    EXPECT_EQ(test::count(child->output(), "), dropped"), 0) << s.what << "\n" << child->output();
    EXPECT_EQ(platform::read_file(outbox), queued) << s.what;
  }
  EXPECT_TRUE(server.requests().empty());
  const auto uploads = [&] {
    std::vector<kor::test::SeenRequest> out;
    for (const auto& r : server.requests())
      if (r.target == "/api/repro") out.push_back(r);
    return out;
  };
  auto child = test::Child::start(test::merged_env(common, {{"KOR_TELEMETRY_URL", "http://" + at}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(test::eventually([&] { return !uploads().empty() && platform::read_file(outbox) == ""; }))
      << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u) << child->output();
  bool named = false;
  for (const auto& [k, v] : sent[0].headers) named |= k == "X-Kor-Iid" && v == iid;
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace kor::app
