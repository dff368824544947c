// Run uploads: the gates, the meta text, and the "repro" thread's queue against a loopback
// server, its headers, back-off, outbox and cap.
#include <gtest/gtest.h>

#include "app/net/base64url.h"
#include "app/settings/support.h"
#include "app/telemetry/fixture.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/telemetry.h"
#include "report/pack.h"
#include "sim/core/runlog.h"
#include "support/http_server.h"

namespace kor::telemetry::repro {
namespace {

using test::HttpServer;
using test::Step;

constexpr std::uint64_t kDay = 86'400'000;

// A record that may upload: started, an endpoint, Full, an install id.
struct Uploading : Fixture {
  Uploading(Share share = Share::Full) : Fixture("http://127.0.0.1:9/api/t", share) {
    Locked l;
    l->saved.iid = std::string(32, 'c');
  }
};

report::Report small_report(std::string kind = "run") {
  report::Report r;
  r.schema = 1;
  r.app = "1.0.0";
  r.platform = "windows";
  r.kind = std::move(kind);
  r.t = 1'765'000'000'000ULL;
  r.ms = 20000.04f;
  return r;
}

TEST(ReproGates, AlertReports) {
  const std::uint64_t now = now_ms();
  struct Case {
    const char* name;
    Share share;
    bool iid;
    std::uint32_t session;
    std::vector<std::uint64_t> reports;
    bool want;
  };
  std::vector<std::uint64_t> nineteen(19, now - kDay / 2), twenty(20, now - kDay / 2), old(25, now - kDay);
  const Case cases[] = {
      {"fresh", Share::Full, true, 0, {}, true},
      {"audience", Share::Audience, true, 0, {}, false},
      {"off", Share::Off, true, 0, {}, false},
      {"no install id", Share::Full, false, 0, {}, false},
      {"eighth of the session", Share::Full, true, 7, {}, true},
      {"ninth of the session", Share::Full, true, 8, {}, false},
      {"59.9 s after the last", Share::Full, true, 0, {now - 59'900}, false},
      {"60.1 s after the last", Share::Full, true, 0, {now - 60'100}, true},
      {"in the future", Share::Full, true, 0, {now + 3'600'000}, false},
      {"19 within a day", Share::Full, true, 0, nineteen, true},
      {"20 within a day", Share::Full, true, 0, twenty, false},
      {"25 a day old", Share::Full, true, 0, old, true},
  };
  for (const Case& c : cases) {
    Uploading f(c.share);
    {
      Locked t;
      if (!c.iid) t->saved.iid.reset();
      t->session_reports = c.session;
      t->saved.reports = c.reports;
    }
    EXPECT_EQ(may_save(), c.want) << c.name;
  }
  // An accepted alert is counted, and the entries a day old go; without a thread it goes nowhere.
  Uploading f;
  {
    Locked t;
    t->saved.reports = old;
  }
  submit_on_event(small_report("hitch"));
  Locked t;
  EXPECT_EQ(t->session_reports, 1u);
  ASSERT_EQ(t->saved.reports.size(), 1u);
  EXPECT_GE(t->saved.reports[0], now);
}

TEST(ReproGates, RunUploads) {
  const std::uint64_t now = now_ms();
  RunLog log;
  log.steps = 1200;
  {
    Uploading f;
    EXPECT_TRUE(may_save_run(log));
    log.steps = 1199;
    EXPECT_FALSE(may_save_run(log)) << "under 20 s";
    log.steps = 5000;
    log.name = "rebase";
    EXPECT_FALSE(may_save_run(log)) << "not whole";
    log.name.reset();
    {
      Locked t;
      t->saved.runs.assign(9, now - 1000);
    }
    EXPECT_TRUE(may_save_run(log));
    {
      Locked t;
      t->saved.runs.push_back(now - 1000);
    }
    EXPECT_FALSE(may_save_run(log)) << "the eleventh in a day";
  }
  Uploading audience(Share::Audience);
  EXPECT_FALSE(may_save_run(log));
  submit(small_report());
  Locked t;
  EXPECT_TRUE(t->saved.runs.empty()) << "nothing is counted below Full";
}

TEST(ReproMeta, AllKeysSortedAndRounded) {
  Uploading f;
  report::Report bare = small_report();
  bare.sid = std::string(32, 'b');
  const auto text = base64url::decode(meta(bare));
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->begin(), text->end()),
            R"({"app":"1.0.0","backend":"","commit":"","drone":"","gpu":"","h":0,"kind":"run","map":"","ms":20000.0,)"
            R"("platform":"windows","preset":"","scale":0,"sid":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","t":1765000000000,"w":0})");
  report::Report full = bare;
  full.device = report::Device{};
  full.device->gpu = std::string(130, 'g');
  full.device->backend = "Vulkan";
  full.device->w = 1280;
  full.device->h = 720;
  full.look = report::Look{};
  full.look->preset = "very low";
  full.look->render_scale = 0.805f;
  const auto decoded = base64url::decode(meta(full));
  const Json m = Json::parse(std::string(decoded->begin(), decoded->end()));
  EXPECT_EQ(m["gpu"].get<std::string>().size(), 120u);
  EXPECT_EQ(m["preset"], "very-low");
  EXPECT_EQ(m["scale"], 0.81);
  EXPECT_EQ(m["w"], 1280);
}

// The thread's queue on an injected wall clock, against a server that fails, then names the
// report; the headers go in their order and the server's id reaches the last run's record.
TEST(ReproUploader, HeadersBackoffOutboxAndReply) {
  testing::clear_data_folder();
  Uploading f;
  HttpServer server({{503}, Step::header(302, "Location", "/x"), Step::hang_up(), Step::header(200, "X-Kor-Report", "r-42")});
  std::uint64_t now = 1'000'000;
  Uploader up(server.url("/api/r"), [&] { return now; });
  up.restore();
  report::Report r = small_report();
  submit(r);  // no thread: only the last run's record
  const std::optional<LastRepro> last_run = last();
  ASSERT_TRUE(last_run);
  up.take(Request{last_run->meta, std::string(32, 'c'), r});
  ASSERT_EQ(up.queue().size(), 1u);
  for (const std::uint64_t wait : {60'000ULL, 120'000ULL, 240'000ULL}) {
    up.send_step();
    EXPECT_EQ(up.next_attempt(), now + wait);
    EXPECT_EQ(up.wait_ms(), wait);
    now += wait - 1;
    up.send_step();  // not yet due
    now += 1;
  }
  // Kept meanwhile in the outbox, which a new thread reads back.
  const auto kept = testing::read_data_file("repro-outbox.txt");
  ASSERT_TRUE(kept);
  EXPECT_EQ(read_repro_lines(*kept).size(), 1u);
  EXPECT_EQ(server.requests().size(), 3u);
  up.send_step();
  EXPECT_TRUE(up.queue().empty());
  EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), "");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].target, "/api/r");
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& h : seen[3].headers)
    if (h.first == "Content-Type" || h.first.starts_with("X-Kor-")) ours.push_back(h);
  const std::vector<std::pair<std::string, std::string>> want = {{"Content-Type", "application/octet-stream"},
                                                                  {"X-Kor-Schema", "1"},
                                                                  {"X-Kor-Iid", std::string(32, 'c')},
                                                                  {"X-Kor-Meta", last_run->meta}};
  EXPECT_EQ(ours, want);
  const auto body = report::read_report(std::span(reinterpret_cast<const std::uint8_t*>(seen[3].body.data()), seen[3].body.size()));
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_EQ(body->kind, "run");
  EXPECT_EQ(last()->reply, "r-42");
  // A reply for another upload changes nothing; a long one is cut to 32 characters.
  note_reply("other", "x");
  EXPECT_EQ(last()->reply, "r-42");
  note_reply(last_run->meta, std::string(40, '7'));
  EXPECT_EQ(last()->reply, std::string(32, '7'));
}

