// What stands where the game reads a file and is no file: a pipe that no writer holds, a folder,
// a device. Every reader comes back at once as from a file that does not read; the game's own
// files (the data folder, the voice cache) are kept aside as damaged ones are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/comms/packs.h"
#include "app/settings/store.h"
#include "app/telemetry/bug.h"
#include "app/telemetry/update.h"
#include "content/blobs.h"
#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

namespace fs = std::filesystem;
using kor::test::HttpServer;
using kor::test::Step;

enum class Kind { Fifo, Folder, Device };
constexpr const char* kKindNames[] = {"a pipe with no writer", "a folder", "/dev/zero"};

void make(Kind kind, const fs::path& at) {
  fs::create_directories(at.parent_path());
  switch (kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    case Kind::Folder: fs::create_directories(at / "inside"); break;
    case Kind::Device: fs::create_symlink("/dev/zero", at); break;
  }
}

// Whether anything, a link to a device included, is at the path.
bool there(const fs::path& at) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(at, ec));
}

// Runs `read` on a thread of its own; false when it did not come back by the ceiling, which only
// a hang reaches. A reader held in its open by the pipe is then let go (a writer comes and goes),
// so that the test ends.
bool comes_back(const std::function<void()>& read, const fs::path& at) {
  std::future<void> done = std::async(std::launch::async, read);
  if (done.wait_for(test::kHang) == std::future_status::ready) return true;
  const int fd = ::open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

std::string good_pack() {
  const auto bytes = content::voice_pack();
  return std::string(bytes.begin(), bytes.end());
}

struct Reader {
  const char* what;
  // Where it reads, for a data folder at `base`.
  std::function<fs::path(const fs::path& base)> where;
  // Reads; false when it took something there for a file.
  std::function<bool(const fs::path& at)> read;
  bool kept_aside;  // the game's own file: kept aside with one warning
};

TEST(FileReaders, WhatIsNoFileDoesNotReadAndHoldsNoReader) {
  const std::string manifest = R"({"channels":{"windows":{"build":700}}})";
  Step site(200);
  site.body = manifest;
  HttpServer updates(std::vector<Step>(3, site));
  HttpServer packs(std::vector<Step>(3, Step(404)));
  const auto voice = [](const fs::path& base) { return base / "local" / "Velmora" / "cache" / "voice"; };
  const std::vector<Reader> readers = {
      {"a store file", [](const fs::path&) { return store::data_dir() / "tune.ron"; },
       [](const fs::path&) { return !store::load_text("tune.ron", tune::kMaxFileBytes); }, true},
      {"the bug outbox", [](const fs::path&) { return store::data_dir() / "bug-outbox.txt"; },
       [](const fs::path&) {
         bug::resume_outbox();
         return true;
       },
       true},
      {"the manifest switch", [](const fs::path& base) { return base / "latest.json"; },
       [&](const fs::path& at) {
         test::ScopedEnv named("KOR_UPDATE_MANIFEST", at.string());
         const std::size_t asked = updates.requests().size();
         update::start({.enabled = true, .site = true}, updates.url(""));
         // The manifest did not read: the site's is asked for.
         return updates.seen(asked + 1, test::kHang) && test::eventually([] { return !update::in_flight(); });
       },
       false},
      {"the voice tag", [&](const fs::path& base) { return voice(base) / "voice-ko.tag"; },
       [&](const fs::path& at) {
         std::ofstream(fs::path(at).replace_extension("bin"), std::ios::binary) << good_pack();
         const std::size_t asked = packs.requests().size();
         comms::speech::fetch_native(std::vector<std::string>{"ko"}, packs.url(""));
         // Asked for without a condition.
         const auto seen = packs.requests();
         if (seen.size() != asked + 1) return false;
         for (const auto& [name, value] : seen.back().headers)
           if (name == "If-None-Match" || name == "If-Modified-Since") return false;
         return true;
       },
       true},
      {"the voice pack", [&](const fs::path& base) { return voice(base) / "voice-ko.bin"; },
       [](const fs::path& at) {
         const fs::path tag = fs::path(at).replace_extension("tag");
         std::ofstream(tag, std::ios::binary) << "etag \"v1\"";
         // The tag that named it goes aside with it.
         return !comms::speech::load_cached_pack("ko", at, tag) && !there(tag) && there(tag.string() + ".bad");
       },
       true},
  };
  std::size_t switch_warnings = 0;
  for (const Reader& r : readers)
    for (const Kind kind : {Kind::Fifo, Kind::Folder, Kind::Device}) {
      const std::string name = std::string(r.what) + " as " + kKindNames[static_cast<int>(kind)];
      const fs::path base = test::fresh_data_base();
      test::ScopedEnv local("LOCALAPPDATA", (base / "local").string());
      const fs::path at = r.where(base);
      make(kind, at);
      test::clear_log();
      bool read_nothing = false;
      ASSERT_TRUE(comes_back([&] { read_nothing = r.read(at); }, at)) << name << " held its reader";
      EXPECT_TRUE(read_nothing) << name;
      if (r.kept_aside) {
        EXPECT_FALSE(there(at)) << name;
        EXPECT_TRUE(there(at.string() + ".bad")) << name;
        EXPECT_EQ(test::count_logged(at.filename().string() + " does not read"), 1u) << name;
      } else {
        // A switch names the player's own file: it stays where it is.
        EXPECT_TRUE(there(at)) << name;
        switch_warnings += test::count_logged("KOR_UPDATE_MANIFEST: \"" + at.string() +
                                              "\" is no JSON text nor a file that reads; the site's manifest instead");
      }
    }
  // The switch's warning is one a process.
  EXPECT_EQ(switch_warnings, 1u);
}

}  // namespace
}  // namespace kor::app
