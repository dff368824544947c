// Bug reports: the picture's reduction and JPEG, the ids within consent, the scrubbed log, and
// the "bug" thread's queue against a loopback server with the toast of its outcome.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <thread>


#include "app/net/json.h"
#include "app/settings/support.h"
#include "support/wait.h"
#include "app/telemetry/bug.h"
#include "app/telemetry/fixture.h"
#include "app/telemetry/telemetry.h"
#include "support/http_server.h"

namespace kor::bug {
namespace {

using test::HttpServer;
using test::Step;

Picture solid(std::uint32_t w, std::uint32_t h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return p;
}

PendingBugReport with_text(std::string text, std::optional<Picture> picture = std::nullopt) {
  PendingBugReport r;
  r.text = std::move(text);
  r.picture = std::move(picture);
  return r;
}

TEST(BugPicture, ReducedToSixteenHundredAndEncoded) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  for (const Case c : {Case{3200, 1800, 1600, 900}, Case{1600, 1200, 1600, 1200}, Case{4000, 1, 1600, 1},
                       Case{1440, 810, 1440, 810}}) {
    const Picture out = reduce(solid(c.w, c.h));
    EXPECT_EQ(out.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(out.height, c.want_h) << c.w << "x" << c.h;
  }
  // Each output pixel is the rounded mean of its 2 x 2 block.
  Picture four = solid(4, 2);
  four.rgb = {0, 0, 0, 1, 1, 1, 10, 0, 0, 20, 0, 0, 0, 0, 0, 2, 2, 2, 30, 0, 0, 40, 0, 0};
  const Picture half = reduce(four, 2);
  ASSERT_EQ(half.rgb.size(), 6u);
  EXPECT_EQ(half.rgb[0], 1);   // (0 + 1 + 0 + 2 + 2) / 4
  EXPECT_EQ(half.rgb[3], 25);  // (10 + 20 + 30 + 40 + 2) / 4
  const std::vector<std::uint8_t> j = jpeg(solid(64, 32));
  ASSERT_GT(j.size(), 4u);
  EXPECT_EQ(j[0], 0xFF);
  EXPECT_EQ(j[1], 0xD8);
  EXPECT_TRUE(jpeg(Picture{}).empty());
}

TEST(BugPayload, IdsFollowTheConsentAndTheLogIsScrubbed) {
  const char* home = std::getenv("HOME");
  const std::string log = std::string("open ") + (home ? home : "/root") + "/x.ron\n";
  struct Case {
    telemetry::Share share;
    bool aid, iid;
  };
  for (const Case c : {Case{telemetry::Share::Off, false, false}, Case{telemetry::Share::Audience, true, false},
                       Case{telemetry::Share::Full, true, true}}) {
    telemetry::Fixture f("http://127.0.0.1:9/api/t", c.share);
    {
      telemetry::Locked t;
      t->saved.iid = std::string(32, 'c');
    }
    PendingBugReport r;
    stamp(r, log);
    EXPECT_EQ(!r.aid.empty(), c.aid);
    EXPECT_EQ(!r.sid.empty(), c.aid);
    EXPECT_EQ(!r.iid.empty(), c.iid);
    EXPECT_EQ(r.log, "open ~/x.ron\n");
  }
  const Encoded e = encode(with_text("ci", solid(40, 20)));
  EXPECT_EQ(e.message.screenshot_type, "image/jpeg");
  const auto back = report::BugReport::from_bytes(e.bytes);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->text, "ci");
  EXPECT_EQ(back->app, "korvale");
}

std::optional<std::string> wait_toast() {
  std::optional<std::string> t;
  kor::test::eventually([&] { return (t = sent_toast()).has_value(); });
  return t;
}

// KOR_BUG_SAVE: four files beside each other, or the failure's toast when the folder cannot be.
TEST(BugSave, FourFilesOrTheFailure) {
  (void)sent_toast();
  const std::filesystem::path folder = testing::data_folder() / "bugs";
  PendingBugReport r = with_text("saved", solid(32, 16));
  r.t_ms = 1234;
  r.state_json = R"({"state":"play"})";
  spawn_save(folder.string(), r);
  EXPECT_EQ(wait_toast(), "Thank you! Report sent");
  for (const char* ext : {".bin", ".jpg", ".log", ".json"})
    EXPECT_TRUE(std::filesystem::exists(folder / (std::string("1234-bug") + ext))) << ext;
  EXPECT_EQ(testing::read_data_file("bugs/1234-bug.json"), "{\"device\":null,\"state\":{\"state\":\"play\"}}\n");
  testing::write_data_file("plain-file", "x");
  spawn_save((testing::data_folder() / "plain-file" / "bugs").string(), r);
  EXPECT_EQ(wait_toast(), "The report could not be sent");
}

TEST(BugOutbox, TheQueueRuleAndStrictLines) {
  std::deque<Entry> q;
  for (std::uint8_t i = 0; i < 5; ++i) push_entry(q, Entry{"i", {i}});
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q.front().body, report::Bytes{2});
  std::deque<Entry> big;
  for (int i = 0; i < 3; ++i) push_entry(big, Entry{"", report::Bytes(10'000'000, 1)});
  EXPECT_EQ(big.size(), 2u);
  push_entry(big, Entry{"", report::Bytes(30'000'000, 1)});
  EXPECT_EQ(big.size(), 1u) << "the newest stays whatever its size";
  const auto read = read_bug_lines("a\tAAEC\nno tab\n\tAA\nb\t+/\n");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].iid, "");
  EXPECT_EQ(bug_lines(read), "a\tAAEC\n\tAA\n");
}

