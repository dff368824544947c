// The game run headless files a scripted bug report at 2 s to a loopback server: one POST whose
// zstd body reads back to the text "ci" with a JPEG of the frame, and a report that found no
// server waits in the outbox for the next start, and through starts whose address sends nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "app/telemetry/bug.h"
#include "platform/files.h"
#include "report/messages.h"
#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;


// A run started at once, telemetry off, over the light look (the report is checked, its picture
// only for being one); with `at`, the report is asked for at that second.
test::Env bug_env(const std::string& url, std::optional<std::string> at) {
  return {{"KOR_SIZE", "320x180"}, {"KOR_SCALE", "1"},          {"KOR_LOG", "info"},   {"KOR_LOG_STYLE", "never"},
          {"KOR_DT", "0.03125"},   {"KOR_HEADLESS", "1"},         {"KOR_START", "1"},  {"KOR_BUG", std::move(at)},
          {"KOR_BUG_SEND", "ci"},  {"KOR_BUG_URL", url},         {"KOR_TELEMETRY_URL", ""},
          {"KOR_LOOK", test::light_look_switch()}};
}

TEST(HeadlessBugReport, AScriptedReportReachesTheServerOrWaitsForTheNextStart) {
  const auto base = test::fresh_data_base();
  // The address kept from an earlier report, damaged: kept aside when the form opens.
  std::filesystem::create_directories(base / "Velmora");
  const std::string damaged = "me\xFF@example.com";
  (void)platform::replace_file(base / "Velmora" / "bug-email.txt", std::span<const char>(damaged.data(), damaged.size()));
  {
    // No server yet: the port of a server already gone.
    const std::string gone = kor::test::closed_url("/api/bug");
    auto child = test::Child::start(bug_env(gone, "2"));
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait_for("bug: sending (2 chars, pause-menu)")) << child->output();
    EXPECT_EQ(test::count(child->output(), "bug-email.txt does not read (not UTF-8 text); kept as bug-email.txt.bad"), 1)
        << child->output();
    EXPECT_EQ(platform::read_file(base / "Velmora" / "bug-email.txt.bad"), damaged);
    std::optional<std::string> kept;
    test::eventually([&] {
      kept = platform::read_file(base / "Velmora" / "bug-outbox.txt");
      return kept && !kept->empty();
    });
    child->signal(SIGTERM);
    (void)child->wait_exit();
    ASSERT_TRUE(kept && !kept->empty()) << child->output();
  }
  kor::test::HttpServer server(std::vector<kor::test::Step>{[] {
                                 kor::test::Step s(200);
                                 s.body = R"({"id":42})";
                                 return s;
                               }(),
                                                            200});
  auto child = test::Child::start(bug_env(server.url("/api/bug"), std::nullopt));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(server.seen(1, test::kHang)) << child->output();
  child->signal(SIGTERM);
  (void)child->wait_exit();
  const auto first = server.requests().at(0);
  EXPECT_EQ(first.target, "/api/bug");
  ASSERT_GE(first.body.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(first.body[0]), 0x28);  // the zstd frame's magic
  const auto report = report::BugReport::from_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(first.body.data()), first.body.size()));
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->text, "ci");
  EXPECT_EQ(report->trigger, "pause-menu");
  EXPECT_EQ(report->screenshot_type, "image/jpeg");
  ASSERT_GT(report->screenshot.size(), 2u);
  EXPECT_EQ(report->screenshot[0], 0xFF);
  EXPECT_TRUE(report->aid.empty()) << "no ids before the player answered";
  EXPECT_FALSE(report->repro.empty());
}

// A report kept while the server was down stays in the outbox through starts whose address the
// client refuses (empty, of another scheme, not UTF-8), and one asked for in such a start is kept
// behind it; nothing reaches the server meanwhile, and the next start with a working address
// sends each once.
TEST(HeadlessBugReport, AKeptReportWaitsThroughStartsWhoseAddressIsRefused) {
  const auto base = test::fresh_data_base();
  const std::filesystem::path outbox = base / "Velmora" / "bug-outbox.txt";
  {
    const std::string gone = kor::test::closed_url("/api/bug");
    bug::Sender before(gone, [] { return std::uint64_t{1000}; });
    bug::PendingBugReport r;
    r.text = "from before";
    before.take(std::move(r));
    before.attempt();
  }
  const std::optional<std::string> queued = platform::read_file(outbox);
  ASSERT_TRUE(queued && test::count(*queued, "\n") == 1);
  kor::test::HttpServer server(std::vector<kor::test::Step>{200, 200, 200});
  const std::string port = std::to_string(server.port());
  struct Start {
    const char* what;
    std::string url;
    std::optional<std::string> at;  // a report asked for then
  };
  const Start starts[] = {{"an empty address", "", std::nullopt},
                          {"another scheme", "ftp://127.0.0.1:" + port + "/api/bug", std::nullopt},
                          {"an address that is not UTF-8", "http://127.0.0.1:" + port + "/api/bug\xff", "1"}};
  for (const Start& s : starts) {
    auto child = test::Child::start(bug_env(s.url, s.at));
    ASSERT_TRUE(child) << child.error().message;
    test::LogCursor log{*child};
    EXPECT_TRUE(log.next("bug: http: only http and https are used")) << s.what << "\n" << child->output();
    std::optional<std::string> kept;
    if (s.at) {
      EXPECT_TRUE(log.next("bug: sending (2 chars, pause-menu)")) << s.what << "\n" << child->output();
      EXPECT_TRUE(log.next("bug: http: only http and https are used")) << s.what << "\n" << child->output();
      test::eventually([&] {
        kept = platform::read_file(outbox);
        return kept && test::count(*kept, "\n") == 2;
      });
    }
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << s.what << "\n" << child->output();
    EXPECT_EQ(test::count(child->output(), "), dropped"), 0) << s.what << "\n" << child->output();
    kept = platform::read_file(outbox);
    ASSERT_TRUE(kept) << s.what;
    if (s.at) {
      EXPECT_TRUE(kept->starts_with(*queued)) << s.what;
      EXPECT_EQ(test::count(*kept, "\n"), 2) << s.what;
    } else {
      EXPECT_EQ(*kept, *queued) << s.what;
    }
  }
  EXPECT_TRUE(server.requests().empty());
  auto child = test::Child::start(bug_env(server.url("/api/bug"), std::nullopt));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(server.seen(2, test::kHang)) << child->output();
  ASSERT_TRUE(test::eventually([&] { return platform::read_file(outbox) == ""; })) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  std::vector<std::string> texts;
  for (const auto& r : seen) {
    const auto report = report::BugReport::from_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(r.body.data()), r.body.size()));
    ASSERT_TRUE(report) << report.error().message;
    texts.push_back(report->text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"from before", "ci"}));
}

