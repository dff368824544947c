#include "audio/reverb.h"

#include <gtest/gtest.h>

namespace kor::audio {
namespace {

TEST(Reverb, LinesAndTapsAt48k) {
  Reverb r(48000.0f);
  EXPECT_EQ(r.diffusers[0].line.len(), 225u);
  EXPECT_EQ(r.diffusers[1].line.len(), 172u);
  EXPECT_EQ(r.diffusers[2].line.len(), 609u);
  EXPECT_EQ(r.lines[0].len(), 2203u);
  EXPECT_EQ(r.lines[1].len(), 2721u);
  EXPECT_EQ(r.lines[2].len(), 3340u);
  EXPECT_EQ(r.lines[3].len(), 3969u);
  EXPECT_EQ(r.echo.len(), 56642u);
  EXPECT_EQ(r.tap1, 20640u);
  EXPECT_EQ(r.tap2, 22560u);
  EXPECT_EQ(r.tap3, 53760u);
  EXPECT_EQ(r.tap4, 56640u);
  r.set_town(false);
  EXPECT_EQ(r.tap4, 56639u);
}

}  // namespace
}  // namespace kor::audio
