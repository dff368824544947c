// The telemetry sender against a loopback server: the status rule, the back-off, consent.
#include <gtest/gtest.h>

#include <thread>

#include "app/settings/store.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "app/settings/support.h"
#include "support/http_server.h"
#include "app/telemetry/fixture.h"

namespace kor::telemetry {
namespace {

using test::HttpServer;
using test::Step;

TEST(TelemetryHttp, StatusRuleAndNoRedirects) {
  HttpServer server({{200}, {404}, {429}, {400}, {503}, Step::header(302, "Location", "/elsewhere"), Step::hang_up()});
  net::Agent agent(net::agent_config(5));
  const std::vector<net::Delivery> want = {net::Delivery::Sent,    net::Delivery::Retry, net::Delivery::Retry,
                                           net::Delivery::Refused, net::Delivery::Retry, net::Delivery::Retry,
                                           net::Delivery::Retry};
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(post_json(agent, server.url("/api/telemetry"), R"({"a":1})"), want[i]) << i;
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), want.size());  // the 302 was not followed
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/telemetry");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  bool json = false;
  for (const auto& [k, v] : seen[0].headers) json |= k == "Content-Type" && v == "application/json";
  EXPECT_TRUE(json);
  // Only http and https leave the machine.
  EXPECT_FALSE(platform::http::allowed_scheme("file:///etc/passwd"));
  EXPECT_EQ(platform::http::origin("https://user:pw@example.com:8443/api/t?iid=1"), "https://example.com");
}

// Once the status line has come, the call is answered whatever becomes of the rest: the body
// holds what arrived, at most the cap, and says why it stops there; before it, nothing is.
TEST(TelemetryHttp, AnAnswerThatBreaksOffKeepsItsStatus) {
  constexpr std::size_t kCap = 1000;
  const std::string body = R"({"id":7})";
  for (const auto& b : test::broken_answers(201, body, kCap)) {
    HttpServer server({b.step, b.step});
    net::Agent agent(net::agent_config(5));
    platform::http::Request request;
    request.method = "POST";
    request.url = server.url("/api/telemetry");
    request.max_body = kCap;
    const auto answer = agent.send(request);
    ASSERT_TRUE(answer) << b.what << ": " << answer.error().message;
    EXPECT_EQ(answer->status, 201) << b.what;
    EXPECT_FALSE(answer->whole()) << b.what;
    EXPECT_LE(answer->body.size(), kCap) << b.what;
    EXPECT_TRUE(b.step.body.starts_with(answer->body)) << b.what;
    // A batch the server took stays taken.
    EXPECT_EQ(post_json(agent, server.url("/api/telemetry"), "{}"), net::Delivery::Sent) << b.what;
  }
  HttpServer whole({[&] {
    Step s(200);
    s.body = body;
    return s;
  }()});
  net::Agent agent(net::agent_config(5));
  platform::http::Request request;
  request.url = whole.url("/");
  const auto answer = agent.send(request);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->whole()) << answer->cut;
  EXPECT_EQ(answer->body, body);
}

TEST(TelemetrySender, FullBatchSentAndBackoffDoubles) {
  std::vector<Step> script(1, Step{200});
  for (int i = 0; i < 8; ++i) script.push_back({503});
  HttpServer server(script);
  Fixture f(server.url("/api/telemetry"), Share::Full);
  {
    Locked t;
    t->event("start", Json::object());
    t->event("menu", Json{{"action", "play"}});
    t->build_batches();
    ASSERT_EQ(t->pending.size(), 1u);
  }
  f.settle();
  {
    Locked t;
    EXPECT_TRUE(t->pending.empty());
  }
  const Json body = Json::parse(server.requests().at(0).body);
  EXPECT_EQ(body["schema"], 1);
  EXPECT_EQ(body["tier"], "full");
  EXPECT_EQ(body["events"].size(), 2u);
  // Failures: again after 30, 60, 120 ... seconds of the session clock, the batch kept.
  {
    Locked t;
    t->event("menu", Json{{"action", "x"}});
    t->build_batches();
  }
  for (const double wait : {30.0, 60.0, 120.0, 240.0}) {
    f.settle();
    Locked t;
    EXPECT_DOUBLE_EQ(t->next_try, f.now + wait);
    EXPECT_EQ(t->pending.size(), 1u);
    f.now = t->next_try - 1;
    t->pump();
    EXPECT_FALSE(t->in_flight) << "tried early";
    f.now = t->next_try;
  }
  EXPECT_EQ(server.requests().size(), 5u);
}

// A batch the server could not take stays as one outbox line, and the next start sends it.
TEST(TelemetrySender, A503KeepsTheLineAndTheNextStartDrainsIt) {
  testing::clear_data_folder();
  std::string body;
  {
    HttpServer server(std::vector<Step>{503});
    Fixture f(server.url("/api/telemetry"), Share::Full);
    {
      Locked t;
      t->event("menu", Json{{"action", "play"}});
      t->build_batches();
      t->save_outbox();
      body = t->pending.at(0).body;
    }
    f.settle();
    Locked t;
    t->save_outbox();
    EXPECT_EQ(t->pending.size(), 1u);
  }
  const std::optional<std::string> kept = testing::read_data_file(std::string(kOutboxFile));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "f\t" + body + "\n");
  // The next start: the line is read back, sent, and the file emptied.
  HttpServer server(std::vector<Step>{200});
  Fixture f(server.url("/api/telemetry"), Share::Full);
  {
    Locked t;
    t->restore_outbox();
    ASSERT_EQ(t->pending.size(), 1u);
    t->pump();
  }
  f.settle();
  {
    Locked t;
    t->save_outbox();
    EXPECT_TRUE(t->pending.empty());
  }
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, body);
  EXPECT_EQ(testing::read_data_file(std::string(kOutboxFile)), "");
}

