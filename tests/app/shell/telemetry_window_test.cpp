// The game as a player starts it, posting to a server on the loopback address: nothing leaves
// before the consent question is answered, and a stored Full answer sends a batch.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;


TEST(WindowedTelemetry, NothingBeforeTheAnswerAndABatchAtAStoredFull) {
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "needs Xvfb";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  kor::test::HttpServer server(std::vector<kor::test::Step>(4, 200), 4);
  // What is sent is checked, not the picture: the light look.
  const test::Env env = {{"KOR_TELEMETRY_URL", server.url("/api/telemetry")},
                         {"KOR_TELEMETRY_EVERY", "1"},
                         {"KOR_LOOK", test::light_look_switch()}};
  const auto base = test::fresh_data_base();
  {
    // First start: the question is up, nothing is kept or sent.
    auto child = test::Child::start(test::window_env(display->name(), env));
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait_for("nothing is kept or sent until the player answers")) << child->output();
    ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
    EXPECT_FALSE(server.seen(1, 3s));
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << child->output();
    EXPECT_TRUE(server.requests().empty());
  }
  {
    std::ofstream(base / "Velmora" / "telemetry.ron") << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
  }
  auto child = test::Child::start(test::window_env(display->name(), env));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("telemetry: Full to http://127.0.0.1")) << child->output();
  ASSERT_TRUE(server.seen(1, test::kHang)) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const auto first = server.requests().at(0);
  EXPECT_EQ(first.target, "/api/telemetry");
  const nlohmann::json body = nlohmann::json::parse(first.body);
  EXPECT_EQ(body["schema"], 1);
  EXPECT_EQ(body["tier"], "full");
  EXPECT_EQ(body["iid"].get<std::string>().size(), 32u);
  EXPECT_EQ(body["events"].at(0)["n"], "start");
}

}  // namespace
}  // namespace kor::app