// What `bug_lines` never writes is never read: each such line goes alone, the others stay.
TEST(BugOutbox, LinesItsWriterRefusesAreDropped) {
  struct Case {
    std::string line;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"c1\tAAEC", true},
      {"c\r1\tAAEC", false},                   // a CR inside the line (only one before LF is dropped)
      {std::string("c\0001\tAAEC", 8), false},  // a NUL in the install id
      {"c\x7f\tAAEC", false},
      {"c\xc3\xa9\tAAEC", false},              // not ASCII: no header carries it as it is
      {"c1\tAAEC\tAA", false},                 // a third field
      {"c1\tAA EC", false},
  };
  std::string file;
  for (const Case& c : cases) {
    const auto read = read_bug_lines(c.line + "\n");
    EXPECT_EQ(read.size(), c.kept ? 1u : 0u) << c.line;
    file += c.line + "\n";
  }
  EXPECT_EQ(read_bug_lines(file + "c2\tAAEC\r\n").size(), 2u);
}

// A fresh lone report: kept at 503 with "the report will be sent later", tried again 30 s later,
// then numbered by the server; no iid header without an iid.
TEST(BugSender, BackoffOutboxAndTheNumberedToast) {
  testing::clear_data_folder();
  (void)sent_toast();
  HttpServer server({{503}, [] {
                       Step s(201);
                       s.body = R"({"id":42})";
                       return s;
                     }()});
  std::uint64_t now = 1000;
  Sender sender(server.url("/api/bug"), [&] { return now; });
  sender.restore();
  sender.take(with_text("it froze"));
  sender.attempt();
  EXPECT_EQ(sent_toast(), "No connection: the report will be sent later");
  EXPECT_EQ(sender.next_attempt(), now + 30'000);
  const auto kept = testing::read_data_file("bug-outbox.txt");
  ASSERT_TRUE(kept);
  ASSERT_EQ(read_bug_lines(*kept).size(), 1u);
  // The next start reads it back and sends it; no toast for a report from the outbox.
  Sender next(server.url("/api/bug"), [&] { return now; });
  next.restore();
  ASSERT_EQ(next.queue().size(), 1u);
  next.attempt();
  EXPECT_TRUE(next.queue().empty());
  EXPECT_EQ(sent_toast(), std::nullopt);
  EXPECT_EQ(testing::read_data_file("bug-outbox.txt"), "");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/api/bug");
  for (const auto& [k, v] : seen[1].headers) EXPECT_NE(k, "X-Kor-Iid");
  const auto body = report::BugReport::from_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(seen[1].body.data()), seen[1].body.size()));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text, "it froze");
  // A fresh report answered with a number gives the numbered toast.
  HttpServer numbered({[] {
    Step s(200);
    s.body = R"({"id":42})";
    return s;
  }()});
  Sender third(numbered.url("/api/bug"), [&] { return now; });
  third.take(with_text("again"));
  third.attempt();
  EXPECT_EQ(sent_toast(), "Thank you! Report #42 sent");
}

