// Packed reports read by the stock tools, and reports the tools wrote read by us: what a
// maintainer does with a report file from a player.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <fmt/core.h>

#include "report/pack.h"

namespace kor::report {
namespace {

namespace fs = std::filesystem;

// Gives back what the command wrote to stdout; a caller that also wants stderr adds 2>&1 itself.
// If the shell can't be started the result is empty, and the caller's own checks on the text have
// to catch it.
std::string run_shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // For a pipeline the shell reports the exit status of its last command, so this checks protoc
  // when decoding and zstd when encoding.
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

// The process id keeps test processes running side by side apart. Within one process each call
// gives the same path, so a test that removes the directory ends the use of it for that process
// until the next call makes it again.
fs::path scratch() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("kor-report-tools-{}", ::getpid());
  fs::create_directories(dir);
  return dir;
}

TEST(ReportTools, ZstdAndProtocReadAPackedReport) {
  Report r;
  r.schema = 1;
  r.kind = "run";
  r.platform = "windows";
  r.origin.emplace().map = "lake";
  r.origin->player = {1.5f, 2.0f, -3.0f};
  r.inputs.emplace().steps = 4321;
  // One column holds bytes that aren't text and one is empty; the empty one must still come out as
  // an entry of its own.
  r.inputs->columns = {{0x01, 0xFF}, {}};
  r.inputs->checks.push_back(Check{60, {1, 2, 3}, 7, 0, 0, 0, 99});
  r.signals.emplace().thermal = -1;
  const fs::path file = scratch() / "1700000000000-run.bin";
  const Bytes packed = *pack_report(r);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tools open it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                              static_cast<std::streamsize>(packed.size()));

  EXPECT_NE(run_shell(fmt::format("{} -lv '{}' 2>&1", KOR_ZSTD_TOOL, file.string())).find("# Zstandard Frames: 1"), std::string::npos);
  const std::string text = run_shell(fmt::format("{} -dc '{}' | {} --proto_path='{}' --decode=Report report.proto",
                                                 KOR_ZSTD_TOOL, file.string(), KOR_PROTOC_TOOL, KOR_REPORT_PROTO_DIR));
  // Each piece is searched for on its own, so nesting and field order don't matter. Text format
  // prints unprintable bytes in octal: 0x01 is \001 and 0xFF is \377.
  for (const char* line : {"schema: 1", "kind: \"run\"", "map: \"lake\"", "player: 1.5", "player: -3",
                           "steps: 4321", "columns: \"\\001\\377\"", "columns: \"\"", "dice: 7", "state: 99",
                           "thermal: -1"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  fs::remove_all(file.parent_path());
}

TEST(ReportTools, AReportWrittenByProtocAndZstdReadsBack) {
  const fs::path dir = scratch();
  std::ofstream(dir / "r.txt") << "schema: 1 kind: \"hitch\" ms: 41.5 "
                                  "origin { map: \"port\" seed: 9 legs: \"stompers\" } "
                                  "inputs { steps: 3 checks { step: 0 player: [1, 2, 3] } broken: \"full\" } "
                                  "frames { cpu_split: [1, 2, 3, 4, 5, 6, 7, 8] }\n";
  run_shell(fmt::format("{} --proto_path='{}' --encode=Report report.proto < '{}' | {} -1 -q -c > '{}'", KOR_PROTOC_TOOL,
                        KOR_REPORT_PROTO_DIR, (dir / "r.txt").string(), KOR_ZSTD_TOOL, (dir / "r.zst").string()));
  std::ifstream in(dir / "r.zst", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Result<Report> r = read_report(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->kind, "hitch");
  // 41.5 has an exact float form, so plain equality holds after the trip through text.
  EXPECT_EQ(r->ms, 41.5f);
  ASSERT_TRUE(r->origin && r->inputs && r->frames);
  EXPECT_EQ(r->origin->legs, "stompers");
  EXPECT_EQ(r->inputs->checks.at(0).player, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(r->inputs->broken, "full");
  EXPECT_EQ(r->frames->cpu_split.size(), 8u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kor::report
