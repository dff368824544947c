// The telemetry sender against a loopback server: the status rule, the back-off, consent.
#include <gtest/gtest.h>

#include <thread>

#include "app/telemetry/record.h"
#include "support/http_server.h"

namespace kor::telemetry {
namespace {

using test::HttpServer;
using test::Step;

// A record installed as the process's, on a clock the test moves.
struct Fixture {
  double now = 0;
  Telemetry* t = nullptr;
  Fixture(std::string url, Share share, bool asked = true) {
    auto made = std::make_unique<Telemetry>();
    made->url = std::move(url);
    made->enabled = true;
    made->saved.share = share;
    made->saved.asked = asked;
    made->saved.aid = std::string(32, 'a');
    made->sid = std::string(32, 'b');
    made->clock = [this] { return now; };
    t = made.get();
    install(std::move(made));
  }
  ~Fixture() { install(nullptr); }
  // Pumps until the batch in flight has its answer (two seconds at most).
  void settle() {
    for (int i = 0; i < 200; ++i) {
      {
        Locked lock;
        lock->pump();
        if (!lock->in_flight) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "no answer";
  }
};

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