// A fresh report behind one kept from before is owed its outcome all the same: kept for later when
// the older one cannot go, else sent once the older one has gone; the older one says nothing.
TEST(BugSender, AReportBehindAnOlderOneStillSaysWhatBecameOfIt) {
  struct Case {
    std::vector<Step> steps;
    std::vector<std::optional<std::string>> toasts;  // after each attempt
  };
  Step numbered(201);
  numbered.body = R"({"id":9})";
  const Case cases[] = {{{503}, {"No connection: the report will be sent later"}},
                        {{200, numbered}, {std::nullopt, "Thank you! Report #9 sent"}}};
  for (const Case& c : cases) {
    testing::clear_data_folder();
    (void)sent_toast();
    HttpServer server(c.steps);
    std::uint64_t now = 1000;
    {
      Sender before(server.url("/api/bug"), [&] { return now; });
      before.take(with_text("from before"));  // kept in the outbox, never tried
    }
    (void)sent_toast();
    Sender sender(server.url("/api/bug"), [&] { return now; });
    sender.restore();
    sender.take(with_text("it froze"));
    ASSERT_EQ(sender.queue().size(), 2u);
    for (const auto& want : c.toasts) {
      sender.attempt();
      EXPECT_EQ(sent_toast(), want);
    }
  }
}

// A report queued at one level and sent at a lower one leaves with no more than the lower one
// allows: the level in force when it is sent counts, whatever the outbox kept.
TEST(BugSender, AQueuedReportLeavesUnderTheLevelInForceWhenSent) {
  struct Case {
    telemetry::Share later;
    bool aid;
  };
  for (const Case c : {Case{telemetry::Share::Off, false}, Case{telemetry::Share::Audience, true}}) {
    testing::clear_data_folder();
    (void)sent_toast();
    HttpServer server(std::vector<Step>{503, 200});
    std::uint64_t now = 1000;
    telemetry::Fixture f("http://127.0.0.1:9/api/t", telemetry::Share::Full);
    {
      telemetry::Locked t;
      t->saved.iid = std::string(32, 'c');
      t->device = nlohmann::json{{"gpu", "test"}};
    }
    {
      Sender sender(server.url("/api/bug"), [&] { return now; });
      PendingBugReport r = with_text("it froze");
      stamp(r, "");
      sender.take(std::move(r));
      sender.attempt();
      ASSERT_EQ(sender.queue().size(), 1u);
      EXPECT_EQ(sender.queue().front().iid, std::string(32, 'c'));
    }
    telemetry::set_consent(c.later);
    // The next start sends it from the outbox.
    Sender next(server.url("/api/bug"), [&] { return now; });
    next.restore();
    next.attempt();
    EXPECT_TRUE(next.queue().empty());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [k, v] : seen[1].headers) EXPECT_NE(k, "X-Kor-Iid");
    const auto body = report::BugReport::from_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(seen[1].body.data()), seen[1].body.size()));
    ASSERT_TRUE(body) << body.error().message;
    EXPECT_EQ(body->text, "it froze");
    EXPECT_EQ(body->iid, "");
    EXPECT_EQ(!body->aid.empty(), c.aid);
    EXPECT_EQ(!body->sid.empty(), c.aid);
    EXPECT_EQ(!body->device_json.empty(), c.aid);
  }
}

