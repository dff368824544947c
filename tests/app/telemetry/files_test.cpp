// Telemetry's files in the data folder read through their real readers: the consent record and
// the update check's numbers kept aside when damaged (a leading byte-order mark is no damage),
// and the outbox read line by line, so that one bad line costs no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/settings/support.h"
#include "app/telemetry/bug.h"
#include "app/telemetry/fixture.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "support/http_server.h"

namespace kor::telemetry {
namespace {

settings::Saved answered() {
  settings::Saved s;
  s.share = Share::Full;
  s.asked = true;
  s.aid = std::string(32, 'a');
  s.aid_born = now_ms();
  s.iid = std::string(32, 'c');
  return s;
}

TEST(TelemetryFiles, TheConsentRecordIsReadPastAByteOrderMarkAndKeptAsideWhenDamaged) {
  testing::clear_data_folder();
  testing::write_data_file("telemetry.ron", "\xEF\xBB\xBF" + *answered().to_text());
  testing::log_lines().clear();
  start();
  EXPECT_EQ(ids().aid, std::string(32, 'a'));
  EXPECT_EQ(ids().iid, std::string(32, 'c'));
  EXPECT_TRUE(consent_asked());
  EXPECT_FALSE(std::filesystem::exists(testing::data_folder() / "telemetry.ron.bad"));

  for (const std::string& damaged : {std::string("(share: Full, asked: tru"), std::string("\xff\xfe(share: Off)")}) {
    testing::clear_data_folder();
    testing::write_data_file("telemetry.ron", damaged);
    testing::log_lines().clear();
    start();
    // Kept as it was before new ids were written over its name; the player is asked again.
    EXPECT_EQ(testing::read_data_file("telemetry.ron.bad"), damaged);
    EXPECT_EQ(testing::count_logged("telemetry.ron does not read"), 1u) << damaged;
    EXPECT_EQ(testing::count_logged("kept as telemetry.ron.bad"), 1u);
    EXPECT_EQ(ids().aid.size(), 32u);
    EXPECT_FALSE(consent_asked());
    EXPECT_TRUE(testing::read_data_file("telemetry.ron"));
  }
  install(nullptr);
}

TEST(TelemetryFiles, TheUpdateChecksNumbersAreKeptAsideWhenDamaged) {
  for (const char* name : {"build.txt", "update-snooze.txt"}) {
    testing::clear_data_folder();
    testing::write_data_file(name, "681x");
    testing::log_lines().clear();
    update::start({}, "");
    EXPECT_EQ(testing::read_data_file(std::string(name) + ".bad"), "681x") << name;
    EXPECT_EQ(testing::count_logged(std::string(name) + " does not read"), 1u) << name;
  }
  // A number that reads is kept where it is.
  testing::clear_data_folder();
  testing::write_data_file("update-snooze.txt", "\xEF\xBB\xBF" "12\n");
  update::start({}, "");
  EXPECT_FALSE(std::filesystem::exists(testing::data_folder() / "update-snooze.txt.bad"));
  EXPECT_EQ(testing::read_data_file("build.txt"), "681");
}

// One line that is not UTF-8 and one with a NUL in its body: each goes alone, with a line of the
// log, and the good line between them is queued.
TEST(TelemetryFiles, TheOutboxLosesOnlyItsBadLines) {
  testing::clear_data_folder();
  static const char kLines[] = "f\t{\"a\":\"\xff\"}\nf\t{\"b\":1}\na\t{\"c\":1}\0tail\n";
  testing::write_data_file(std::string(kOutboxFile), std::string(kLines, sizeof kLines - 1));
  testing::log_lines().clear();
  Fixture f("http://127.0.0.1:9/api/t", Share::Full);
  Locked t;
  t->restore_outbox();
  ASSERT_EQ(t->pending.size(), 1u);
  EXPECT_EQ(t->pending[0].body, "{\"b\":1}");
  EXPECT_EQ(testing::count_logged("telemetry: line 1 of the outbox does not read, dropped"), 1u);
  EXPECT_EQ(testing::count_logged("telemetry: line 3 of the outbox does not read, dropped"), 1u);
}

// A line that does not read is dropped from the file as well as from the queue, the good lines
// beside it kept, so that the next start has nothing to warn about.
TEST(TelemetryFiles, ALineDroppedFromAnOutboxIsGoneFromItsFile) {
  struct Case {
    std::string file, good, warning;
    std::function<std::size_t()> restore;  // the queue's length after the reader's start
  };
  const std::vector<Case> cases = {
      {std::string(kOutboxFile), "f\t{\"b\":1}\n", "telemetry: line 2 of the outbox does not read",
       [] {
         Locked t;
         t->pending.clear();
         t->restore_outbox();
         return t->pending.size();
       }},
      {std::string(bug::kOutboxFile), "\tAAEC\n", "bug: line 2 of the outbox does not read",
       [] {
         bug::Sender sender("http://127.0.0.1:9/api/bug", [] { return std::uint64_t{1000}; });
         sender.restore();
         return sender.queue().size();
       }},
      {std::string(kReproOutboxFile), std::string(32, 'c') + "\te30\tAAEC\n", "repro: line 2 of the outbox does not read",
       [] {
         repro::Uploader up("http://127.0.0.1:9/api/r", [] { return std::uint64_t{1000}; });
         up.restore();
         return up.queue().size();
       }},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    testing::write_data_file(c.file, c.good + "not a line of it\n" + c.good);
    Fixture f("http://127.0.0.1:9/api/t", Share::Full);
    testing::log_lines().clear();
    EXPECT_EQ(c.restore(), 2u) << c.file;
    EXPECT_EQ(testing::count_logged(c.warning), 1u) << c.file;
    EXPECT_EQ(testing::read_data_file(c.file), c.good + c.good) << c.file;
    testing::log_lines().clear();
    EXPECT_EQ(c.restore(), 2u) << c.file;
    EXPECT_TRUE(testing::log_lines().empty()) << c.file << ": " << testing::log_lines().front();
  }
}

// The three outboxes, each with its reader, which is to queue nothing.
std::vector<std::pair<std::string, std::function<void()>>> outbox_readers() {
  return {
      {std::string(kOutboxFile),
       [] {
         Locked t;
         t->restore_outbox();
         EXPECT_TRUE(t->pending.empty());
       }},
      {std::string(kReproOutboxFile),
       [] {
         repro::Uploader up("http://127.0.0.1:9/api/r", [] { return std::uint64_t{1000}; });
         up.restore();
         EXPECT_TRUE(up.queue().empty());
       }},
      {std::string(bug::kOutboxFile),
       [] {
         bug::Sender sender("http://127.0.0.1:9/api/bug", [] { return std::uint64_t{1000}; });
         sender.restore();
         EXPECT_TRUE(sender.queue().empty());
       }},
  };
}

// A folder where an outbox should be is kept aside with one warning by the outbox's reader,
// nothing is queued from it, and the next save writes the outbox anew.
TEST(TelemetryFiles, AFolderInPlaceOfAnOutboxIsKeptAside) {
  for (const auto& [name, restore] : outbox_readers()) {
    testing::clear_data_folder();
    std::filesystem::create_directories(testing::data_folder() / name / "inside");
    testing::log_lines().clear();
    Fixture f("http://127.0.0.1:9/api/t", Share::Full);
    restore();
    EXPECT_EQ(testing::count_logged(name + " does not read (cannot be read); kept as " + name + ".bad"), 1u) << name;
    EXPECT_TRUE(std::filesystem::is_directory(testing::data_folder() / (name + ".bad") / "inside")) << name;
    EXPECT_FALSE(std::filesystem::exists(testing::data_folder() / name)) << name;
  }
}

// An outbox a byte past the most its writer writes (the queue's cap in base64url, the ids; the
// batch in flight past the telemetry queue's cap) is kept aside by its reader with one warning,
// unread, and so is a sparse one of a terabyte: nothing is queued from either.
TEST(TelemetryFiles, AnOutboxLargerThanItsWriterWritesIsKeptAside) {
  // Each outbox's bound, and as its warning says it.
  const std::map<std::string, std::pair<std::size_t, std::string>> bounds = {
      {std::string(kOutboxFile), {kMaxOutboxBytes, "512 KiB"}},
      {std::string(kReproOutboxFile), {repro::kMaxOutboxBytes, "12 MiB"}},
      {std::string(bug::kOutboxFile), {bug::kMaxOutboxBytes, "36 MiB"}}};
  for (const auto& [name, restore] : outbox_readers())
    for (const std::uintmax_t size : {std::uintmax_t{bounds.at(name).first} + 1, std::uintmax_t{1} << 40}) {
      testing::clear_data_folder();
      testing::write_data_file(name, "");
      std::filesystem::resize_file(testing::data_folder() / name, size);
      testing::log_lines().clear();
      Fixture f("http://127.0.0.1:9/api/t", Share::Full);
      restore();
      const std::string warning = " does not read (larger than " + bounds.at(name).second + "); kept as ";
      EXPECT_EQ(testing::count_logged(name + warning + name + ".bad"), 1u) << name;
      EXPECT_EQ(std::filesystem::file_size(testing::data_folder() / (name + ".bad")), size) << name;
      EXPECT_FALSE(std::filesystem::exists(testing::data_folder() / name)) << name;
    }
}

// An install id that reads but is not of the form the game writes (a line break in it, upper
// case, too short) is renewed at the start, kept in the file, and the next bug report goes
// out with it instead of being dropped as one that cannot be sent.
TEST(TelemetryFiles, AnInstallIdNotOfTheGamesFormIsRenewedAndTheNextReportSent) {
  const std::string kept = std::string(32, 'c');
  for (const std::string& iid : {std::string("bad\niid"), std::string(32, 'C'), std::string(31, 'c'),
                                 std::string(30, 'c') + "\r\n", kept}) {
    testing::clear_data_folder();
    settings::Saved saved = answered();
    saved.iid = iid;
    saved.aid = iid;  // held to the same form
    testing::write_data_file("telemetry.ron", *saved.to_text());
    testing::log_lines().clear();
    start();
    const Ids now = ids();
    ASSERT_TRUE(now.iid) << iid;
    EXPECT_EQ(now.iid->size(), 32u);
    EXPECT_EQ(now.iid->find_first_not_of("0123456789abcdef"), std::string::npos) << *now.iid;
    EXPECT_EQ(now.aid.find_first_not_of("0123456789abcdef"), std::string::npos) << now.aid;
    EXPECT_EQ(*now.iid == kept, iid == kept);
    EXPECT_EQ(testing::count_logged("telemetry: the install id in telemetry.ron is not one the game makes; a new one") == 1,
              iid != kept);
    const auto file = testing::read_data_file("telemetry.ron");
    ASSERT_TRUE(file);
    const auto stored = settings::Saved::from_text(*file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->iid, now.iid) << "the new id is kept";
    EXPECT_FALSE(std::filesystem::exists(testing::data_folder() / "telemetry.ron.bad"));

    test::HttpServer server(std::vector<test::Step>{200});
    bug::Sender sender(server.url("/api/bug"), [] { return std::uint64_t{1000}; });
    bug::PendingBugReport r;
    r.text = "it froze";
    bug::stamp(r, "");
    sender.take(std::move(r));
    sender.attempt();
    EXPECT_TRUE(sender.queue().empty());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u) << iid;
    bool carried = false;
    for (const auto& [k, v] : seen[0].headers) carried |= k == "X-Kor-Iid" && v == *now.iid;
    EXPECT_TRUE(carried) << iid;
  }
  install(nullptr);
}

}  // namespace
}  // namespace kor::telemetry
