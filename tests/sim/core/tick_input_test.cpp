/*
 * Checks how a TickInput is packed into integer columns and read back. One flags column holds the
 * buttons and marks which optional fields are present, and floats travel as their raw bits.
 * Encoding also takes the previous tick's columns, whose values fill in for absent fields, so
 * decoding must trust the flags and not the column contents.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "sim/core/tick_input.h"

namespace kor {
namespace {

using namespace tick_input;

TEST(TickInput, EachButtonAndOptionHasItsFlagBit) {
  struct Case {
    std::uint8_t TickInput::*button;
    std::uint32_t flags;
  };
  // Each button is set alone through a member pointer, so a swapped or shared bit fails on its own
  // row.
  const Case cases[] = {
      {&TickInput::fire, 0x1},       {&TickInput::salvo, 0x2},      {&TickInput::dodge, 0x4},
      {&TickInput::kick, 0x800},     {&TickInput::slowmo, 0x8},     {&TickInput::jet, 0x1000},
      {&TickInput::skip_card, 0x2000}, {&TickInput::comms_idle, 0x4000},
      {&TickInput::clear_heat, 0x80},
  };
  for (const Case& c : cases) {
    TickInput in;
    in.*c.button = 1;
    EXPECT_EQ(flags_of(in), c.flags);
    EXPECT_EQ(decode_columns(encode_columns(in, {})).*c.button, 1);
  }
  TickInput in;
  EXPECT_EQ(flags_of(in), 0u);
  in.aim = glm::vec3{1, 2, 3};
  EXPECT_EQ(flags_of(in), 0x10u);
  in.aim.reset();
  in.speeds = Speeds{1.5f, 0.5f};
  EXPECT_EQ(flags_of(in), 0x40u);
  in.speeds.reset();
  in.target_mode = 4;
  // The mode sits above bit 8, so mode 4 adds 4 << 8 = 0x400 to the target bit 0x20. Mode 0 adds
  // nothing, which is why presence needs a bit of its own.
  EXPECT_EQ(flags_of(in), 0x20u | 0x400u);
  in.target_mode = 0;
  EXPECT_EQ(flags_of(in), 0x20u);
}

TEST(TickInput, TargetModesReadBack) {
  for (std::uint8_t mode = 0; mode <= 4; ++mode) {
    TickInput in;
    in.target = 7;
    in.target_mode = mode;
    const TickInput back = decode_columns(encode_columns(in, {}));
    EXPECT_EQ(back.target_mode, mode);
    EXPECT_EQ(back.target, 7);
  }
  // Three bits can hold 5 to 7, which are not valid modes; they decode to mode 0, with the target
  // still present.
  for (std::uint32_t mode = 5; mode <= 7; ++mode) {
    TickColumns c{};
    c[kFlags] = static_cast<std::int32_t>(tick_flag::kTarget | (mode << tick_flag::kModeShift));
    EXPECT_EQ(decode_columns(c).target_mode, 0) << mode;
  }
  // Mode bits without the target bit mean no target.
  TickColumns c{};
  c[kFlags] = static_cast<std::int32_t>(3u << tick_flag::kModeShift);
  EXPECT_EQ(decode_columns(c).target_mode, kNoTarget);
}

TEST(TickInput, AbsentFieldsRepeatThePreviousColumnValues) {
  TickColumns previous;
  // Distinct values per column reveal a repeat taken from the wrong one.
  for (std::size_t i = 0; i < previous.size(); ++i) previous[i] = 1000 + static_cast<int>(i);
  TickInput in;
  in.target = 99;  // ignored without a target mode
  in.move_x = 0.25f;
  in.detail = 200;
  const TickColumns c = encode_columns(in, previous);
  for (std::size_t i : {kAimX, kAimY, kAimZ, kTargetId, kSpeedPlayer, kSpeedEnemy})
    EXPECT_EQ(c[i], previous[i]) << kColumnNames[i];
  EXPECT_EQ(c[kFlags], 0);
  EXPECT_EQ(c[kMoveX], std::bit_cast<std::int32_t>(0.25f));
  EXPECT_EQ(c[kMoveZ], 0);
  // As a signed byte 200 would turn into -56.
  EXPECT_EQ(c[kDetail], 200);  // zero-extended

  in.aim = glm::vec3{1.0f, -2.0f, 3.0f};
  in.target_mode = 2;
  in.speeds = Speeds{1.25f, 0.75f};
  const TickColumns d = encode_columns(in, previous);
  EXPECT_EQ(d[kAimY], std::bit_cast<std::int32_t>(-2.0f));
  EXPECT_EQ(d[kTargetId], 99);
  EXPECT_EQ(d[kSpeedEnemy], std::bit_cast<std::int32_t>(0.75f));
}

TEST(TickInput, EveryFieldSurvivesItsColumns) {
  TickInput in;
  in.aim = glm::vec3{-1.5f, 2.5f, 1e30f};
  in.target = -42;
  in.target_mode = 3;
  in.move_x = -0.0f;
  in.move_z = 1.0f;
  in.fire = in.dodge = in.slowmo = in.skip_card = 1;
  in.speeds = Speeds{2.0f, 0.5f};
  in.yaw = -3.1415927f;
  in.cam_target = {24.0f, 0.0f, 58.0f};
  in.cam_pos = {24.0f, 53.0f, 100.0f};
  in.clear_heat = 1;
  in.detail = 4;
  const TickInput back = decode_columns(encode_columns(in, {}));
  EXPECT_EQ(back, in);
  // Needed besides the comparison above, since -0.0f == 0.0f holds and a lost sign would go
  // unnoticed.
  EXPECT_TRUE(std::signbit(back.move_x));
  EXPECT_FALSE(back.event.present());

  // Only the low byte of the detail column counts.
  TickColumns c{};
  c[kDetail] = 0x1234;
  EXPECT_EQ(decode_columns(c).detail, 0x34);
}

}  // namespace
}  // namespace kor
