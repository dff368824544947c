// The pipeline cache file: its layout, damaged files, the flip switch and saving only changes.
#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/pipecache.h"
#include "gpu/gpu.h"
#include "support.h"

namespace kor::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the lowest byte first, as the file's hash field needs: 0x0102 gives 2, 1, then six zeros.
// Spelling it out by shifts keeps the expected bytes independent of the machine's byte order and
// of the encoder under test.
Bytes le64(std::uint64_t v) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Four magic bytes, then a version whose last byte holds the 1. With the 8-byte hash after it,
// data starts at byte 16 of the file; the offsets in the tests below count on that.
const Bytes kHeader = {'V', 'L', 'P', 'C', 0, 0, 0, 1};

// One blob entry: a key of one byte and a value of `size` bytes, as the cache writes it.
Bytes entry(char key, std::size_t size) {
  // The key's length and the value's length are both four bytes, low byte first, so an entry takes
  // 9 + `size` bytes. The tests pick their sizes by this sum.
  Bytes out = {1, 0, 0, 0, static_cast<std::uint8_t>(key)};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

// A file that cannot be opened gives no bytes, so a comparison with encoded data fails rather than
// throws.
Bytes read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void write_all(const std::filesystem::path& p, const Bytes& b) {
  std::filesystem::create_directories(p.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete before a test loads or resizes it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(PipelineCacheFile, Parse) {
  const Bytes data = {1, 2, 3, 4, 5};
  Bytes flipped = pipecache::encode(data);
  // Byte 18 is the third data byte (18 - 16 = 2), so 3 becomes 0x43 while the stored hash stays
  // that of the old data.
  flipped[18] ^= 0x40;
  Bytes version = pipecache::encode(data);
  version[7] = 2;
  struct Case {
    const char* what;
    Bytes content;
    // An accepted file without data gives an empty vector, a refused one gives nullopt; the two
    // must stay apart.
    std::optional<Bytes> want;
  };
  // The expected hash of no data is the FNV basis itself, since no byte has been mixed in. The
  // first two cases differ in the hash alone, the magic case in one letter.
  const Case cases[] = {
      {"empty data", cat({kHeader, le64(kFnvBasis)}), Bytes{}},
      {"empty data, wrong hash", cat({kHeader, le64(kFnvBasis + 1)}), std::nullopt},
      {"data", pipecache::encode(data), data},
      {"one data byte changed", flipped, std::nullopt},
      {"version 2", version, std::nullopt},
      {"wrong magic", cat({{'V', 'L', 'P', 'X', 0, 0, 0, 1}, le64(kFnvBasis)}), std::nullopt},
      {"15 bytes", Bytes(kHeader.begin(), kHeader.end()), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pipecache::parse(c.content), c.want) << c.what;
  // A fixed value from outside the code: encode and parse would still agree with each other if the
  // hash function changed, but files already on disk would no longer match.
  EXPECT_EQ(fnv1a64(Bytes{'a'}), 0xaf63dc4c8601ec8cull);
}

TEST(PipelineCacheFile, Setting) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt setting;
    bool enabled;
    std::optional<std::size_t> flip;
  };
  // Only "0" among these turns the cache off. A flip setting whose number is negative, missing,
  // followed by other text, doubly signed or too large for the type leaves the cache on and flips
  // nothing; one plus sign is accepted.
  const Case cases[] = {
      {{}, true, {}},         {"0", false, {}},          {"1", true, {}},       {"flip:3", true, 3},
      {"flip:+3", true, 3},   {"flip:-3", true, {}},     {"flip:", true, {}},   {"flip:3x", true, {}},
      {"flip:++3", true, {}}, {"flip:99999999999999999999999", true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipecache::enabled(c.setting), c.enabled) << c.setting.value_or("-");
    EXPECT_EQ(pipecache::flip_index(c.setting), c.flip) << c.setting.value_or("-");
  }
}

TEST(PipelineCacheFile, BlobsRoundTripAndBadOnesAreRefused) {
  PipelineCache cache;
  const Bytes blob = cat({entry('a', 3), entry('b', 0)});
  ASSERT_TRUE(cache.adopt(blob));
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(cache.data(), blob);
  // The blob is 12 + 9 = 21 bytes. Cutting 1 or 4 breaks the second entry's value length, 6 breaks
  // its key length, and 11 breaks the first entry's value. A cut of 9 would leave one whole entry,
  // which is no damage.
  for (std::size_t cut : {1, 4, 6, 11}) {
    PipelineCache other;
    EXPECT_FALSE(other.adopt(std::span(blob).first(blob.size() - cut))) << cut;
    // Refusal is all or nothing: the first entry is still whole after the three smaller cuts, yet
    // it must not be taken.
    EXPECT_EQ(other.entries(), 0u);
  }
}

TEST(PipelineCacheFile, SavesChangesOnlyAndReadsThemBack) {
  const auto folder = test::fresh_data_base() / "cache";
  PipelineCacheFile file{std::nullopt, folder / "k.bin"};
  const Bytes blob = cat({entry('a', 2040)});  // 2,049 bytes: "2 kB"
  test::clear_log();
  pipecache::save(file, blob);
  ASSERT_TRUE(std::filesystem::exists(file.path));
  // No temporary file may stay beside the saved one.
  EXPECT_FALSE(std::filesystem::exists(folder / "k.tmp"));
  EXPECT_EQ(read_all(file.path), pipecache::encode(blob));
  EXPECT_TRUE(test::logged("INFO kor_app::pipecache: pipeline cache: 2 kB saved"));

  // Unchanged data is not written again.
  std::filesystem::remove(file.path);
  // The file is gone, so only the hash that the first save left in `file` can tell that nothing
  // changed; the disk is not consulted.
  pipecache::save(file, blob);
  EXPECT_FALSE(std::filesystem::exists(file.path));

  // Kilobytes are rounded down: 2047 / 1024 gives 1 and 1023 / 1024 gives 0. These bytes are no
  // valid entry list, which save does not mind.
  for (auto [size, kb] : {std::pair{2047u, "1 kB"}, std::pair{1023u, "0 kB"}}) {
    test::clear_log();
    pipecache::save(file, Bytes(size, 9));
    EXPECT_TRUE(test::logged(std::string("pipeline cache: ") + kb + " saved")) << size;
  }

  // The last save was of other data, so the blob counts as changed again and is written for the
  // load below.
  pipecache::save(file, blob);
  PipelineCache cache;
  test::clear_log();
  const PipelineCacheFile read = pipecache::load(cache, folder, "k", std::nullopt);
  // Load hands on the hash of what it read, so that saving the same data later is no change.
  EXPECT_EQ(read.saved_hash, fnv1a64(blob));
  EXPECT_EQ(cache.data(), blob);
  EXPECT_TRUE(test::logged("pipeline cache: 2 kB read from"));
}

TEST(PipelineCacheFile, DamagedFilesAreKeptAsideWithALine) {
  const auto folder = test::fresh_data_base() / "cache";
  Bytes file = pipecache::encode(entry('a', 50));
  // Byte 40 lies in the entry's value (16 of header, 9 of lengths and key, then index 15). The
  // entry list still holds together, so only the hash can reveal the damage.
  file[40] ^= 1;
  write_all(folder / "k.bin", file);
  PipelineCache cache;
  test::clear_log();
  const PipelineCacheFile read = pipecache::load(cache, folder, "k", std::nullopt);
  // Without a saved hash, the next save has nothing to match and writes its data.
  EXPECT_FALSE(read.saved_hash);
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_TRUE(test::logged("WARN kor_app::pipecache: pipeline cache: " + (folder / "k.bin").string() +
                           " damaged, kept as k.bin.bad"));
  EXPECT_FALSE(std::filesystem::exists(folder / "k.bin"));
  EXPECT_EQ(test::slurp(folder / "k.bin.bad"), std::string(file.begin(), file.end()));
  EXPECT_TRUE(test::logged("pipeline cache: 0 kB read from"));

  // A valid file whose blob list does not hold together starts empty too.
  write_all(folder / "k.bin", pipecache::encode(Bytes{9, 0, 0, 0, 'x'}));
  test::clear_log();
  // The key claims nine bytes and one follows. The hash is right, so parse accepts the file and it
  // is adopt that refuses the list.
  pipecache::load(cache, folder, "k", std::nullopt);
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_TRUE(test::logged("; starting empty"));
}

// A folder in the cache file's place is kept aside as a damaged file is; the cache starts empty
// and its next save goes where the folder was.
TEST(PipelineCacheFile, AFolderInTheFilesPlaceIsKeptAside) {
  const auto folder = test::fresh_data_base() / "cache";
  std::filesystem::create_directories(folder / "k.bin" / "inside");
  PipelineCache cache;
  test::clear_log();
  PipelineCacheFile read = pipecache::load(cache, folder, "k", std::nullopt);
  EXPECT_FALSE(read.saved_hash);
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_TRUE(test::logged("WARN kor_app::pipecache: pipeline cache: " + (folder / "k.bin").string() +
                           " damaged, kept as k.bin.bad"));
  // The folder is renamed with its contents, not emptied or deleted.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "k.bin.bad" / "inside"));
  const Bytes blob = entry('a', 50);
  pipecache::save(read, blob);
  EXPECT_EQ(read_all(folder / "k.bin"), pipecache::encode(blob));
}

// A file beyond the bound is not read at all (it is sparse here, so the test writes nothing),
// and data beyond it is not written.
TEST(PipelineCacheFile, OversizedFilesAreNeitherReadNorWritten) {
  const auto folder = test::fresh_data_base() / "cache";
  write_all(folder / "k.bin", pipecache::encode(entry('a', 10)));
  // Growing the file adds zeros after a valid start, one byte past the bound. The warning below
  // must name the size and not damage, which shows that the size is checked first.
  std::filesystem::resize_file(folder / "k.bin", kMaxFileBytes + 1);
  PipelineCache cache;
  test::clear_log();
  const PipelineCacheFile read = pipecache::load(cache, folder, "k", std::nullopt);
  EXPECT_FALSE(read.saved_hash);
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_TRUE(test::logged("WARN kor_app::pipecache: pipeline cache: " + (folder / "k.bin").string() +
                           " is over 64 MB, not read"));
  EXPECT_TRUE(test::logged("pipeline cache: 0 kB read from"));

  PipelineCacheFile file{std::nullopt, folder / "big.bin"};
  test::clear_log();
  // The bound covers the whole file: 16 bytes of header and hash plus this data come to
  // kMaxFileBytes + 1, the smallest size that is refused.
  pipecache::save(file, Bytes(kMaxFileBytes - 15, 1));
  EXPECT_FALSE(std::filesystem::exists(file.path));
  EXPECT_TRUE(test::logged("WARN kor_app::pipecache: pipeline cache: not saved: over the 64 MB it may hold"));
}

TEST(PipelineCacheFile, FlipInvertsOneByteOfTheDataRead) {
  const auto folder = test::fresh_data_base() / "cache";
  const Bytes blob = entry('a', 91);  // 100 bytes
  ASSERT_EQ(blob.size(), 100u);
  write_all(folder / "k.bin", pipecache::encode(blob));
  // Indexes count from the data's start, not the file's, so 0 to 99 are valid and 100 is the first
  // one past the end.
  for (const char* setting : {"flip:10", "flip:100", "flip:-1", "flip:"}) {
    PipelineCache cache;
    test::clear_log();
    const PipelineCacheFile read = pipecache::load(cache, folder, "k", std::string(setting));
    // The hash is that of the data on disk, before the flip.
    EXPECT_EQ(read.saved_hash, fnv1a64(blob)) << setting;
    Bytes want = blob;
    // Byte 10 is the value's second byte, 7, and becomes 0xF8. No length is touched, so the cache
    // still adopts the list.
    if (std::string_view(setting) == "flip:10") want[10] = static_cast<std::uint8_t>(~want[10]);
    EXPECT_EQ(cache.data(), want) << setting;
    EXPECT_EQ(test::logged("pipeline cache: byte 10 flipped (korPipelineCache)"),
              std::string_view(setting) == "flip:10");
  }
}

}  // namespace
}  // namespace kor::app
