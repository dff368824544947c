// The raw-file sink: file names beside the base path, the pixel conversion and row padding, the
// sample bytes, and what finish, cancel and late pushes do.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "app/export/sink.h"
#include "app/shell/support.h"

namespace kor::video {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error, so the tests check the size
// before they index. The second, value-initialised iterator stands for the end of the stream.
std::vector<std::uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RawSink, FileNamesReplaceTheExtensionOrAddOne) {
  struct Case {
    fs::path base;
    std::string ext;
    fs::path want;
  };
  // Only the last suffix of the file name gives way: "clip.tar.mp4" keeps "clip.tar", and the dot
  // in the folder "a.b" is left alone.
  const std::vector<Case> cases = {
      {"out/v.mp4", "rgba", "out/v.rgba"},
      {"out/v.mp4", "f32", "out/v.f32"},
      {"v", "rgba", "v.rgba"},
      {"a.b/clip.tar.mp4", "f32", "a.b/clip.tar.f32"},
  };
  for (const Case& c : cases) EXPECT_EQ(raw_path(c.base, c.ext), c.want) << c.base;
}

TEST(RawSink, PixelsAreWrittenAsRgbaWithFullAlphaAndRowsLoseTheirPadding) {
  struct Case {
    bool bgra;
    std::array<std::uint8_t, 4> want;
  };
  // Each source pixel is 10, 20, 30, 40. For a BGRA frame the first and third bytes change places,
  // and the source alpha of 40 becomes 255 in both cases.
  const std::vector<Case> cases = {{true, {30, 20, 10, 255}}, {false, {10, 20, 30, 255}}};
  for (const Case& c : cases) {
    const fs::path dir = app::test::fresh_data_base() / "deeper" / "still";
    auto sink = RawFileSink::open(dir / "v.mp4");  // its folders are made
    ASSERT_TRUE(sink) << sink.error().message;
    // A row has 720 * 4 = 2880 bytes of pixels; 3072 is the next multiple of 256, which leaves 192
    // bytes of padding.
    constexpr std::uint32_t kW = 720, kH = 3, kRow = 3072;
    std::vector<std::uint8_t> frame(std::size_t{kRow} * kH, 0xee);  // the padding must not reach the file
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) std::memcpy(&frame[y * kRow + x * 4], "\x0a\x14\x1e\x28", 4);
    ASSERT_TRUE((*sink)->push_frame(0, VideoFrame{frame, kRow, kW, kH, c.bgra}));
    ASSERT_TRUE((*sink)->finish());
    const auto out = (*sink)->output_path();
    // Two layers are tested before the path is read: the outer one stays empty until finish, and
    // the inner one must hold a path.
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(**out, dir / "v.rgba");
    const std::vector<std::uint8_t> written = bytes_of(dir / "v.rgba");
    // Three bare rows make 8640 bytes; with their padding they would make 9216.
    ASSERT_EQ(written.size(), std::size_t{2880} * kH);
    for (std::size_t i = 0; i < written.size(); i += 4)
      ASSERT_EQ((std::array<std::uint8_t, 4>{written[i], written[i + 1], written[i + 2], written[i + 3]}), c.want) << i;
  }
}

TEST(RawSink, SamplesAreLittleEndianFloatsInTheOrderReceived) {
  const fs::path base = app::test::fresh_data_base() / "v.mp4";
  auto sink = RawFileSink::open(base);
  ASSERT_TRUE(sink);
  const std::vector<float> a{0.5f, -0.25f}, b{1.0f, 0.0f, -1.0f, 2.0f};
  ASSERT_TRUE((*sink)->push_audio(0, a));
  // An empty push succeeds and adds no bytes, so the file holds 2 + 4 floats, 24 bytes.
  ASSERT_TRUE((*sink)->push_audio(1, {}));
  ASSERT_TRUE((*sink)->push_audio(1, b));
  ASSERT_TRUE((*sink)->finish());
  const std::vector<std::uint8_t> written = bytes_of(raw_path(base, "f32"));
  ASSERT_EQ(written.size(), 24u);
  std::vector<float> back(6);
  std::memcpy(back.data(), written.data(), 24);
  EXPECT_EQ(back, (std::vector<float>{0.5f, -0.25f, 1.0f, 0.0f, -1.0f, 2.0f}));
}

