// A whole session of the game at Full, sending to a server on the loopback address: keys and a
// mouse, a tutorial left, a wave run on the city played to its win with a stall on the way, its
// reel voted on and skipped, a bug report from the debrief, a lost device, a contract won with a
// medal and one left mid-way. Every event the server gets carries the keys its kind carries, with
// the values of what happened, and the reports say where, on what and with which run; the bug
// report's run plays again as a performance run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/input/keys.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/net/base64url.h"
#include "app/progress/progress.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "report/messages.h"
#include "report/pack.h"
#include "sim/core/tick_input.h"
#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

using Json = nlohmann::json;
using K = platform::WindowEventKind;

// The keys of each kind of event: every one of `always`, and no others than `maybe`. A probe's
// kind is its "k".
struct EventKeys {
  std::string kind;
  std::vector<std::string> always, maybe;
};

const std::vector<std::string> kProgressKeys = {"stars", "salvage", "medals", "owned", "legs", "gun", "paint"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<EventKeys>& event_keys() {
  static const std::vector<EventKeys> table = {
      {"start", {}, {}},
      {"beat", {"s"}, {}},
      {"device",
       {"os", "gpu", "backend", "w", "h", "scale", "hz", "battery", "sys_lang", "cores", "phone", "build", "channel"},
       {}},
      {"error", {"k", "msg", "where"}, {}},
      {"menu", {"a"}, {}},
      {"run_start", {"map", "mode", "n", "before_s", "drone"}, {"robots", "contract", "legs", "gun", "paint"}},
      {"run_end/win",
       {"map", "s", "real_s", "score", "grade", "kills", "wave", "dodges", "hull", "end", "record", "kills_by",
        "overheats", "slow_s", "slow_n", "shots", "hits"},
       {"cause", "tethered_s", "torn"}},
      {"run_end/death",
       {"map", "s", "real_s", "score", "grade", "kills", "wave", "dodges", "hull", "end", "record", "kills_by",
        "overheats", "slow_s", "slow_n", "shots", "hits"},
       {"cause", "tethered_s", "torn"}},
      {"run_end/quit",
       {"map", "real_s", "kills", "wave", "end", "overheats", "slow_s", "slow_n", "shots", "hits", "hull", "kills_by"},
       {"cause", "lull", "wave_s", "left", "near_m"}},
      {"perf",
       {"scene", "map", "state", "fps_p50", "fps_p5", "ms_p50", "ms_p95", "ms_p99", "ms_max", "cpu_ms_p95", "dropped",
        "hitches", "miss_pct", "scale", "render_scale", "preset", "msaa", "target", "s", "frames", "drone", "pacer"},
       {"gpu_ms_p95", "thermal", "rss_mb", "avail_mb"}},
      {"probe/load", {"k", "ready_ms"}, {}},
      {"probe/input", {"k", "dev", "first", "s"}, {}},
      {"probe/progress", with({"k", "session_s"}, kProgressKeys), {}},
      {"probe/contract_start", with({"k", "contract", "n"}, kProgressKeys), {}},
      {"probe/contract_end",
       with({"k", "contract", "end", "won", "got", "new", "s", "paid", "left_zone", "earned", "n"}, kProgressKeys),
       {"real_s"}},
      {"probe/contract_end/quit", {"k", "contract", "end", "real_s", "n"}, {}},
      {"probe/medal", {"k", "medal", "contract", "medals"}, {}},
      {"probe/tutorial_start", {"k", "scheme"}, {}},
      {"probe/tutorial_step", {"k", "lesson", "s", "hints", "skipped"}, {}},
      {"probe/tutorial_end", {"k", "end", "s", "hints", "lesson"}, {}},
      {"probe/reel_vote",
       {"k", "up", "strategy", "kind", "index", "of", "score", "len_s", "start", "map", "seed", "run_t"},
       {"run_id"}},
  };
  return table;
}

// Every event of the telemetry batches a server took, in the order sent.
std::vector<Json> batch_events(const kor::test::HttpServer& server) {
  std::vector<Json> events;
  for (const kor::test::SeenRequest& r : server.requests()) {
    const Json body = Json::parse(r.body, nullptr, false);
    if (body.contains("events"))
      for (const Json& e : body["events"]) events.push_back(e);
  }
  return events;
}

// The table's row of an event: runs and contracts by how they ended.
std::string kind_of(const Json& e) {
  const std::string n = e["n"].get<std::string>();
  const Json& d = e["d"];
  if (n == "run_end") return "run_end/" + d.value("end", std::string("?"));
  if (n != "probe") return n;
  const std::string k = "probe/" + d.value("k", std::string("?"));
  if (k == "probe/contract_end" && d.value("end", "") == "quit") return k + "/quit";
  return k;
}

// What the keys of `d` lack or hold beyond the row; empty when they match.
std::string key_faults(const EventKeys& row, const Json& d) {
  std::string out;
  for (const std::string& k : row.always)
    if (!d.contains(k)) out += " missing " + k;
  for (const auto& [k, v] : d.items())
    if (std::ranges::find(row.always, k) == row.always.end() && std::ranges::find(row.maybe, k) == row.maybe.end())
      out += " extra " + k;
  return out;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::optional<std::string> header(const kor::test::SeenRequest& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return std::nullopt;
}

class Session {
 public:
  explicit Session(kor::test::HttpServer& server)
      : telemetry_url_("KOR_TELEMETRY_URL", server.url("/api/telemetry")) {
    env::reset_for_tests();
    base_ = test::fresh_data_base();
    std::filesystem::create_directories(base_ / "Velmora");
    std::ofstream(base_ / "Velmora" / "telemetry.ron")
        << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
    std::ofstream(base_ / "Velmora" / "progress.ron") << "salvage 400\ntutorial 1\n";
    progress::reset_for_tests();
    auto made = platform::EventLoop::create();
    if (made) loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    app_ = std::make_unique<App>(std::nullopt);
    app_->headless_scale = 1.0;
    app_->restore_state();
    if (auto gpu = test::headless_device(kWidth, kHeight)) app_->device_recovered(std::move(gpu));
    // What is sent is checked, not what is drawn: the screens' look, without the city's buildings,
    // the mechs, the effects, the bloom and the full post.
    test::screens_look(*app_);
  }
  ~Session() {
    app_.reset();
    progress::dev_switch(false);
    progress::reset_for_tests();
    env::reset_for_tests();
  }
  bool ready() const { return loop_ && app_->gpu && app_->game; }
  App& app() { return *app_; }
  game::Game& game() { return *app_->game; }

  void frame() {
    app_->pacer.deadline.reset();
    app_->frame();
  }
  bool until(const std::function<bool()>& done, int frames = 3000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void key(std::uint8_t code) {
    platform::WindowEvent e{K::Key};
    e.key = code;
    e.pressed = true;
    app_->window_event(*loop_, e);
    e.pressed = false;
    app_->window_event(*loop_, e);
  }
  void click() {
    platform::WindowEvent e{K::MouseButton};
    e.button = platform::MouseButton::Left;
    e.pressed = true;
    app_->window_event(*loop_, e);
    e.pressed = false;
    app_->window_event(*loop_, e);
  }

  static constexpr std::uint32_t kWidth = 160, kHeight = 90;

 private:
  test::ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  test::ScopedEnv onboard_{"KOR_ONBOARD", "0"};
  test::ScopedEnv step_{"KOR_DT", "0.1"};
  test::ScopedEnv every_{"KOR_TELEMETRY_EVERY", "1"};
  test::ScopedEnv hitch_{"KOR_HITCH", "6,300"};  // one stall 6 s into the wave run
  test::ScopedEnv bug_{"KOR_BUG_SEND", "the debrief froze"};
  test::ScopedEnv reel_{"KOR_REEL", "steady"};
  test::ScopedEnv medals_{"KOR_MEDALS", "back-door"};
  test::ScopedEnv telemetry_url_;
  std::filesystem::path base_;
  std::unique_ptr<platform::EventLoop> loop_;
  std::unique_ptr<App> app_;
};

kor::test::Step answer() {
  kor::test::Step s = kor::test::Step::header(200, "X-Kor-Report", "r-77");
  s.body = R"({"id":42})";
  return s;
}

TEST(HeadlessTelemetry, AWholeSessionReportsWhatHappened) {
  kor::test::HttpServer server(std::vector<kor::test::Step>(900, answer()), 900);
  Session s(server);
  ASSERT_TRUE(s.ready());
  game::Game& g = s.game();
  s.frames(6);
  // The first devices a player uses.
  s.key(input::key::letter('W'));
  s.click();
  s.key(input::key::letter('A'));

  // The tutorial, left before its end.
  g.tutorial_chosen = true;
  game::start(g);
  ASSERT_TRUE(g.tutorial);
  s.frames(20);
  game::leave_to_title(g);
  ASSERT_FALSE(g.run_active);

  // A wave run on the city: three buildings brought down on the way, a stall of the frame, and
  // a win after more than 20 s of play (a run worth uploading).
  game::set_map(g, static_cast<std::uint8_t>(Map::City));
  game::start(g);
  ASSERT_TRUE(g.run_active);
  ASSERT_FALSE(g.world.tutorial);
  // A scene's statistics go out once its frames have lasted a second; over the light look they
  // are quicker than that, so each of the run's first 40 frames of play lasts 30 ms at least.
  int play_frames = 0;
  const auto play_frame = [&] {
    if (g.run_active && !g.summary && !g.reel && g.world.chunks.collapse_chunks.empty() && play_frames++ < 40)
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.frame();
  };
  for (int i = 0; i < 260 && !g.summary; ++i) {
    if (i == 20 || i == 60 || i == 100) {
      const Vec3 p = g.world.player().pos;
      g.pending_event = TickEvent{tick_event::kCollapse, {p.x, p.z, 0.0f, 0.0f}};
    }
    play_frame();
  }
  for (int i = 0; i < 3000 && !g.summary && !(g.recording.log && g.recording.log->steps >= 1300); ++i) play_frame();
  ASSERT_TRUE((g.recording.log && g.recording.log->steps >= 1300) || g.summary);
  ASSERT_GE(play_frames, 40) << "frames of play enough for a second of them";
  if (!g.summary) g.pending_event = TickEvent{tick_event::kWin, {}};
  ASSERT_TRUE(s.until([&] { return g.summary.has_value(); }));
  const bool won = g.summary->result.won != 0;
  // Its reel: a shot voted up once it has played a second, then skipped for the debrief.
  ASSERT_TRUE(s.until([&] { return g.reel.has_value(); })) << "highlights of the collapses";
  ASSERT_TRUE(s.until([&] { return game::send_reel_vote(g, true); }, 600));
  game::skip_replay(g, true);
  ASSERT_TRUE(s.until([&] { return g.summary && !g.reel && g.end_delay <= 0.0f; }));

  // A bug report from the debrief, by F8; the scripted form sends it on its tenth frame.
  test::clear_log();
  s.key(input::key::function(8));
  ASSERT_TRUE(s.until([] { return test::logged("bug: sending ("); }, 60));

  // A lost device, made again in place.
  s.app().lose_at = {0};
  s.frame();
  ASSERT_TRUE(test::logged("device made again in "));
  s.frames(3);

  // Back to the title, and a contract with progress on: won with a medal by the forced end.
  game::back(g);
  ASSERT_FALSE(g.run_active);
  progress::dev_switch(true);
  game::start(g);
  ASSERT_TRUE(g.contracts_open);
  game::start_contract(g, 0);
  ASSERT_TRUE(g.run_active);
  s.frames(10);
  game::dev_award_medals(g, true);
  ASSERT_TRUE(g.contract_result);
  game::back_to_contracts(g);
  // A second contract left before its end.
  game::start_contract(g, 1);
  s.frames(10);
  game::leave_to_title(g);
  s.frames(30);

  // Everything sent: the telemetry batches, the two run uploads (the run and the stall's alert),
  // and the bug report.
  std::vector<Json> events;
  const auto collect = [&] {
    events.clear();
    for (const kor::test::SeenRequest& r : server.requests()) {
      if (r.target != "/api/telemetry") continue;
      const Json body = Json::parse(r.body);
      for (const Json& e : body["events"]) events.push_back(e);
    }
    const auto has = [&](const std::string& kind) {
      return std::ranges::any_of(events, [&](const Json& e) { return kind_of(e) == kind; });
    };
    return has("probe/contract_end/quit") && has("probe/medal") && has("error") && has("probe/reel_vote");
  };
  ASSERT_TRUE(test::eventually([&] {
    s.frame();
    return collect();
  }));

  // Every event against its row; every row but the death of a run met.
  std::set<std::string> seen;
  for (const Json& e : events) {
    const std::string kind = kind_of(e);
    const auto row = std::ranges::find(event_keys(), kind, &EventKeys::kind);
    if (row == event_keys().end()) {
      ADD_FAILURE() << "an event of no row: " << e.dump();
      continue;
    }
    seen.insert(kind);
    EXPECT_EQ(key_faults(*row, e["d"]), "") << e.dump();
  }
  for (const EventKeys& row : event_keys()) {
    const bool optional = row.kind == (won ? "run_end/death" : "run_end/win") || row.kind == "probe/tutorial_step" ||
                          row.kind == "beat";
    EXPECT_TRUE(optional || seen.contains(row.kind)) << row.kind;
  }

  const auto all = [&](const std::string& kind) {
    std::vector<Json> out;
    for (const Json& e : events)
      if (kind_of(e) == kind) out.push_back(e["d"]);
    return out;
  };
  const auto one = [&](const std::string& kind) {
    const std::vector<Json> v = all(kind);
    EXPECT_EQ(v.size(), 1u) << kind;
    return v.empty() ? Json::object() : v.front();
  };

  // The machine.
  const Json device = one("device");
  EXPECT_EQ(device["os"], "linux");
  EXPECT_EQ(device["w"], Session::kWidth);
  EXPECT_EQ(device["build"], 681);
  EXPECT_GT(device["cores"].get<int>(), 0);
  EXPECT_FALSE(device["gpu"].get<std::string>().empty());
  EXPECT_FALSE(device["backend"].get<std::string>().empty());
  EXPECT_EQ(device["phone"], false);
  // The devices in the order used: the keyboard first, the mouse, the keyboard again.
  std::vector<std::string> inputs;
  for (const Json& d : all("probe/input")) inputs.push_back(d["dev"]);
  EXPECT_EQ(inputs, (std::vector<std::string>{"keyboard", "mouse", "keyboard"}));
  EXPECT_EQ(all("probe/input").front()["first"], true);
  EXPECT_EQ(all("probe/input").back()["first"], false);

  // The tutorial.
  EXPECT_EQ(one("probe/tutorial_start")["scheme"], "keys");
  EXPECT_EQ(one("probe/tutorial_end")["end"], "left");
  std::vector<std::string> menus;
  for (const Json& d : all("menu")) menus.push_back(d["a"]);
  for (const char* a : {"tutorial_leave", "replay_skip", "bug_keyboard", "debrief_back", "contracts"})
    EXPECT_NE(std::ranges::find(menus, a), menus.end()) << a << " in " << ::testing::PrintToString(menus);

  // The runs: the tutorial's none, the wave run, the won contract and the one left.
  const std::vector<Json> starts = all("run_start");
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0]["map"], "city");
  EXPECT_EQ(starts[0]["mode"], "waves");
  EXPECT_EQ(starts[0]["robots"], true);
  EXPECT_EQ(starts[0]["n"], 1);
  EXPECT_EQ(starts[1]["mode"], "contract");
  EXPECT_EQ(starts[1]["contract"], "valley.hold-the-ridge");
  EXPECT_FALSE(starts[1].contains("robots"));
  EXPECT_EQ(starts[2]["contract"], "valley.brawler-pack");
  const std::vector<Json> ends = all(won ? "run_end/win" : "run_end/death");
  ASSERT_EQ(ends.size(), 2u);
  const Json& wave_end = ends[0];
  EXPECT_EQ(wave_end["map"], "city");
  EXPECT_EQ(wave_end["record"], true) << "the first wave run's score is a record";
  for (const char* k : {"standard", "brawler", "artillery", "heavy", "spotter"}) EXPECT_TRUE(wave_end["kills_by"].contains(k)) << k;
  EXPECT_TRUE(wave_end["shots"].contains("cannon") && wave_end["shots"].contains("rockets"));
  EXPECT_TRUE(wave_end["hits"].contains("cannon") && wave_end["hits"].contains("rockets"));
  EXPECT_GE(wave_end["s"].get<double>(), 20.0);
  EXPECT_EQ(ends[1]["map"], "valley");
  EXPECT_EQ(ends[1]["end"], "win");
  EXPECT_EQ(ends[1]["kills"], 20);
  EXPECT_EQ(ends[1]["record"], false) << "a contract sets no record";
  EXPECT_EQ(ends[1]["overheats"], 0) << "counted from the run's start";
  const Json quit = one("run_end/quit");
  EXPECT_EQ(quit["map"], "valley");
  EXPECT_TRUE(quit.contains("lull") != quit.contains("wave_s")) << quit.dump();

  // The contracts.
  const std::vector<Json> contract_starts = all("probe/contract_start");
  ASSERT_EQ(contract_starts.size(), 2u);
  EXPECT_EQ(contract_starts[0]["n"], 1);
  EXPECT_EQ(contract_starts[1]["n"], 2);
  const Json contract_end = one("probe/contract_end");
  EXPECT_EQ(contract_end["contract"], "valley.hold-the-ridge");
  EXPECT_EQ(contract_end["end"], "win");
  EXPECT_EQ(contract_end["won"], true);
  EXPECT_EQ(contract_end["earned"], Json::array({"back-door"}));
  EXPECT_EQ(contract_end["n"], 1);
  EXPECT_TRUE(contract_end.contains("real_s"));
  EXPECT_EQ(contract_end["s"], 214.0);
  const Json medal = one("probe/medal");
  EXPECT_EQ(medal["medal"], "back-door");
  EXPECT_EQ(medal["contract"], "valley.hold-the-ridge");
  const Json left = one("probe/contract_end/quit");
  EXPECT_EQ(left["contract"], "valley.brawler-pack");
  EXPECT_EQ(left["n"], 2);
  EXPECT_EQ(all("probe/progress").size(), 1u) << "once a session";

  // The vote names the run upload that went before it, and the server's answer to it.
  const Json vote = one("probe/reel_vote");
  EXPECT_EQ(vote["up"], true);
  EXPECT_EQ(vote["map"], "city");
  EXPECT_EQ(vote["seed"].get<std::string>().size(), 16u);
  EXPECT_GT(vote["run_t"].get<std::uint64_t>(), 1'700'000'000'000u);

  // The lost device and its recovery.
  bool recovered = false;
  for (const Json& d : all("error"))
    if (d["k"] == "device_recovered") {
      recovered = true;
      EXPECT_TRUE(std::regex_match(d["msg"].get<std::string>(), std::regex(R"(\d+\.\d s, 1 this minute)"))) << d.dump();
      EXPECT_EQ(d["where"], "");
    }
  EXPECT_TRUE(recovered);

  // The frame statistics of the scenes met.
  std::set<std::string> scenes;
  for (const Json& d : all("perf")) scenes.insert(d["scene"]);
  EXPECT_TRUE(scenes.contains("city/play")) << ::testing::PrintToString(scenes);

  // The run uploads: the wave run, and the report of the stall, whose frames show where the
  // time went.
  std::optional<report::Report> run_upload, alert;
  ASSERT_TRUE(test::eventually([&] {
    for (const kor::test::SeenRequest& r : server.requests()) {
      if (r.target != "/api/repro") continue;
      Result<report::Report> read = report::read_report(bytes_of(r.body));
      if (!read) continue;
      if (read->kind == "run") {
        run_upload = *read;
        const std::optional<std::vector<std::uint8_t>> meta = base64url::decode(header(r, "X-Kor-Meta").value_or(""));
        EXPECT_TRUE(meta);
        if (!meta) continue;
        const Json m = Json::parse(std::string(meta->begin(), meta->end()));
        EXPECT_EQ(m["drone"], std::string(camera_style::key(g.drone.style)));
        EXPECT_EQ(m["platform"], "linux");
        EXPECT_EQ(m["map"], "city");
      }
      if (read->kind == "hitch") alert = *read;
    }
    s.frame();
    return run_upload && alert;
  }));
  ASSERT_TRUE(run_upload->device);
  EXPECT_EQ(run_upload->platform, "linux");
  EXPECT_EQ(run_upload->device->os, "linux");
  EXPECT_GT(run_upload->device->cores, 0u);
  ASSERT_TRUE(run_upload->camera);
  EXPECT_FALSE(run_upload->camera->drone.empty());
  EXPECT_EQ(run_upload->camera->view.size(), 16u);
  ASSERT_TRUE(run_upload->scene);
  EXPECT_EQ(run_upload->scene->map, "city");
  ASSERT_TRUE(alert->frames);
  const report::Frames& f = *alert->frames;
  ASSERT_FALSE(f.interval_ms.empty());
  EXPECT_EQ(f.cpu_split.size(), f.interval_ms.size() * 8);
  EXPECT_TRUE(std::ranges::any_of(f.cpu_split, [](std::uint32_t v) { return v > 0; })) << "the CPU split of the frames";
  EXPECT_EQ(f.wait_ms.size(), f.interval_ms.size());
  EXPECT_TRUE(alert->origin) << "the run it happened in";
  EXPECT_EQ(alert->device->os, "linux");

  // The bug report of the debrief: its state, the machine, and the run just played.
  std::optional<std::string> bug_body;
  ASSERT_TRUE(test::eventually([&] {
    for (const kor::test::SeenRequest& r : server.requests())
      if (r.target == "/api/bug") bug_body = r.body;
    return bug_body.has_value();
  }));
  Result<report::BugReport> bug = report::BugReport::from_bytes(bytes_of(*bug_body));
  ASSERT_TRUE(bug) << bug.error().message;
  EXPECT_EQ(bug->text, "the debrief froze");
  EXPECT_EQ(bug->trigger, "keyboard");
  EXPECT_EQ(bug->platform, "linux");
  EXPECT_EQ(bug->screenshot_type, "image/jpeg");
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::replace_file(std::filesystem::path(dir) / "telemetry_debrief_bug.jpg",
                                 std::span<const char>(reinterpret_cast<const char*>(bug->screenshot.data()),
                                                       bug->screenshot.size()));
  const Json state = Json::parse(bug->state_json);
  std::vector<std::string> keys;
  for (const auto& [k, v] : state.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"adaptive", "alive", "drone", "h", "hp", "hp_max", "kills", "lang", "look",
                                            "map", "ppp", "preset", "render_scale", "run_s", "share", "sim_time",
                                            "state", "step", "target_fps", "touch", "w", "wave"}));
  EXPECT_EQ(state["state"], "debrief");
  EXPECT_EQ(state["map"], "city");
  EXPECT_EQ(state["share"], "full");
  EXPECT_EQ(state["lang"], "en");
  EXPECT_EQ(state["w"], Session::kWidth);
  EXPECT_EQ(state["ppp"], 1.0);
  EXPECT_FALSE(state["look"].get<std::string>().empty());
  const Json bug_device = Json::parse(bug->device_json);
  EXPECT_EQ(bug_device["os"], "linux");
  Result<report::Report> bug_run = report::Report::decode(bug->repro);
  ASSERT_TRUE(bug_run) << bug_run.error().message;
  EXPECT_EQ(bug_run->kind, "bug");
  ASSERT_TRUE(bug_run->origin) << "the run just played";
  EXPECT_EQ(bug_run->origin->map, "city");
  ASSERT_TRUE(bug_run->frames);
  EXPECT_FALSE(bug_run->frames->interval_ms.empty());
  EXPECT_EQ(bug_run->scene->state, "debrief");

  // That report plays again as a performance run.
  const std::filesystem::path stored = test::fresh_data_base() / "debrief-bug.bin";
  ASSERT_TRUE(platform::replace_file(stored, std::span<const char>(bug_body->data(), bug_body->size())));
  auto child = test::Child::start({{"KOR_HEADLESS", "1"},
                                   {"KOR_SIZE", "160x90"},
                                   {"KOR_SCALE", "1"},
                                   {"KOR_LOG_STYLE", "never"},
                                   {"KOR_PERF_RUN", stored.string()},
                                   {"KOR_PERF_RUN_SECS", "5"},
                                   {"KOR_TELEMETRY_URL", ""}});
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_NE(child->output().find("PERFRUN load " + stored.string() + ": city on linux"), std::string::npos)
      << child->output();
  // The buildings it brought down fall again at their ticks: the run goes the way it went.
  EXPECT_NE(child->output().find("PERFRUN-END file=debrief-bug.bin map=city"), std::string::npos) << child->output();
  EXPECT_NE(child->output().find(" diverged= frames="), std::string::npos) << child->output();
}


