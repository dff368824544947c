// Voice-pack downloads against a loopback server: the cache with its validator, conditional
// requests, 304, 404, bad packs fetched or kept, and what is never asked for.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/comms/packs.h"
#include "app/settings/support.h"
#include "audio/speech.h"
#include "content/blobs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "support/http_server.h"

namespace kor::comms::speech {
namespace {

using kor::test::HttpServer;
using kor::test::Step;

std::string good_pack() {
  const auto bytes = content::voice_pack();
  return std::string(bytes.begin(), bytes.end());
}

// LOCALAPPDATA in a temporary folder of its own for each test.
class VoicePacks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "kor-voice-XXXXXX").string();
    root_ = ::mkdtemp(templ.data());
    ::setenv("LOCALAPPDATA", root_.c_str(), 1);
    folder_ = root_ / "Velmora" / "cache" / "voice";
  }
  void TearDown() override {
    ::unsetenv("LOCALAPPDATA");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path pack(std::string_view code) const { return folder_ / audio::speech::file_name(code); }
  std::filesystem::path tag(std::string_view code) const {
    std::filesystem::path p = pack(code);
    return p.replace_extension("tag");
  }
  void seed(std::string_view code, const std::string& bytes, const std::string& tag_text) const {
    std::filesystem::create_directories(folder_);
    std::ofstream(pack(code), std::ios::binary) << bytes;
    std::ofstream(tag(code), std::ios::binary) << tag_text;
  }
  static std::optional<std::string> header(const kor::test::SeenRequest& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    return std::nullopt;
  }
  std::filesystem::path root_, folder_;
};

TEST_F(VoicePacks, AFirstDownloadIsCachedWithItsTagAndEndsTheList) {
  const std::vector<std::string> codes = {"ja", "ko"};
  // The script's body: the built-in pack stands in for a Japanese one.
  HttpServer packs({[] {
    Step s = Step::header(200, "ETag", "\"v1\"");
    s.body = good_pack();
    return s;
  }()});
  fetch_native(codes, packs.url(""));
  ASSERT_EQ(packs.requests().size(), 1u);
  EXPECT_EQ(packs.requests()[0].target, "/play/voice-ja.bin");
  EXPECT_FALSE(header(packs.requests()[0], "If-None-Match"));
  EXPECT_NE(audio::speech::pack_for("ja"), nullptr);
  EXPECT_EQ(platform::read_file(pack("ja")), good_pack());
  EXPECT_EQ(platform::read_file(tag("ja")), "etag \"v1\"");
  // Installed: the list is done, for that language and every later one.
  fetch_native(codes, packs.url(""));
  EXPECT_EQ(packs.requests().size(), 1u);
}

