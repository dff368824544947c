// The update check: the manifest rule, its limits, and the fetch against a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/settings/support.h"
#include "app/telemetry/update.h"
#include "support/endless_file.h"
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
  start(true, server.url(""));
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
  start(true, server.url(""));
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
  start(true, server.url(""));
  wait_parsed();
  EXPECT_FALSE(available().first);
  bool named = false;
  for (const std::string& line : testing::log_lines()) named |= line.find("update: parse: ") != std::string::npos;
  EXPECT_TRUE(named);
  start(true, server.url(""));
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
    start(true, server.url(""));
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
  start(true, server.url(""));
  wait_parsed();
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(available(), std::make_pair(true, std::uint64_t{700}));
}

}  // namespace
}  // namespace kor::update