// The headless game ends as the windowed one does: a termination request closes the run still in
// play ("run_end" with "quit"), records the "end" mark and sends the last batch before it exits.
TEST(HeadlessTelemetry, AHeadlessRunEndsItsSessionAsAWindowedOneDoes) {
  kor::test::HttpServer server(std::vector<kor::test::Step>(8, 200), 8);
  const std::filesystem::path base = test::fresh_data_base();
  std::filesystem::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "telemetry.ron")
      << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
  auto child = test::Child::start({{"KOR_HEADLESS", "1"},
                                   {"KOR_SIZE", "160x90"},
                                   {"KOR_SCALE", "1"},
                                   {"KOR_LOG_STYLE", "never"},
                                   {"KOR_START", "1"},
                                   {"KOR_DT", "0.5"},  // each frame half a second of play
                                   {"KOR_LOOK", test::light_look_switch()},
                                   {"KOR_TELEMETRY_EVERY", "100000"},  // no beat, no batch before the end
                                   {"KOR_TELEMETRY_URL", server.url("/api/telemetry")}});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("run on map 0 with seed")) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::vector<Json> events = batch_events(server);
  const auto find = [&](const std::string& kind) -> std::optional<Json> {
    for (const Json& e : events)
      if (kind_of(e) == kind) return e["d"];
    return std::nullopt;
  };
  ASSERT_TRUE(find("start")) << "no batch at the end:\n" << child->output();
  const std::optional<Json> quit = find("run_end/quit");
  ASSERT_TRUE(quit) << "the run in play is not closed";
  EXPECT_EQ((*quit)["map"], "valley");
  const std::optional<Json> end = find("end");
  ASSERT_TRUE(end) << "no end mark: " << Json(events).dump();
  EXPECT_GT((*end)["s"].get<double>(), 0.0);
}