// An upload the server answered 2xx is done with, whatever becomes of the answer after its
// status line: the job leaves the queue and the outbox, and the server's id is still noted.
TEST(ReproUploader, AnAnswerThatBreaksOffAfterA2xxRemovesTheJob) {
  for (auto& b : test::broken_answers(200, "{}", 64 * 1024)) {
    testing::clear_data_folder();
    Uploading f;
    b.step.headers.emplace_back("X-Kor-Report", "r-9");
    HttpServer server({b.step});
    std::uint64_t now = 1'000'000;
    Uploader up(server.url("/api/r"), [&] { return now; });
    report::Report r = small_report();
    submit(r);
    up.take(Request{last()->meta, std::string(32, 'c'), r});
    up.send_step();
    EXPECT_TRUE(up.queue().empty()) << b.what;
    EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), "") << b.what;
    EXPECT_EQ(last()->reply, "r-9") << b.what;
    now += kDay;
    up.send_step();
    EXPECT_EQ(server.requests().size(), 1u) << b.what;
  }
}

TEST(ReproUploader, TheOutboxIsCappedAndReadStrictly) {
  testing::clear_data_folder();
  std::uint64_t now = 5;
  Uploader up("http://127.0.0.1:9/api/r", [&] { return now; });
  for (std::size_t i = 0; i < kMaxJobs + 3; ++i) {
    report::Report r = small_report();
    r.t = i;
    up.take(Request{"m" + std::to_string(i), "iid", r});
  }
  ASSERT_EQ(up.queue().size(), kMaxJobs);
  EXPECT_EQ(up.queue().front().meta, "m3") << "the oldest went first";
  EXPECT_EQ(up.queue().back().meta, "m" + std::to_string(kMaxJobs + 2));
  // Lines with fewer than three fields or a body that is not base64url are dropped; the rest kept,
  // a line with more fields as its first three.
  const auto q = read_repro_lines("a\tm\tAAEC\nshort\tline\nb\tm\t+/==\nc\tm\tAA\textra\r\nd\tm\tAA\r\n");
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].body, (report::Bytes{0, 1, 2}));
  EXPECT_EQ(q[1].iid, "c");
  EXPECT_EQ(q[2].iid, "d");
  EXPECT_EQ(repro_lines(q), "a\tm\tAAEC\nc\tm\tAA\nd\tm\tAA\n");
}

