// The game fetching the German voice pack from a server on the loopback address: the first start
// downloads, installs and caches it with its tag; the next start asks whether it changed and, on
// 304, installs the cached one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/shell/support.h"
#include "content/blobs.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

using test::slurp;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the game twice as a child process against one scripted server and one data directory, so
// the second run starts from the files the first left behind. Each pass checks both ends: the
// request the server recorded, and the pack and tag files on disk. The order matters, because the
// 304 scripted second only makes sense once a pack is cached.
TEST(HeadlessVoicePack, TheGameFetchesCachesAndRevalidatesAPack) {
  const fs::path base = test::fresh_data_base();
  const fs::path local = base / "local";
  const auto pack = content::voice_pack();
  kor::test::Step fetched = kor::test::Step::header(200, "ETag", "\"v1\"");
  // The explicit length keeps any zero bytes in the pack, which would otherwise end the string
  // early.
  fetched.body.assign(reinterpret_cast<const char*>(pack.data()), pack.size());
  kor::test::HttpServer server({fetched, kor::test::Step(304)}, 4);
  const test::Env env = {{"KOR_SIZE", "160x90"},
                         {"KOR_SCALE", "1"},
                         {"KOR_LOG", "info"},
                         {"KOR_LOG_STYLE", "never"},
                         {"KOR_LANG", "de"},
                         {"KOR_START", "1"},
                         {"KOR_DT", "0.05"},
                         {"KOR_CAPTURE", (base / "shot.png").string()},
                         {"KOR_CAPTURE_AT", "4"},
                         {"KOR_CAPTURE_AUDIO", (base / "sound.raw").string()},
                         {"LOCALAPPDATA", local.string()},
                         {"KOR_VOICE_URL", server.url("")},
                         {"KOR_LOOK", test::light_look_switch()}};  // the pack is checked, not the picture
  const std::string installed = "kor_audio::speech: voice (de): ";
  const fs::path cached = local / "Velmora" / "cache" / "voice" / "voice-de.bin";
  for (int start = 0; start < 2; ++start) {
    auto child = test::Child::start(env);
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_TRUE(child->wait_for(installed)) << child->output();
    EXPECT_EQ(child->wait_exit(), 0) << child->output();
    // Start 0 waits for one request in total, start 1 for two. It must be an ASSERT, since
    // at(start) below throws if that request never came.
    ASSERT_TRUE(server.seen(static_cast<std::size_t>(start + 1), test::kHang));
    const kor::test::SeenRequest r = server.requests().at(static_cast<std::size_t>(start));
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/play/voice-de.bin");
    // Stays empty when the header is absent, which differs from a header with an empty value.
    std::optional<std::string> condition;
    for (const auto& [name, value] : r.headers)
      if (name == "If-None-Match") condition = value;
    if (start == 0) {
      EXPECT_FALSE(condition) << "nothing cached yet";
    } else {
      EXPECT_EQ(condition, "\"v1\"") << "the next start asks whether it changed";
      EXPECT_EQ(test::count(child->output(), "the pack kept is bad"), 0) << child->output();
    }
    // On the second pass the 304 step was given no body, so a match means the cached bytes
    // survived revalidation.
    EXPECT_EQ(slurp(cached), fetched.body);
    // replace_extension edits its path in place, hence the copy; voice-de.bin becomes
    // voice-de.tag.
    EXPECT_EQ(slurp(fs::path(cached).replace_extension("tag")), "etag \"v1\"");
  }
}

}  // namespace
}  // namespace kor::app