// An install id no header can carry (a damaged telemetry.ron's) makes a request the client
// refuses: the report is dropped at once instead of retried for the session, and the one behind
// it goes out.
TEST(BugSender, AReportWhoseRequestCannotBeMadeIsDroppedNotRetried) {
  testing::clear_data_folder();
  (void)sent_toast();
  HttpServer server(std::vector<Step>{200});
  std::uint64_t now = 1000;
  telemetry::Fixture f("http://127.0.0.1:9/api/t", telemetry::Share::Full);
  Sender sender(server.url("/api/bug"), [&] { return now; });
  for (const char* iid : {"bad\riid", "good"}) {
    {
      telemetry::Locked t;
      t->saved.iid = iid;
    }
    PendingBugReport r = with_text(iid);
    stamp(r, "");
    sender.take(std::move(r));
  }
  sender.attempt();
  ASSERT_EQ(sender.queue().size(), 1u);
  EXPECT_EQ(sender.next_attempt(), 0u) << "no back-off for a report that cannot be sent";
  sender.attempt();
  EXPECT_TRUE(sender.queue().empty());
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  bool good = false;
  for (const auto& [k, v] : seen[0].headers) good |= k == "X-Kor-Iid" && v == "good";
  EXPECT_TRUE(good);
}


// A report the server answered 2xx is sent, whatever becomes of the answer after its status
// line: it leaves the queue and the outbox at once and never goes again; a reply that did not
// come whole gives no number.
TEST(BugSender, AnAnswerThatBreaksOffAfterA2xxIsSentOnce) {
  for (const auto& b : test::broken_answers(200, R"({"id":7})", 10'485'760)) {
    testing::clear_data_folder();
    (void)sent_toast();
    HttpServer server({b.step});
    std::uint64_t now = 1000;
    Sender sender(server.url("/api/bug"), [&] { return now; });
    sender.take(with_text("it froze"));
    sender.attempt();
    EXPECT_TRUE(sender.queue().empty()) << b.what;
    EXPECT_EQ(testing::read_data_file("bug-outbox.txt"), "") << b.what;
    EXPECT_EQ(sent_toast(), "Thank you! Report sent") << b.what;
    Sender next(server.url("/api/bug"), [&] { return now; });
    next.restore();
    EXPECT_TRUE(next.queue().empty()) << b.what;
    EXPECT_EQ(server.requests().size(), 1u) << b.what;
  }
}

// A URL switch that is refused is named by its scheme and host only: its user part and password
// stay out of the log.
TEST(BugSender, NoLogLineNamesTheUserOfAnEndpoint) {
  testing::log_lines().clear();
  {
    testing::ScopedEnv url("KOR_BUG_URL", "ftp://juno:secret@nowhere/bug");
    (void)endpoint();
  }
  {
    testing::ScopedEnv url("KOR_TELEMETRY_URL", "ftp://juno:secret@nowhere/api/telemetry");
    (void)telemetry::endpoint_url();
  }
  for (const std::string& line : testing::log_lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("juno"), std::string::npos) << line;
  }
  EXPECT_EQ(testing::count_logged("_URL: \"ftp://nowhere\" is not an http or https address"), 2u);
}

// An address switch set to a value that is not UTF-8 sends nothing, and never goes to the built-in
// host: the bug report's own, or the statistics' one whose sibling it takes when its own is unset.
// An empty statistics address still leaves the bug report the built-in host. No log line names the
// address's user.
TEST(BugSender, AnAddressThatIsNotUtf8SendsNothing) {
  HttpServer server(std::vector<Step>{200});
  const std::string at = "http://juno:secret@127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::optional<std::string> bug, statistics;
    std::string endpoint;
    std::optional<std::string> statistics_endpoint;
  };
  const Case cases[] = {{at + "/api/bug\xff", std::nullopt, "", std::nullopt},
                        {std::nullopt, at + "/api/telemetry\xff", "", ""},
                        {std::nullopt, "", telemetry::default_url(2), ""}};
  testing::log_lines().clear();
  for (const Case& c : cases) {
    testing::ScopedEnv bug("KOR_BUG_URL", c.bug);
    testing::ScopedEnv statistics("KOR_TELEMETRY_URL", c.statistics);
    EXPECT_EQ(endpoint(), c.endpoint) << c.bug.value_or("-") << " " << c.statistics.value_or("-");
    EXPECT_EQ(telemetry::endpoint_url(), c.statistics_endpoint) << c.statistics.value_or("-");
  }
  // The sender of such a switch: the report is not sent, and waits for a later start.
  {
    testing::ScopedEnv bug("KOR_BUG_URL", at + "/api/bug\xff");
    testing::clear_data_folder();
    (void)sent_toast();
    std::uint64_t now = 1000;
    Sender sender(endpoint(), [&] { return now; });
    sender.take(with_text("it froze"));
    sender.attempt();
    EXPECT_EQ(sent_toast(), "No connection: the report will be sent later");
    EXPECT_EQ(sender.queue().size(), 1u);
  }
  EXPECT_TRUE(server.requests().empty());
  for (const std::string& line : testing::log_lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("juno"), std::string::npos) << line;
  }
}