// The switches that name an address are named in the log by a scheme and a host only where each
// is one: a secret before the scheme, where the host stands, in a user part that a slash ends
// early, where the port stands or past the path never reaches the log, whether the value is UTF-8
// text or not.
TEST(HeadlessAddresses, NoSecretInAnAddressSwitchReachesTheLog) {
  struct Value {
    const char* name;
    std::string value;
    std::string said;
  };
  const std::vector<std::vector<Value>> starts = {
      {{"KOR_BUG_URL", "token=s3cr3t ftp://nowhere/api/bug", "KOR_BUG_URL: \"(bad url)\" is not an http or https address"},
       {"KOR_TELEMETRY_URL", "ftp://key=s3cr3t/api/telemetry",
        "KOR_TELEMETRY_URL: \"(bad url)\" is not an http or https address"},
       {"KOR_VOICE_URL", "ftp://juno:s3/cr3t@nowhere/packs", "KOR_VOICE_URL: \"(bad url)\" is not https or http"},
       {"KOR_UPDATE_MANIFEST", "ftp://nowhere:s3cr3t/latest.json",
        "KOR_UPDATE_MANIFEST: \"(bad url)\" is no JSON text nor a file that reads"}},
      {{"KOR_BUG_URL", "token=s3cr3t https://127.0.0.1/api/bug\xff",
        "KOR_BUG_URL: the value is not UTF-8 text; nothing is sent"},
       {"KOR_TELEMETRY_URL", "https://key=s3cr3t/api/telemetry\xff",
        "KOR_TELEMETRY_URL: the value is not UTF-8 text; nothing is sent"},
       {"KOR_VOICE_URL", "https://juno:s3/cr3t@127.0.0.1/packs\xff",
        "KOR_VOICE_URL: the value is not UTF-8 text; nothing is sent"},
       {"KOR_UPDATE_MANIFEST", "https://127.0.0.1/latest.json?key=s3cr3t\xff",
        "KOR_UPDATE_MANIFEST: the value, an address at https://127.0.0.1, is not UTF-8 text; taken as unset"}},
  };
  for (const std::vector<Value>& values : starts) {
    const auto base = test::fresh_data_base();
    // A line in the outbox starts the bug sender, which reads its address.
    std::ofstream(base / "Velmora" / "bug-outbox.txt") << "\tAA\n";
    test::Env env = {{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "160x90"},       {"KOR_SCALE", "1"},
                     {"KOR_LOG", "info"},   {"KOR_LOG_STYLE", "never"},   {"KOR_LOOK", test::light_look_switch()}};
    for (const Value& v : values) env.emplace_back(v.name, v.value);
    auto child = test::Child::start(env);
    ASSERT_TRUE(child) << child.error().message;
    for (const Value& v : values) EXPECT_TRUE(child->wait_for(v.said)) << v.value << "\n" << child->output();
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << child->output();
    const std::string out = child->output();
    for (const char* hidden : {"s3cr3t", "s3/", "cr3t", "juno", "token=", "key="})
      EXPECT_EQ(out.find(hidden), std::string::npos) << hidden << "\n" << out;
  }
}

// A pipe in the outbox's place, with no writer, holds nothing up: the start reaches its first
// frame with the pipe kept aside, and a termination request ends it as ever.
TEST(HeadlessBugReport, APipeAsTheOutboxIsKeptAsideAndTheStartGoesOn) {
  const auto base = test::fresh_data_base();
  const std::filesystem::path outbox = base / "Velmora" / "bug-outbox.txt";
  std::filesystem::create_directories(outbox.parent_path());
  ASSERT_EQ(::mkfifo(outbox.c_str(), 0600), 0);
  auto child = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "160x90"}, {"KOR_SCALE", "1"},
                                   {"KOR_LOG", "info"}, {"KOR_LOG_STYLE", "never"}, {"KOR_TELEMETRY_URL", ""},
                                   {"KOR_LOOK", test::light_look_switch()}});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_EQ(test::count(child->output(), "bug-outbox.txt does not read (cannot be read); kept as bug-outbox.txt.bad"), 1)
      << child->output();
  EXPECT_TRUE(std::filesystem::is_fifo(outbox.string() + ".bad"));
}

}  // namespace
}  // namespace kor::app