// An outbox an older or edited game left with fields past the third: each such line is a job of
// its first three fields, sent like any other, and the file is rewritten in three.
TEST(ReproUploader, AnOutboxLineWithMoreFieldsIsAJobOfItsFirstThree) {
  testing::clear_data_folder();
  testing::write_data_file("repro-outbox.txt", "a\tbQ\tAAEC\tsomething later\nb\tbQ\tAAE\t\t\n");
  HttpServer server(std::vector<Step>{201, 201});
  std::uint64_t now = 1'000'000;
  Uploader up(server.url("/api/r"), [&] { return now; });
  up.restore();
  ASSERT_EQ(up.queue().size(), 2u);
  EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), "a\tbQ\tAAEC\nb\tbQ\tAAE\n");
  up.send_step();
  EXPECT_TRUE(up.queue().empty());
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, std::string("\0\1\2", 3));
  EXPECT_EQ(seen[1].body, std::string("\0\1", 2));
  std::optional<std::string> meta;
  for (const auto& [k, v] : seen[1].headers)
    if (k == "X-Kor-Meta") meta = v;
  EXPECT_EQ(meta, "bQ");
}

// The reader keeps what its writer would: each line as `repro_lines` writes it (the texts fit for
// a header), and the queue's caps, the oldest dropped first.
TEST(ReproUploader, TheReaderAppliesTheWritersRuleAndCaps) {
  struct Case {
    std::string line;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"c\tbQ\tAAEC", true},
      {"c\rx\tbQ\tAAEC", false},                  // a CR inside the line
      {"c\tb\rQ\tAAEC", false},
      {std::string("c\tb\0Q\tAAEC", 10), false},   // a NUL in the meta
      {"\tbQ\tAAEC", false},                       // no install id: never queued
      {"c\tb+Q\tAAEC", false},                     // a meta that is not base64url
      {"c\xc3\xa9\tbQ\tAAEC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_repro_lines(c.line + "\n").size(), c.kept ? 1u : 0u) << c.line;

  std::string many;
  for (std::size_t i = 0; i < kMaxJobs + 5; ++i) many += "c\tm" + std::to_string(i) + "\tAAEC\n";
  const auto capped = read_repro_lines(many);
  ASSERT_EQ(capped.size(), kMaxJobs);
  EXPECT_EQ(capped.front().meta, "m5");
  // Three bodies of 3 MiB: the oldest goes, so that the rest stay within 8 MiB.
  const std::string body = base64url::encode(report::Bytes(std::size_t{3} << 20, 7));
  const auto heavy = read_repro_lines("a\tm\t" + body + "\nb\tm\t" + body + "\nc\tm\t" + body + "\n");
  ASSERT_EQ(heavy.size(), 2u);
  EXPECT_EQ(heavy.front().iid, "b");
}

// A job whose request the client refuses is dropped at once, not retried with back-off while
// the jobs behind it wait.
TEST(ReproUploader, AJobWhoseRequestCannotBeMadeIsDroppedNotRetried) {
  testing::clear_data_folder();
  HttpServer server(std::vector<Step>{200});
  std::uint64_t now = 5;
  Uploader up(server.url("/api/r"), [&] { return now; });
  up.take(Request{"bQ", "bad\riid", small_report()});
  up.take(Request{"bQ", "good", small_report()});
  up.send_step();
  EXPECT_TRUE(up.queue().empty());
  EXPECT_EQ(up.next_attempt(), 0u);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  bool good = false;
  for (const auto& [k, v] : seen[0].headers) good |= k == "X-Kor-Iid" && v == "good";
  EXPECT_TRUE(good);
  EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), "");
}