// An address the client refuses (empty, of another scheme, not UTF-8, or the statistics' one whose
// sibling is of another scheme) sends nothing in this start and keeps every report for a later one:
// one queued before stays in the outbox as it was, one asked for now is queued behind it with the
// toast of a report kept for later, and a start with a working address sends each once.
TEST(BugSender, AReportForARefusedAddressWaitsForAStartWhoseAddressWorks) {
  HttpServer server(std::vector<Step>{200, 200, 200, 200, 200, 200, 200, 200});
  const std::string gone = kor::test::closed_url("/api/bug");
  const std::string here = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* what;
    std::optional<std::string> bug, statistics;
  };
  const Case cases[] = {{"an empty address", "", std::nullopt},
                        {"another scheme", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/api/bug", std::nullopt},
                        {"an address that is not UTF-8", here + "/api/bug\xff", std::nullopt},
                        {"a statistics address of another scheme", std::nullopt,
                         "ftp://127.0.0.1:" + std::to_string(server.port()) + "/api/telemetry"}};
  std::size_t sent = 0;
  for (const Case& c : cases) {
    testing::clear_data_folder();
    (void)sent_toast();
    std::uint64_t now = 1000;
    {
      Sender before(gone, [&] { return now; });
      before.take(with_text("from before"));
      before.attempt();
    }
    (void)sent_toast();
    const std::optional<std::string> queued = testing::read_data_file("bug-outbox.txt");
    ASSERT_TRUE(queued && !queued->empty()) << c.what;
    {
      testing::ScopedEnv bug("KOR_BUG_URL", c.bug);
      testing::ScopedEnv statistics("KOR_TELEMETRY_URL", c.statistics);
      Sender sender(endpoint(), [&] { return now; });
      sender.restore();
      testing::log_lines().clear();
      sender.attempt();
      EXPECT_EQ(sender.queue().size(), 1u) << c.what;
      EXPECT_EQ(testing::read_data_file("bug-outbox.txt"), queued) << c.what;
      EXPECT_EQ(sender.next_attempt(), now + 30'000) << c.what;
      EXPECT_EQ(sent_toast(), std::nullopt) << c.what;
      EXPECT_EQ(testing::count_logged("bug: http: only http and https are used"), 1u) << c.what;
      EXPECT_EQ(testing::count_logged("), dropped"), 0u) << c.what;
      sender.take(with_text("asked now"));
      sender.attempt();
      EXPECT_EQ(sent_toast(), "No connection: the report will be sent later") << c.what;
      ASSERT_EQ(sender.queue().size(), 2u) << c.what;
    }
    Sender next(server.url("/api/bug"), [&] { return now; });
    next.restore();
    ASSERT_EQ(next.queue().size(), 2u) << c.what;
    next.attempt();
    next.attempt();
    EXPECT_TRUE(next.queue().empty()) << c.what;
    EXPECT_EQ(testing::read_data_file("bug-outbox.txt"), "") << c.what;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), sent + 2) << c.what;
    for (const char* text : {"from before", "asked now"}) {
      const auto body = report::BugReport::from_bytes(
          std::span(reinterpret_cast<const std::uint8_t*>(seen[sent].body.data()), seen[sent].body.size()));
      ASSERT_TRUE(body) << c.what;
      EXPECT_EQ(body->text, text) << c.what;
      ++sent;
    }
  }
}