TEST_F(VoicePacks, AKeptPackIsRevalidatedAnd304InstallsIt) {
  seed("ko", good_pack(), "etag \"v7\"\n");
  HttpServer server(std::vector<Step>{304});
  fetch_native(std::vector<std::string>{"ko"}, server.url(""));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(header(server.requests()[0], "If-None-Match"), "\"v7\"");
  EXPECT_NE(audio::speech::pack_for("ko"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(pack("ko")));
}

TEST_F(VoicePacks, A404RemovesBothFilesAndLeavesNoPack) {
  seed("zh-Hans", good_pack(), "date Tue, 01 Dec 2026 10:00:00 GMT");
  HttpServer server(std::vector<Step>{404});
  fetch_native(std::vector<std::string>{"zh-Hans"}, server.url(""));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(header(server.requests()[0], "If-Modified-Since"), "Tue, 01 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(audio::speech::pack_for("zh-Hans"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(pack("zh-Hans")));
  EXPECT_FALSE(std::filesystem::exists(tag("zh-Hans")));
}

// A bad download is never written; the kept pack is used. A validator with a control byte is
// not kept, and a tag file that does not read adds no header and is kept aside.
TEST_F(VoicePacks, BadPacksAndBadTags) {
  seed("fr-FR", good_pack(), "etag \"a\x01\"");
  Step garbage = Step::header(200, "ETag", "\"new\"");
  garbage.body = "KORVOX01 but nothing after";
  HttpServer server({garbage});
  kor::testing::log_lines().clear();
  fetch_native(std::vector<std::string>{"fr-FR"}, server.url(""));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(header(server.requests()[0], "If-None-Match"));
  EXPECT_NE(audio::speech::pack_for("fr-FR"), nullptr) << "the kept pack";
  EXPECT_EQ(platform::read_file(pack("fr-FR")), good_pack());
  EXPECT_EQ(platform::read_file(tag("fr-FR").string() + ".bad"), "etag \"a\x01\"");
  EXPECT_FALSE(std::filesystem::exists(tag("fr-FR")));

  // A kept pack that no longer parses is kept aside, and its tag goes, when the server fails.
  seed("es-ES", "not a pack", "etag x");
  Step odd = Step::header(200, "ETag", "\"b\x01\"");
  odd.body = good_pack();
  HttpServer failing({{500}, odd});
  fetch_native(std::vector<std::string>{"es-ES", "es-419"}, failing.url(""));
  EXPECT_EQ(audio::speech::pack_for("es-ES"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(pack("es-ES")));
  EXPECT_EQ(platform::read_file(pack("es-ES").string() + ".bad"), "not a pack");
  EXPECT_FALSE(std::filesystem::exists(tag("es-ES")));
  EXPECT_EQ(kor::testing::count_logged("voice (fr-FR): voice-fr-FR.tag does not read; kept as voice-fr-FR.tag.bad"), 1u);
  EXPECT_EQ(kor::testing::count_logged("voice (es-ES): voice-es-ES.bin does not read; kept as voice-es-ES.bin.bad"), 1u);
  // The next language: fetched and kept, its validator not.
  ASSERT_EQ(failing.requests().size(), 2u);
  EXPECT_NE(audio::speech::pack_for("es-419"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(pack("es-419")));
  EXPECT_FALSE(std::filesystem::exists(tag("es-419")));
}

TEST_F(VoicePacks, NothingIsAskedForOutsideTheRules) {
  HttpServer server(std::vector<Step>{200});
  // An unknown code never becomes a path or a URL; plain http to another host is refused.
  fetch_native(std::vector<std::string>{"../../x", "de"}, "http://192.0.2.1");
  EXPECT_EQ(audio::speech::pack_for("de"), nullptr);
  // Without any cache folder (no LOCALAPPDATA, XDG_CACHE_HOME or HOME) nothing is downloaded.
  const std::optional<std::string> home = platform::env_text("HOME");
  ::setenv("LOCALAPPDATA", "", 1);
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("HOME");
  fetch_native(std::vector<std::string>{"de"}, server.url(""));
  if (home) ::setenv("HOME", home->c_str(), 1);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(known_pack("zh-Hans"));
  EXPECT_FALSE(known_pack("en"));
}

// Without LOCALAPPDATA the packs go to the user's cache folder: XDG_CACHE_HOME, else ~/.cache.
TEST_F(VoicePacks, ElsewhereThePacksGoToTheUsersCacheFolder) {
  const std::optional<std::string> home = platform::env_text("HOME"), xdg = platform::env_text("XDG_CACHE_HOME");
  struct Case {
    std::optional<std::string> local, xdg, home;
    std::optional<std::filesystem::path> folder;
  };
  const std::string r = root_.string();
  for (const Case& k : {Case{r, r + "/xdg", r, root_ / "Velmora" / "cache" / "voice"},
                        Case{"", r + "/xdg", r, root_ / "xdg" / "Velmora" / "voice"},
                        Case{std::nullopt, "relative", r, root_ / ".cache" / "Velmora" / "voice"},
                        Case{std::nullopt, std::nullopt, std::nullopt, std::nullopt}}) {
    const auto put = [](const char* name, const std::optional<std::string>& v) {
      if (v) ::setenv(name, v->c_str(), 1);
      else ::unsetenv(name);
    };
    put("LOCALAPPDATA", k.local);
    put("XDG_CACHE_HOME", k.xdg);
    put("HOME", k.home);
    EXPECT_EQ(cache_folder(), k.folder) << k.local.value_or("-") << " " << k.xdg.value_or("-");
  }
  if (home) ::setenv("HOME", home->c_str(), 1);
  if (xdg) ::setenv("XDG_CACHE_HOME", xdg->c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
}

// The loopback rule reads the host as the client does: a user part that looks like this machine
// does not let plain http reach another host (127.0.0.2 stands in for one).
TEST_F(VoicePacks, PlainHttpReachesThisMachineOnly) {
  HttpServer elsewhere(std::vector<Step>{[] {
                         Step s(200);
                         s.body = good_pack();
                         return s;
                       }()},
                       16, "127.0.0.2");
  const std::string at = "127.0.0.2:" + std::to_string(elsewhere.port());
  ASSERT_EQ(audio::speech::pack_for("es-ES"), nullptr) << "a pack no other test installs";
  for (const std::string& base : {"http://127.0.0.1:1@" + at, "http://localhost:80@" + at, "http://[::1]:1@" + at,
                                  "http://127.0.0.1@" + at, "http://" + at})
    fetch_native(std::vector<std::string>{"es-ES"}, base);
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_EQ(audio::speech::pack_for("es-ES"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(pack("es-ES")));
}


// A tag or a pack larger than any the game writes is not read whole: it goes aside with one
// warning, and the pack is asked for afresh, with no condition.
TEST_F(VoicePacks, OversizedTagsAndPacksGoAsideAndThePackIsAskedForAfresh) {
  struct Case {
    std::string code;
    bool big_pack;  // else a big tag
  };
  for (const Case& c : {Case{"de", false}, Case{"zh-Hans", true}}) {
    seed(c.code, good_pack(), c.big_pack ? "etag \"v1\"" : "etag \"" + std::string(8192, 'a') + "\"");
    // A sparse file: its size is past the cap, its blocks few.
    if (c.big_pack) std::filesystem::resize_file(pack(c.code), kMaxPackBytes + 1);
    HttpServer server(std::vector<Step>{404});
    kor::testing::log_lines().clear();
    fetch_native(std::vector<std::string>{c.code}, server.url(""));
    ASSERT_EQ(server.requests().size(), 1u) << c.code;
    EXPECT_FALSE(header(server.requests()[0], "If-None-Match")) << c.code;
    const std::filesystem::path aside = (c.big_pack ? pack(c.code) : tag(c.code)).string() + ".bad";
    EXPECT_TRUE(std::filesystem::exists(aside)) << c.code;
    const std::vector<std::string>& lines = kor::testing::log_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("WARN"); }), 1)
        << c.code;
  }
}

// A 304 over a kept pack that no longer reads sets it aside with its tag, and the pack is asked
// for again at once with no condition, once: the session has its voice when the server sends it.
// It installs "zh-Hans", which the tests before it leave without a pack.
TEST_F(VoicePacks, A304OverAKeptPackThatDoesNotReadAsksAgainAtOnce) {
  struct Case {
    const char* what;
    Step second;
    bool voiced;
  };
  Step fresh = Step::header(200, "ETag", "\"v2\"");
  fresh.body = good_pack();
  for (const Case& c : {Case{"a 304 again", 304, false}, Case{"the pack", fresh, true}}) {
    seed("zh-Hans", "not a pack", "etag \"v1\"");
    HttpServer server(std::vector<Step>{304, c.second});
    kor::testing::log_lines().clear();
    fetch_native(std::vector<std::string>{"zh-Hans"}, server.url(""));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u) << c.what;
    EXPECT_EQ(header(seen[0], "If-None-Match"), "\"v1\"") << c.what;
    EXPECT_FALSE(header(seen[1], "If-None-Match")) << c.what;
    EXPECT_EQ(platform::read_file(pack("zh-Hans").string() + ".bad"), "not a pack") << c.what;
    EXPECT_EQ(kor::testing::count_logged("voice (zh-Hans): voice-zh-Hans.bin does not read; kept as voice-zh-Hans.bin.bad"),
              1u)
        << c.what;
    EXPECT_EQ(audio::speech::pack_for("zh-Hans") != nullptr, c.voiced) << c.what;
    EXPECT_EQ(platform::read_file(pack("zh-Hans")), c.voiced ? std::optional(good_pack()) : std::nullopt) << c.what;
    EXPECT_EQ(platform::read_file(tag("zh-Hans")), c.voiced ? std::optional<std::string>("etag \"v2\"") : std::nullopt)
        << c.what;
  }
}

// A pack that is no file (a folder in its place) goes aside with its tag and one warning before
// anything is asked, so the request is unconditional: the server sends the pack afresh instead
// of a 304 for one that never reads.
TEST_F(VoicePacks, APackThatIsNoFileGoesAsideWithItsTagAndIsAskedForAfresh) {
  std::filesystem::create_directories(pack("de") / "inside");
  std::ofstream(tag("de"), std::ios::binary) << "etag \"v1\"";
  HttpServer server(std::vector<Step>{404});
  kor::testing::log_lines().clear();
  fetch_native(std::vector<std::string>{"de"}, server.url(""));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(header(server.requests()[0], "If-None-Match"));
  EXPECT_TRUE(std::filesystem::is_directory(pack("de").string() + ".bad/inside"));
  EXPECT_EQ(platform::read_file(tag("de").string() + ".bad"), "etag \"v1\"");
  EXPECT_EQ(kor::testing::count_logged("WARN"), 1u);
  EXPECT_EQ(kor::testing::count_logged("voice (de): voice-de.bin does not read; kept as voice-de.bin.bad"), 1u);
}

// A download that breaks off after its 200 is no pack: nothing is written or installed.
TEST_F(VoicePacks, ADownloadCutShortIsNeitherKeptNorInstalled) {
  for (const auto& b : kor::test::broken_answers(200, good_pack(), kMaxPackBytes)) {
    HttpServer server({b.step});
    kor::testing::log_lines().clear();
    fetch_native(std::vector<std::string>{"de"}, server.url(""));
    EXPECT_EQ(audio::speech::pack_for("de"), nullptr) << b.what;
    EXPECT_FALSE(std::filesystem::exists(pack("de"))) << b.what;
    EXPECT_GE(kor::testing::count_logged("voice (de): "), 1u) << b.what;
  }
}

// The user part of the pack URL, a password with it, never reaches the log: a failure names the
// scheme and the host only.
TEST_F(VoicePacks, NoLogLineNamesTheUserOfThePackURL) {
  HttpServer server(std::vector<Step>{500});
  const std::string base = "http://juno:secret@127.0.0.1:" + std::to_string(server.port());
  kor::testing::log_lines().clear();
  fetch_native(std::vector<std::string>{"de"}, base);
  ASSERT_EQ(server.requests().size(), 1u);
  {
    kor::testing::ScopedEnv url("KOR_VOICE_URL", "ftp://juno:secret@nowhere/packs");
    (void)pack_base();
  }
  EXPECT_GE(kor::testing::count_logged("voice (de): http://127.0.0.1: HTTP 500"), 1u);
  EXPECT_GE(kor::testing::count_logged("KOR_VOICE_URL: \"ftp://nowhere\""), 1u);
  for (const std::string& line : kor::testing::log_lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("juno"), std::string::npos) << line;
  }
}

// A pack address that is not UTF-8 fetches nothing, never from the built-in host, and no log line
// names its user; the pack kept in the cache is still the voice.
TEST_F(VoicePacks, APackAddressThatIsNotUtf8FetchesNothing) {
  seed("ja", good_pack(), "etag \"v1\"");
  HttpServer server(std::vector<Step>{304});
  kor::testing::ScopedEnv url("KOR_VOICE_URL", "http://juno:secret@127.0.0.1:" + std::to_string(server.port()) + "\xff");
  kor::testing::log_lines().clear();
  const std::string base = pack_base();
  EXPECT_EQ(base, "");
  fetch_native(std::vector<std::string>{"ja"}, base);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_NE(audio::speech::pack_for("ja"), nullptr);
  for (const std::string& line : kor::testing::log_lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("juno"), std::string::npos) << line;
  }
}

// The tag names the pack on the disk: a newer pack that cannot be written (the kept one is
// read-only) is used for the session but leaves no tag, so that the next start does not take the
// old pack for the new one. It installs "de": the last test of the file to ask for it.
TEST_F(VoicePacks, APackThatCannotBeWrittenLeavesNoTag) {
  seed("de", good_pack(), "etag \"v1\"");
  std::filesystem::permissions(pack("de"), std::filesystem::perms::owner_read);
  Step newer = Step::header(200, "ETag", "\"v2\"");
  newer.body = good_pack();
  HttpServer server({newer});
  kor::testing::log_lines().clear();
  fetch_native(std::vector<std::string>{"de"}, server.url(""));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(header(server.requests()[0], "If-None-Match"), "\"v1\"");
  EXPECT_NE(audio::speech::pack_for("de"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(tag("de")));
  EXPECT_EQ(kor::testing::count_logged("WARN kor_app::speech::packs::native: voice (de): the pack is not kept: Permission denied"), 1u);
}

}  // namespace
}  // namespace kor::comms::speech