// An address the client refuses (empty, of another scheme, or the sibling of a statistics address
// of another scheme) sends nothing in this start and keeps every job for a later one: the one
// queued before stays in the outbox as it was, one taken now is queued behind it, and a start with
// a working address sends each once.
TEST(ReproUploader, AJobForARefusedAddressWaitsForAStartWhoseAddressWorks) {
  HttpServer server(std::vector<Step>{200, 200, 200, 200, 200, 200});
  const std::string gone = kor::test::closed_url("/api/r");
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* what;
    std::string url;
  };
  const Case cases[] = {{"an empty address", ""},
                        {"another scheme", ftp + "/api/r"},
                        {"the sibling of a statistics address of another scheme",
                         sibling_url(ftp + "/api/telemetry", 1).value_or("none")}};
  std::size_t sent = 0;
  for (const Case& c : cases) {
    testing::clear_data_folder();
    std::uint64_t now = 5;
    {
      Uploader before(gone, [&] { return now; });
      before.take(Request{"bQ", "first", small_report()});
      before.send_step();
    }
    const std::optional<std::string> queued = testing::read_data_file("repro-outbox.txt");
    ASSERT_TRUE(queued && !queued->empty()) << c.what;
    {
      Uploader up(c.url, [&] { return now; });
      up.restore();
      testing::log_lines().clear();
      up.send_step();
      EXPECT_EQ(up.queue().size(), 1u) << c.what;
      EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), queued) << c.what;
      EXPECT_EQ(up.next_attempt(), now + 60'000) << c.what;
      EXPECT_EQ(testing::count_logged("repro: http: only http and https are used"), 1u) << c.what;
      EXPECT_EQ(testing::count_logged("), dropped"), 0u) << c.what;
      up.take(Request{"bQ", "second", small_report()});
      up.send_step();
      EXPECT_EQ(up.queue().size(), 2u) << c.what;
    }
    Uploader next(server.url("/api/r"), [&] { return now; });
    next.restore();
    next.send_step();
    EXPECT_TRUE(next.queue().empty()) << c.what;
    EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), "") << c.what;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), sent + 2) << c.what;
    for (const char* iid : {"first", "second"}) {
      bool named = false;
      for (const auto& [k, v] : seen[sent].headers) named |= k == "X-Kor-Iid" && v == iid;
      EXPECT_TRUE(named) << c.what << ": " << iid;
      ++sent;
    }
  }
}

// A server's id is logged as a short excerpt however long its header, and noted as ever.
TEST(ReproUploader, AWideReportIdIsLoggedCut) {
  testing::clear_data_folder();
  HttpServer server({Step::header(201, "X-Kor-Report", std::string(60'000, '7'))});
  std::uint64_t now = 5;
  report::Report r = small_report();
  {
    Uploading f;
    submit(r);  // no thread: only the last run's record
  }
  Uploader up(server.url("/api/r"), [&] { return now; });
  up.take(Request{last()->meta, "c", r});
  testing::log_lines().clear();
  up.send_step();
  EXPECT_TRUE(up.queue().empty());
  EXPECT_EQ(last()->reply, std::string(32, '7'));
  EXPECT_EQ(testing::count_logged("repro: the server says 201 (report " + std::string(64, '7') + "…)"), 1u);
  for (const std::string& line : testing::log_lines()) EXPECT_LT(line.size(), 300u) << line.substr(0, 200);
}

// Leaving Full stops the thread and empties what it had queued; choosing Full starts it.
TEST(ReproUploader, ConsentStartsAndStopsTheThread) {
  testing::clear_data_folder();
  Uploading f;
  spawn_uploader("http://127.0.0.1:9/api/t");
  EXPECT_TRUE(uploader_running());
  testing::write_data_file("repro-outbox.txt", "a\tm\tAAEC\n");
  set_consent(Share::Audience);
  EXPECT_FALSE(uploader_running());
  EXPECT_EQ(testing::read_data_file("repro-outbox.txt"), "");
  set_consent(Share::Full);
  EXPECT_TRUE(uploader_running());
  stop_uploader(false);
  EXPECT_FALSE(uploader_running());
}

}  // namespace
}  // namespace kor::telemetry::repro