// The batch's header keys in byte order at each level, the iid at Full only, and the events
// after them.
// KOR_TELEMETRY turns statistics off at "0" only, over any address; every other value, an unknown
// word or an empty one too, turns them on to the built-in address unless KOR_TELEMETRY_URL is set,
// which then decides. None of it is warned about.
TEST(TelemetryEndpoint, TheSwitchTurnsStatisticsOffAtZeroAndOnAtAnyOtherValue) {
  struct Case {
    std::optional<std::string> on, url;
    std::optional<std::string> endpoint;
  };
  const std::string here = "http://127.0.0.1:9/api/telemetry";
  const Case cases[] = {{"0", std::nullopt, ""},
                        {"0", here, ""},
                        {"1", std::nullopt, default_url(0)},
                        {"zzz", std::nullopt, default_url(0)},
                        {"", std::nullopt, default_url(0)},
                        {"00", std::nullopt, default_url(0)},
                        {"zzz", here, here},
                        {"zzz", "", ""},
                        {std::nullopt, std::nullopt, std::nullopt}};
  testing::log_lines().clear();
  for (const Case& c : cases) {
    testing::ScopedEnv on("KOR_TELEMETRY", c.on);
    testing::ScopedEnv url("KOR_TELEMETRY_URL", c.url);
    EXPECT_EQ(endpoint_url(), c.endpoint) << c.on.value_or("-") << " " << c.url.value_or("-");
    EXPECT_EQ(is_off(), c.endpoint == "") << c.on.value_or("-") << " " << c.url.value_or("-");
  }
  EXPECT_TRUE(testing::log_lines().empty()) << testing::log_lines().front();
}

TEST(TelemetryBatch, HeaderOrder) {
  struct Case {
    Share share;
    std::vector<std::string> keys;
    const char* tier;
  };
  const Case cases[] = {
      {Share::Full, {"aid", "app", "iid", "lang", "platform", "schema", "sid", "tier", "events"}, "full"},
      {Share::Audience, {"aid", "app", "lang", "platform", "schema", "sid", "tier", "events"}, "audience"},
  };
  HttpServer server(std::vector<Step>{});
  for (const Case& c : cases) {
    Fixture f(server.url("/api/telemetry"), c.share);
    Locked t;
    t->saved.iid = std::string(32, 'c');
    t->event("beat", Json{{"s", 60}});
    t->build_batches();
    ASSERT_EQ(t->pending.size(), 1u);
    const std::string& text = t->pending.front().body;
    std::size_t at = 0;
    for (const std::string& key : c.keys) {
      const std::size_t found = text.find("\"" + key + "\":", at);
      ASSERT_NE(found, std::string::npos) << key << " in " << text;
      at = found;
    }
    const Json body = Json::parse(text);
    EXPECT_EQ(body.contains("iid"), c.share == Share::Full);
    EXPECT_EQ(body["tier"], c.tier);
    EXPECT_EQ(body["app"], "1.0.0");
    EXPECT_EQ(body["platform"], "linux");
  }
}

TEST(TelemetryConsent, NothingBeforeTheAnswerAndNothingAtOff) {
  HttpServer server(std::vector<Step>{200, 200});
  {
    Fixture f(server.url("/api/telemetry"), Share::Full, /*asked=*/false);
    Locked t;
    t->event("start", Json::object());
    t->build_batches();
    EXPECT_TRUE(t->pending.empty());
  }
  {
    Fixture f(server.url("/api/telemetry"), Share::Off);
    Locked t;
    t->pending.push_back({kFullBatch, R"({"events":[]})", 1});
    t->apply_share();
    EXPECT_TRUE(t->pending.empty());
    t->pending.push_back({kAudienceBatch, R"({"events":[]})", 2});
    t->pump();
    EXPECT_FALSE(t->in_flight);
  }
  {
    // Audience keeps only the session marks, and drops a Full batch restored from before.
    Fixture f(server.url("/api/telemetry"), Share::Audience);
    Locked t;
    t->pending.push_back({kFullBatch, R"({"iid":"x","events":[]})", 1});
    t->apply_share();
    EXPECT_TRUE(t->pending.empty());
    t->event("menu", Json::object());
    t->event("beat", Json{{"s", 60}, {"map", "lake"}});
    t->build_batches();
    ASSERT_EQ(t->pending.size(), 1u);
    const Json body = Json::parse(t->pending.front().body);
    EXPECT_FALSE(body.contains("iid"));
    ASSERT_EQ(body["events"].size(), 1u);
    EXPECT_EQ(body["events"][0]["n"], "beat");
    EXPECT_EQ(body["events"][0]["d"], Json({{"s", 60}}));
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kor::telemetry