// At exit the game queues the same events in the same order whether it closes a run or not: a
// run in play gets its "run_end" ended "quit", with its statistics, its context, its kills and
// its wave, just before the "end" mark; at the title nothing but the "end" mark comes.
TEST(HeadlessTelemetry, TheExitQueuesTheRunsEndThenTheEndMark) {
  struct Case {
    const char* what;
    std::optional<std::pair<std::string, std::string>> start;  // the switch that starts what is open
    std::string ready;                                         // the line the termination request follows
    std::vector<std::string> last;                             // the kinds queued last, in order
  };
  const Case cases[] = {
      {"a run open", std::pair{"KOR_START", "1"}, "run on map 0 with seed", {"run_start", "run_end/quit", "end"}},
      {"the tutorial", std::pair{"KOR_TUTORIAL", "walk"}, "run on map 0 with seed", {"end"}},
      {"no run", std::nullopt, "first frame ", {"end"}}};
  for (const Case& c : cases) {
    kor::test::HttpServer server(std::vector<kor::test::Step>(8, 200), 8);
    const std::filesystem::path base = test::fresh_data_base();
    std::filesystem::create_directories(base / "Velmora");
    std::ofstream(base / "Velmora" / "telemetry.ron")
        << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
    test::Env env = {{"KOR_HEADLESS", "1"},
                     {"KOR_SIZE", "160x90"},
                     {"KOR_SCALE", "1"},
                     {"KOR_LOG", "info"},
                     {"KOR_LOG_STYLE", "never"},
                     {"KOR_ONBOARD", "0"},
                     {"KOR_DT", "0.5"},
                     {"KOR_LOOK", test::light_look_switch()},
                     {"KOR_TELEMETRY_EVERY", "100000"},  // every event in the exit's batch
                     {"KOR_TELEMETRY_URL", server.url("/api/telemetry")}};
    if (c.start) env.emplace_back(c.start->first, c.start->second);
    auto child = test::Child::start(env);
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait_for(c.ready)) << child->output();
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << child->output();
    const std::vector<Json> events = batch_events(server);
    std::vector<std::string> kinds;
    for (const Json& e : events)
      if (kind_of(e).starts_with("run_") || kind_of(e) == "end") kinds.push_back(kind_of(e));
    EXPECT_EQ(kinds, c.last) << c.what << ": " << Json(events).dump();
    if (!events.empty()) {
      EXPECT_EQ(kind_of(events.back()), "end") << c.what << ": the end mark comes last";
    }
    for (const Json& e : events) {
      if (kind_of(e) != "run_end/quit") continue;
      const Json& d = e["d"];
      EXPECT_EQ(d["map"], "valley");
      EXPECT_EQ(d["kills"], 0);
      EXPECT_EQ(d["wave"], 1);
      for (const char* key : {"overheats", "shots", "hits", "hull", "kills_by", "lull"})
        EXPECT_TRUE(d.contains(key)) << key << " " << d.dump();
    }
  }
}

}  // namespace
}  // namespace kor::app

