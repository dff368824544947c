// The update check: the manifest rule, its limits, and the fetch against a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/net/web_host.h"
#include "app/settings/support.h"
#include "app/settings/switches.h"
#include "app/telemetry/fixture.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "support/endless_file.h"
#include "support/held_pipe.h"
#include "support/http_server.h"
#include "support/wait.h"

namespace kor::update {
namespace {

using test::HttpServer;
using test::Step;

TEST(UpdateManifest, OnlyTheChannelsBuildCounts) {
  struct Case {
    const char* text;
    const char* channel;
    std::optional<std::uint64_t> newest;
    bool error;
  };
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  const Case cases[] = {
      {R"({"channels":{"windows":{"build":682}}})", "windows", 682, false},
      {R"({"build":700})", "windows", std::nullopt, false},
      {R"({"build":700})", "web", 700, false},
      {R"({"build":700,"channels":{"web":{"build":"x"}}})", "web", std::nullopt, false},
      {R"({"channels":{"windows":{"build":682.0}}})", "windows", std::nullopt, false},
      {R"({"channels":{"windows":{"build":"682"}}})", "windows", std::nullopt, false},
      {R"({"channels":{"windows":{"build":-3}}})", "windows", std::nullopt, false},
      {R"({"channels":{"linux":{"build":690}}})", "windows", std::nullopt, false},
      {"{\"channels\":", "windows", std::nullopt, true},
      {deep.c_str(), "windows", std::nullopt, true},
      // Numbers beyond a double's range, in the build and anywhere else.
      {R"({"channels":{"windows":{"build":1e400}}})", "windows", std::nullopt, true},
      {R"({"note":[-1e400],"channels":{"windows":{"build":682}}})", "windows", std::nullopt, true},
      {R"({"build":1E+999})", "web", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const Parsed p = newest_in(c.text, c.channel);
    EXPECT_EQ(p.newest, c.newest) << c.text;
    EXPECT_EQ(p.error.has_value(), c.error) << c.text;
  }
  EXPECT_TRUE(newest_in(std::string(kMaxManifest + 1, ' '), "windows").error);
  EXPECT_NE(newest_in(R"({"build":1e400})", "web").error.value_or("").find("number overflow"), std::string::npos);
  EXPECT_TRUE(target_url("windows"));
  EXPECT_FALSE(target_url("dev"));
  EXPECT_FALSE(target_url("ios-appstore"));
}

void wait_parsed() {
  kor::test::eventually([] { return !in_flight(); });
}

TEST(UpdateCheck, A304FailsTheFetchAndANewerBuildRaisesTheBanner) {
  testing::clear_data_folder();
  HttpServer server({{304}, [] {
                       Step s(200);
                       s.body = R"({"channels":{"windows":{"build":700}}})";
                       return s;
                     }()});
  start({true, true}, server.url(""));
  wait_parsed();
  EXPECT_FALSE(available().first) << "a 304 is a failed fetch, nothing newer known";
  const auto seen = server.requests();  // a copy: the loop below must not walk a temporary's member
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/dl/latest.json");
  bool no_cache = false;
  for (const auto& [k, v] : seen[0].headers) no_cache |= k == "Cache-Control" && v == "no-cache";
  EXPECT_TRUE(no_cache);
  // Within 6 hours nothing is fetched again; a new start fetches the newer build.
  poll(true);
  EXPECT_FALSE(in_flight());
  start({true, true}, server.url(""));
  wait_parsed();
  EXPECT_EQ(banner_due(), std::make_pair(true, std::uint64_t{700}));
  EXPECT_EQ(testing::read_data_file("build.txt"), "681");
  // Snoozed for 18 hours, across restarts too.
  snooze();
  EXPECT_FALSE(banner_due().first);
  const auto until = testing::read_data_file("update-snooze.txt");
  ASSERT_TRUE(until);
  EXPECT_GT(std::stoull(*until), 1'765'000'000'000ULL + kSnoozeMs);
  EXPECT_EQ(server.requests().size(), 2u);
}

// A manifest the server got wrong fails the check on the "update" thread, and the next fetch
// reads again.
TEST(UpdateCheck, AManifestWithANumberOutOfRangeFailsTheFetchOnly) {
  testing::clear_data_folder();
  HttpServer server({[] {
                       Step s(200);
                       s.body = R"({"channels":{"windows":{"build":1e400}}})";
                       return s;
                     }(),
                     [] {
                       Step s(200);
                       s.body = R"({"channels":{"windows":{"build":700}}})";
                       return s;
                     }()});
  testing::log_lines().clear();
  start({true, true}, server.url(""));
  wait_parsed();
  EXPECT_FALSE(available().first);
  bool named = false;
  for (const std::string& line : testing::log_lines()) named |= line.find("update: parse: ") != std::string::npos;
  EXPECT_TRUE(named);
  start({true, true}, server.url(""));
  wait_parsed();
  EXPECT_EQ(available(), std::make_pair(true, std::uint64_t{700}));
}

// KOR_UPDATE_MANIFEST naming what does not read as a manifest (a file without end, as
// /dev/zero is, or a folder) is refused with its warning, read no further than the manifest's
// bound, and the check asks the site as it does without the switch.
TEST(UpdateCheck, AManifestSwitchNamingNoManifestFileIsRefused) {
  testing::clear_data_folder();
  const auto reply = [] {
    Step s(200);
    s.body = R"({"channels":{"windows":{"build":700}}})";
    return s;
  };
  HttpServer server({reply(), reply()});
  std::filesystem::create_directories(testing::data_folder());
  kor::test::EndlessFile endless(testing::data_folder() / "endless.json", std::size_t{64} << 20);
  ASSERT_TRUE(endless.made());
  testing::log_lines().clear();
  {
    testing::ScopedEnv manifest("KOR_UPDATE_MANIFEST", endless.path().string());
    start({true, true}, server.url(""));
    wait_parsed();
  }
  EXPECT_LT(endless.written_when_done(), kMaxManifest + (std::size_t{1} << 20));
  int warned = 0;
  for (const std::string& line : testing::log_lines())
    warned += line == "WARN kor_app::update: KOR_UPDATE_MANIFEST: \"" + endless.path().string() +
                          "\" is a file larger than 256 KiB; the site's manifest instead";
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(available(), std::make_pair(true, std::uint64_t{700}));
  // A folder reads as no file at all (its warning was the switch's one of this process).
  std::filesystem::create_directories(testing::data_folder() / "manifest.json");
  testing::ScopedEnv manifest("KOR_UPDATE_MANIFEST", (testing::data_folder() / "manifest.json").string());
  start({true, true}, server.url(""));
  wait_parsed();
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(available(), std::make_pair(true, std::uint64_t{700}));
}

// Only an override that reads turns the check on by itself; one that does not leaves the check
// to the other conditions, and no warning names a URL's user or password.
TEST(UpdateCheck, AnOverrideThatDoesNotReadLeavesTheCheckToTheOtherConditions) {
  testing::clear_data_folder();
  std::filesystem::create_directories(testing::data_folder() / "folder.json");
  testing::write_data_file("latest.json", R"({"channels":{"windows":{"build":700}}})");
  const std::string folder = (testing::data_folder() / "folder.json").string();
  const std::string file = (testing::data_folder() / "latest.json").string();
  const std::string missing = (testing::data_folder() / "missing.json").string();
  struct Case {
    std::optional<std::string> value;
    bool reads;
  };
  const Case cases[] = {{std::nullopt, false},
                        {"https://juno:secret@example.com:8443/latest.json", false},
                        {missing, false},
                        {folder, false},
                        {R"( {"channels":{}})", true},
                        {file, true}};
  testing::log_lines().clear();
  for (const Case& c : cases) {
    testing::ScopedEnv manifest("KOR_UPDATE_MANIFEST", c.value);
    for (const bool headless : {true, false}) {
      // The other conditions: a checkout's run counts as scripted.
      const bool site = !headless && !telemetry::is_scripted_run();
      const Checking got = check_enabled(headless);
      EXPECT_EQ(got.enabled, site || c.reads) << c.value.value_or("unset") << " headless " << headless;
      EXPECT_EQ(got.site, site) << c.value.value_or("unset") << " headless " << headless;
    }
  }
  for (const std::string& line : testing::log_lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("juno"), std::string::npos) << line;
  }
  // On through an override that read, with no site to ask: once the file is gone a fetch asks
  // nothing, and fails.
  HttpServer server(std::vector<Step>{200});
  testing::ScopedEnv manifest("KOR_UPDATE_MANIFEST", missing);
  start({true, false}, server.url(""));
  wait_parsed();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(testing::count_logged("update: fetch: KOR_UPDATE_MANIFEST gives no manifest"), 1u);
}

// A manifest given through a pipe is read once, by the start's check, and that text is what the
// first fetch parses: the pipe has nothing left for a second read.
TEST(UpdateCheck, APipedManifestIsReadOnceAndChecked) {
  testing::clear_data_folder();
  std::filesystem::create_directories(testing::data_folder());
  kor::test::HeldPipe pipe(testing::data_folder() / "latest.json", R"({"channels":{"windows":{"build":700}}})");
  ASSERT_TRUE(pipe.made());
  pipe.close_writer();
  testing::ScopedEnv manifest("KOR_UPDATE_MANIFEST", pipe.path().string());
  testing::log_lines().clear();
  // Headless: no site is asked.
  start(check_enabled(true), "http://127.0.0.1:9");
  wait_parsed();
  EXPECT_EQ(available(), std::make_pair(true, std::uint64_t{700}));
  EXPECT_EQ(testing::count_logged("update: newest windows build Some(700), this one 681"), 1u);
  EXPECT_EQ(testing::count_logged("KOR_UPDATE_MANIFEST"), 0u);
}

// The update action opens the channel's target itself; a failed open is logged and probed.
TEST(UpdateAction, TheTargetIsOpenedAndAFailedOpenIsProbed) {
  static std::vector<std::string> opened;
  static bool refuse = false;
  const Opener open = [](std::string_view url) -> Result<void> {
    opened.emplace_back(url);
    if (refuse) return fail("link: refused");
    return {};
  };
  struct Case {
    const char* channel;
    bool refuse;
    bool opens;
    std::optional<std::string> failed;  // the stage of the failure probe
  };
  const Case cases[] = {{"windows", false, true, std::nullopt},
                        {"windows", true, true, "open"},
                        {"web", false, false, "reload"},
                        {"dev", false, false, "target"}};
  for (const Case& c : cases) {
    testing::ScopedEnv channel_env("KOR_UPDATE_CHANNEL", c.channel);
    env::reset_for_tests();
    telemetry::Fixture f("http://127.0.0.1:9/api/t", telemetry::Share::Full);
    opened.clear();
    refuse = c.refuse;
    testing::log_lines().clear();
    open_target(true, open);
    const std::string url = net::site_url("/dl/latest/windows");
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{url} : std::vector<std::string>{}) << c.channel;
    std::vector<std::string> kinds;
    std::optional<std::string> stage;
    {
      telemetry::Locked t;
      for (const auto& e : t->events) {
        kinds.push_back(e.d.value("k", ""));
        if (e.d.value("k", "") == "update_fail") stage = e.d.value("stage", "");
      }
      if (!t->events.empty()) {
        EXPECT_EQ(t->events.front().d.value("banner", false), true) << c.channel;
      }
    }
    ASSERT_FALSE(kinds.empty()) << c.channel;
    EXPECT_EQ(kinds.front(), "update_tap") << c.channel;
    EXPECT_EQ(stage, c.failed) << c.channel;
    EXPECT_EQ(testing::count_logged("WARN kor_app::update: update: open " + url + ": link: refused"),
              c.refuse ? 1u : 0u)
        << c.channel;
  }
  env::reset_for_tests();
}

}  // namespace
}  // namespace kor::update