// A reply nested past the reader's depth is not built at all: the report is sent, without a
// number, and the log says why the reply was not read.
TEST(BugSender, AReplyNestedTooDeepIsNotReadAndTheReportIsSent) {
  testing::clear_data_folder();
  (void)sent_toast();
  Step deep(200);
  deep.body = std::string(4000, '[');
  HttpServer server({deep});
  std::uint64_t now = 1000;
  Sender sender(server.url("/api/bug"), [&] { return now; });
  sender.take(with_text("it froze"));
  testing::log_lines().clear();
  sender.attempt();
  EXPECT_TRUE(sender.queue().empty());
  EXPECT_EQ(sent_toast(), "Thank you! Report sent");
  EXPECT_GE(testing::count_logged("bug: the server's reply does not read (nests deeper than 16)"), 1u);
}

// The reply is read to 10 MiB and its report number is the outermost object's "id" when that is
// a non-negative integer: one beside a wide note or after 10 MiB of padding counts, one nested
// deeper or of another kind does not, and a reply past the bound gives none. The status decides.
TEST(BugSender, TheReportNumberIsTheTopLevelIdOfAReplyToTenMiB) {
  struct Case {
    const char* what;
    std::string body;
    const char* toast;
    bool cut;
  };
  constexpr std::size_t kBound = 10'485'760;
  std::string padded = R"({"pad":[)";
  while (padded.size() < kBound - 64) padded += "{},";
  padded.back() = ']';
  padded += R"(,"id":42})";
  const Case cases[] = {
      {"the number alone", R"({"id":42})", "Thank you! Report #42 sent", false},
      {"the number beside a 5 KiB note", R"({"id":42,"note":")" + std::string(5120, 'x') + "\"}", "Thank you! Report #42 sent", false},
      {"the number after 10 MiB of empty objects", padded, "Thank you! Report #42 sent", false},
      {"a number nested deeper", R"({"reply":{"id":42}})", "Thank you! Report sent", false},
      {"a negative number", R"({"id":-5})", "Thank you! Report sent", false},
      {"a fraction", R"({"id":4.2})", "Thank you! Report sent", false},
      {"a number as text", R"({"id":"42"})", "Thank you! Report sent", false},
      {"the number before a note past the bound", R"({"id":42,"note":")" + std::string(kBound, 'x') + "\"}",
       "Thank you! Report sent", true},
      {"the largest number of 20 digits", R"({"id":18446744073709551615})", "Thank you! Report #18446744073709551615 sent",
       false},
      {"a number of 20 digits past the largest", R"({"id":18446744073709551616})", "Thank you! Report sent", false},
      {"a number of 21 digits", R"({"id":100000000000000000000})", "Thank you! Report sent", false},
      {"a number as wide as the bound", R"({"id":)" + std::string(kBound - 7, '9') + "}", "Thank you! Report sent", false},
      {"a fraction as wide as the bound", R"({"id":1.)" + std::string(kBound - 9, '5') + "}", "Thank you! Report sent",
       false},
      {"an exponent past a double's range", R"({"id":1e)" + std::string(kBound - 9, '9') + "}", "Thank you! Report sent",
       false},
      {"a text as wide as the bound", R"({"id":")" + std::string(kBound - 9, '7') + "\"}", "Thank you! Report sent", false},
      {"a key of escapes as wide as the bound", R"({"\u0069)" + std::string(kBound - 19, 'd') + R"(":1,"id":5})",
       "Thank you! Report #5 sent", false},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    (void)sent_toast();
    Step reply(201);
    reply.body = c.body;
    HttpServer server({reply});
    std::uint64_t now = 1000;
    Sender sender(server.url("/api/bug"), [&] { return now; });
    sender.take(with_text("it froze"));
    testing::log_lines().clear();
    sender.attempt();
    EXPECT_TRUE(sender.queue().empty()) << c.what;
    EXPECT_EQ(sent_toast(), c.toast) << c.what;
    EXPECT_EQ(testing::count_logged("bug: the server's reply does not read (the answer passes 10485760 bytes)"),
              c.cut ? 1u : 0u)
        << c.what;
    // What the log says of a reply is a short line, never the reply.
    for (const std::string& line : testing::log_lines()) EXPECT_LT(line.size(), 300u) << c.what << ": " << line.substr(0, 200);
  }
}