TEST(RawSink, AfterFinishOrCancelPushesAreRefusedAsClosed) {
  for (const bool finish : {true, false}) {
    const fs::path base = app::test::fresh_data_base() / "v.mp4";
    auto sink = RawFileSink::open(base);
    ASSERT_TRUE(sink);
    RawFileSink& s = **sink;
    EXPECT_FALSE(s.output_path().has_value());  // pending until finished
    if (finish) ASSERT_TRUE(s.finish());
    else s.cancel();
    // One whole row of four pixels: the size gives no ground for a refusal, so the closed state
    // has to be the reason.
    const std::vector<std::uint8_t> px(16, 1);
    const auto frame = s.push_frame(1, VideoFrame{px, 16, 4, 1, false});
    const std::vector<float> one{0.0f};
    const auto sound = s.push_audio(0, one);
    ASSERT_FALSE(frame);
    ASSERT_FALSE(sound);
    EXPECT_EQ(frame.error().message, "closed");
    EXPECT_EQ(sound.error().message, "closed");
    // After a cancel the path stays empty, just as it is while pending.
    EXPECT_EQ(s.output_path().has_value(), finish);
  }
}

TEST(RawSink, CancelLeavesNoFileBehindEvenOneNeverWritten) {
  const fs::path base = app::test::fresh_data_base() / "v.mp4";
  auto sink = RawFileSink::open(base);
  ASSERT_TRUE(sink);
  const std::vector<std::uint8_t> px(2880, 7);
  ASSERT_TRUE((*sink)->push_frame(0, VideoFrame{px, 2880, 720, 1, true}));
  (*sink)->cancel();
  EXPECT_FALSE(fs::exists(raw_path(base, "rgba")));
  // No sound was pushed, so this is the file without any data.
  EXPECT_FALSE(fs::exists(raw_path(base, "f32")));
  EXPECT_FALSE((*sink)->finish());  // closed for good
}

TEST(RawSink, OpeningErrorsNameTheFileAndAShortFrameIsRefusedWhole) {
  const fs::path dir = app::test::fresh_data_base();
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // sink tries to make a folder of the same name.
  std::ofstream(dir / "blocker") << "a file, not a folder";
  auto blocked = RawFileSink::open(dir / "blocker" / "v.mp4");
  ASSERT_FALSE(blocked);
  // The folder cannot be made: the system's text.
  EXPECT_FALSE(blocked.error().message.empty());
  fs::create_directories(dir / "ro");
  fs::create_directories(dir / "ro" / "v.rgba");  // a folder where the frames file would go
  auto taken = RawFileSink::open(dir / "ro" / "v.mp4");
  ASSERT_FALSE(taken);
  // rfind from position 0 is a starts-with test; the system's text after the colon is left open.
  EXPECT_EQ(taken.error().message.rfind((dir / "ro" / "v.rgba").string() + ": ", 0), 0u) << taken.error().message;

  auto sink = RawFileSink::open(dir / "short.mp4");
  ASSERT_TRUE(sink);
  // 6144 bytes, while three rows need at least 2 * 3072 + 2880 = 9024.
  const std::vector<std::uint8_t> px(3072 * 2, 0);  // two rows of three
  EXPECT_FALSE((*sink)->push_frame(0, VideoFrame{px, 3072, 720, 3, true}));
  ASSERT_TRUE((*sink)->finish());
  // The two complete rows were not written either, and the refusal left the sink open, since
  // finish still succeeded.
  EXPECT_EQ(fs::file_size(dir / "short.rgba"), 0u);
}

}  // namespace
}  // namespace kor::video
