// Pipeline sets built ahead on a worker: polled without waiting, swapped in by the frame that
// asks for them, dropped when no longer wanted.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "render_env.h"
#include "support/wait.h"

namespace kor::render {
namespace {

using namespace std::chrono_literals;

// Lines holding `part` logged since `from`.
int count_since(std::size_t from, const std::string& part) {
  const auto lines = test::KeptLog::get().lines();
  int n = 0;
  for (std::size_t i = from; i < lines.size(); ++i) n += lines[i].message.find(part) != std::string::npos;
  return n;
}

TEST(BuiltAhead, ASetBuiltOnAWorkerIsSwappedInByTheFrame) {
  Renderer r = test::make_renderer(Map::Valley);
  const test::Output out = test::make_output(64, 36);
  const std::size_t from = test::KeptLog::get().lines().size();
  EXPECT_TRUE(r.pipelines_ready(1, false));  // the current set
  EXPECT_FALSE(r.pipelines_ready(1, true));

  r.build_ahead(1, true);
  r.build_ahead(1, true);  // the same combination starts no second worker
  EXPECT_EQ(count_since(from, "pipelines for msaa 1, lite true: built ahead"), 1);
  kor::test::eventually([&] { return r.pipelines_ready(1, true); });
  ASSERT_TRUE(r.pipelines_ready(1, true));
  // Four samples ask about the sample count the device draws the scene with.
  EXPECT_EQ(r.pipelines_ready(4, true), test::shared_gpu().caps().hdr_samples < 4);

  Look lite = Look::for_quality(Look{}, 0);
  (void)test::draw(r, out, lite, "built_ahead_lite");
  EXPECT_TRUE(r.lite());
  EXPECT_EQ(count_since(from, "pipelines for msaa 1, lite true: swapped in, built ahead"), 1);

  // Dropped: the next swap builds on the spot, without the swapped-in line.
  r.build_ahead(1, false);
  r.drop_built_ahead();
  EXPECT_EQ(count_since(from, "pipelines built ahead: dropped"), 1);
  lite.lite = false;
  const gpu::Image image = test::draw(r, out, lite, "built_ahead_full");
  EXPECT_FALSE(r.lite());
  EXPECT_EQ(count_since(from, "swapped in"), 1);
  EXPECT_GT(test::covered(image), 0.0);
}

}  // namespace
}  // namespace kor::render