// What comes from outside is read no deeper than the bound, brackets inside strings aside.
TEST(OutsideJson, NestingPastTheBoundIsRefusedBeforeItIsBuilt) {
  struct Case {
    std::string text;
    bool ok;
  };
  const auto nest = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  const Case cases[] = {{nest(16), true},
                        {nest(17), false},
                        {R"({"a":{"b":{"c":1}}})", true},
                        {"[\"" + std::string(100, '[') + "\"]", true},
                        {std::string(9 << 20, '['), false},
                        {"[1,2", false}};
  for (const Case& c : cases) {
    const Result<nlohmann::json> r = net::parse_json(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text.substr(0, 40);
  }
  EXPECT_EQ(net::parse_json(nest(17)).error().message, "nests deeper than 16");
  EXPECT_TRUE(net::parse_json(nest(17), 17));
}

// One member of the outermost object, read without building the text: the tree's own answer for
// that member where it is a scalar, the last one of a key given twice; and a text is refused
// where the tree refuses it.
TEST(OutsideJson, ATopLevelMemberIsTheTreesOwn) {
  struct Case {
    std::string text;
    nlohmann::json want;  // null: none
  };
  const Case cases[] = {{R"({"id":7})", 7},
                        {" \xEF\xBB\xBF"  R"({"id":7})", nullptr},  // a mark that does not lead
                        {"\xEF\xBB\xBF" R"({ "id" : 7 } )", 7},
                        {R"({"a":[{"id":1}],"id":"x\u00e9\ud83d\ude00"})", "x\u00e9\U0001F600"},
                        {R"({"id":1,"id":2})", 2},
                        {R"({"\u0069d":-3})", -3},
                        {R"({"id":1.5e3})", 1500.0},
                        {R"({"id":{"n":1}})", nullptr},
                        {R"({"id":[1]})", nullptr},
                        {R"({"a":{"id":1}})", nullptr},
                        {R"({"a":"id","b":1})", nullptr},
                        {R"([{"id":1}])", nullptr},
                        {"7", nullptr},
                        {R"({"id":true,"b":null})", true}};
  for (const Case& c : cases) {
    const Result<nlohmann::json> tree = net::parse_json(c.text);
    const Result<nlohmann::json> got = net::top_level_member(c.text, "id");
    ASSERT_EQ(got.has_value(), tree.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(*got, c.want) << c.text;
    if (!c.want.is_null()) {
      EXPECT_EQ((*tree)["id"], c.want) << c.text;
    }
  }
  const auto nest = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  for (const std::string& bad :
       {std::string(R"({"id":7)"), std::string(R"({"id":7} x)"), std::string(R"({"id":7,})"), std::string(R"({"id":07})"),
        std::string(R"({"id":-})"), std::string(R"({"id":1.})"), std::string(R"({"id":1e})"), std::string(R"({"id":tru})"),
        std::string(R"({id:1})"), std::string(R"({"id" 1})"), std::string(R"(["a" "b"])"), std::string(R"({"a":"\x"})"),
        std::string(R"({"a":"\ud83d"})"), std::string(R"({"a":"\ude00"})"), std::string(R"({"a":"\u12G4"})"),
        std::string("{\"a\":\"\t\"}"), std::string("{\"a\":\"\xC3\x28\"}"), std::string("{\"a\":\"\xED\xA0\x80\"}"),
        std::string(""), std::string(" "), std::string("{\"a\":\"x"), nest(17)}) {
    EXPECT_FALSE(net::parse_json(bad)) << bad;
    EXPECT_FALSE(net::top_level_member(bad, "id")) << bad;
  }
  EXPECT_TRUE(net::top_level_member(nest(16), "id"));
  EXPECT_EQ(net::top_level_member(nest(17), "id").error().message, "nests deeper than 16");
}

}  // namespace
}  // namespace kor::bug
