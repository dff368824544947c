/*
 * Tests the run log from its column codec up to whole stored runs. Values pass through ColumnCoder
 * into bytes and come back through runlog::range_decode, which needs the value count from outside.
 * On top of that, RunLog::sample splits each input into 17 columns and keeps events and
 * checkpoints beside them; runlog::from_columns rebuilds a log that can be read but not extended,
 * and decode_inputs turns it back into inputs. Much of the work lies in refusals: cut or damaged
 * columns, impossible counts and sizes, values out of range and bad setups must give exact errors.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <climits>
#include <functional>
#include <limits>
#include <string>

#include "sim/common/rng.h"
#include "sim/core/runlog.h"

namespace kor {
namespace {

Bytes encode(const std::vector<std::int32_t>& values) {
  ColumnCoder coder;
  for (std::int32_t v : values) coder.code(v);
  return coder.finished_bytes();
}

std::string hex(const Bytes& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) s += fmt::format("{:02x}", b);
  return s;
}

// Folds both outcomes into one string, so a table can list accepted and refused columns side by
// side.
std::string decode_error(const Bytes& bytes, std::uint64_t count) {
  auto r = runlog::range_decode(bytes, count);
  return r ? std::string("ok") : r.error().message;
}

// Column values of a list of inputs, as the log would code them: comparing these
// compares every meaningful field bit for bit, NaNs included.
std::vector<TickColumns> columns_of(const std::vector<TickInput>& inputs) {
  // Each tick's columns are built on the last tick's, because encode_columns carries over the
  // previous values of fields an input lacks, such as the aim. Coding the inputs one by one from
  // zeros would give other columns.
  std::vector<TickColumns> out;
  TickColumns previous{};
  for (const TickInput& in : inputs) out.push_back(previous = tick_input::encode_columns(in, previous));
  return out;
}

// Random bits of a float below 2 in size, subnormals too: decoding refuses the non-finite and the
// huge (DecodingRefusesInputsNoRecorderWrites).
float random_bits(Pcg32& rng) { return std::bit_cast<float>(rng.next_u32() & 0xbfffffffu); }

TickInput varied_input(Pcg32& rng, int t) {
  TickInput in;
  // Raw bits make large jumps from tick to tick, in contrast to the yaw and the camera below,
  // which climb evenly.
  in.move_x = random_bits(rng);
  in.move_z = rng.next_f32() - 0.5f;
  // About a third of the ticks have an aim and a quarter a target, so the carried-over values of
  // absent fields get used too.
  if (rng.next_u32() % 3 == 0) in.aim = glm::vec3{rng.next_f32(), 3.0f, static_cast<float>(t)};
  if (rng.next_u32() % 4 == 0) {
    in.target_mode = static_cast<std::uint8_t>(rng.next_u32() % 5);
    in.target = static_cast<std::int32_t>(rng.next_u32() % 9);
  }
  in.fire = static_cast<std::uint8_t>(rng.next_u32() & 1);
  in.kick = static_cast<std::uint8_t>(rng.next_u32() & 1);
  if (t % 50 == 0) in.speeds = Speeds{1.25f, rng.next_f32()};
  in.yaw = 0.01f * static_cast<float>(t);
  in.cam_pos = {24.0f, 53.0f, 100.0f + static_cast<float>(t)};
  in.detail = static_cast<std::uint8_t>(t % 5);
  return in;
}

TEST(RunLogCodec, KnownColumnBytes) {
  struct Case {
    std::vector<std::int32_t> values;
    const char* bytes;
  };
  // Pins the stored format: a coder change that alters these bytes leaves runs stored earlier
  // unreadable. An empty column and a single 0 give the same five bytes, so the bytes can't tell
  // how many values they hold, and the count has to be kept apart.
  const Case cases[] = {
      {{}, "0000000000"},
      {{0}, "0000000000"},
      {{1, 2, 3, 4}, "000a0820ea69ff00"},
      {{0x800, 0x800, 0x800}, "0034003c00000000"},
      {{INT_MIN, INT_MAX}, "0083fffc00020fffffffe0000000"},
      {{5}, "00117ffc0000"},
      {{-1, 0, -1, INT_MAX}, "00081a17e19845ffdbe10000"},
      {{0x3f800000, std::bit_cast<std::int32_t>(-1.0f), 0, 0x3f800000},
       "007feffc001800800000bdf840000318e44000000000"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = encode(c.values);
    EXPECT_EQ(hex(bytes), c.bytes);
    auto back = runlog::range_decode(bytes, c.values.size());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, c.values);
  }
}

TEST(RunLogCodec, RandomColumnsRoundTrip) {
  Pcg32 rng = Pcg32::from_seed(7);
  const auto u = [&] { return static_cast<std::int32_t>(rng.next_u32()); };
  // Eight shapes over 400 rounds give 50 columns of each. Neighbours in the extreme jumps differ
  // by 2^32 - 1, more than the values' own type can hold.
  const std::vector<std::function<std::int32_t(int)>> shapes = {
      [&](int) { return 17; },                              // constant
      [&](int i) { return 1000 - 3 * i; },                  // linear
      [&](int) { return u(); },                             // full range
      [&](int i) { return i % 2 ? INT_MIN : INT_MAX; },     // extreme jumps
      [&](int) { return static_cast<std::int32_t>(rng.next_u32() % 7) - 3; },
      [&](int i) { return std::bit_cast<std::int32_t>(0.1f * static_cast<float>(i)); },
      [&](int i) { return (i / 40) % 2 ? u() : 0; },        // bursts and calm
      [&](int i) { return INT_MAX - i * 0x10000; },         // wraps past INT_MIN
  };
  for (int round = 0; round < 400; ++round) {
    const auto& shape = shapes[static_cast<std::size_t>(round) % shapes.size()];
    const int length = static_cast<int>(rng.next_u32() % 600);
    std::vector<std::int32_t> values;
    for (int i = 0; i < length; ++i) values.push_back(shape(i));
    const Bytes bytes = encode(values);
    auto back = runlog::range_decode(bytes, values.size());
    ASSERT_TRUE(back) << round << ": " << back.error().message;
    ASSERT_EQ(*back, values) << round;
  }
}

TEST(RunLogCodec, SteadyColumnsCostAlmostNothing) {
  std::vector<std::int32_t> constant(3600, 0x800);
  std::vector<std::int32_t> linear;
  for (int i = 0; i < 3600; ++i) linear.push_back(i * 977);
  // A minute of ticks in well under a byte per second.
  EXPECT_LT(encode(constant).size(), 100u);
  // As cheap as the constant, although the values differ: 3600 of them are 14400 raw bytes, so the
  // coder has to follow the slope and not just the last value.
  EXPECT_LT(encode(linear).size(), 100u);
}

TEST(RunLogCodec, BrokenColumnsGiveTheirErrors) {
  std::vector<std::int32_t> noisy;
  for (std::uint32_t i = 0; i < 100; ++i)
    noisy.push_back(static_cast<std::int32_t>((i * 0x9E3779B1u) ^ (i << 7)));
  const Bytes bytes = encode(noisy);
  // The prefixes below depend on this length; 213 is one byte short.
  ASSERT_EQ(bytes.size(), 214u);
  const auto prefix = [&](std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); };

  std::vector<std::int32_t> steps;
  for (int i = 0; i < 100; ++i) steps.push_back(4 * i);
  Bytes corrupt = encode(steps);
  // Damages the stream near its beginning. The first six values still decode, and value 6 is the
  // one refused.
  corrupt[2] = 0xff;

  struct Case {
    Bytes bytes;
    std::uint64_t count;
    const char* error;
  };
  // A cut column yields a few more values after its bytes are spent: no bytes at all give 2 before
  // the error. With 213 bytes all 100 values come out and only the check at the end fails, hence
  // the different message. Four coded values read as 1000 give 14, so a count that is too high
  // isn't noticed right after the last real value.
  const Case cases[] = {
      {bytes, 100, "ok"},
      {prefix(213), 100, "the column ran out (100 values asked)"},
      {prefix(20), 100, "11 values of 100: the column ran out"},
      {prefix(1), 100, "3 values of 100: the column ran out"},
      {{}, 100, "2 values of 100: the column ran out"},
      {encode({1, 2, 3, 4}), 1000, "14 values of 1000: the column ran out"},
      {Bytes(8, 0xff), 3, "a bad length at value 0"},
      {corrupt, 100, "a bad length at value 6"},
      // A huge count from outside fails as soon as the bytes are spent.
      {Bytes(5, 0), 1'000'000'000'000'000'000ULL,
       "10 values of 1000000000000000000: the column ran out"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_error(c.bytes, c.count), c.error);

  // next_column takes the column's index and puts its name in front of the error; index 4 is
  // aim_y.
  auto named = runlog::next_column(4, Bytes(8, 0xff), 3);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().message, "aim_y: a bad length at value 0");
}

TEST(RunLogCodec, ArbitraryBytesNeverCrash) {
  Pcg32 rng = Pcg32::from_seed(99);
  for (int round = 0; round < 300; ++round) {
    Bytes bytes(rng.next_u32() % 64);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng.next_u32());
    auto r = runlog::range_decode(bytes, rng.next_u32() % 5000);
    // Either outcome will do, since random bytes may happen to decode; what matters is that the
    // call returns.
    if (r) {
      EXPECT_LE(r->size(), 5000u);
    }
  }
}

TEST(RunLog, EmptyLogHasFiveZeroBytesPerColumn) {
  const RunLog log = RunLog::create(RunSetup{});
  EXPECT_TRUE(log.recording());
  const std::vector<Bytes> columns = log.column_bytes();
  ASSERT_EQ(columns.size(), 17u);
  for (const Bytes& c : columns) EXPECT_EQ(c, Bytes(5, 0));
  auto inputs = log.decode_inputs();
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->empty());
}

TEST(RunLog, RecordsAndDecodesInputsWithCheckpoints) {
  RunLog log = RunLog::create(RunSetup{});
  Pcg32 rng = Pcg32::from_seed(3);
  std::vector<TickInput> fed;
  std::uint32_t calls = 0;
  // Ticks 0 to 120, just enough to reach the third checkpoint.
  for (int t = 0; t < 121; ++t) {
    TickInput in = varied_input(rng, t);
    if (t == 30) in.event = TickEvent{tick_event::kCollapse, {10.0f, 20.0f, 0.0f, 0.0f}};
    if (t == 90) in.event = TickEvent{tick_event::kWin, {}};
    fed.push_back(in);
    // The callback counts its calls and gives a step that is wrong on purpose. The log must ask
    // for a checkpoint only when one is due, at ticks 0, 60 and 120, and must fill in the step
    // itself.
    log.sample(in, [&] { return Checkpoint{.step = 999, .state = ++calls}; });
    if (t == 59) {
      // Taking the bytes mid-run leaves the coders recording.
      auto early = runlog::range_decode(log.column_bytes()[tick_input::kMoveZ], 60);
      ASSERT_TRUE(early);
      EXPECT_EQ(early->back(), std::bit_cast<std::int32_t>(in.move_z));
    }
  }
  EXPECT_EQ(log.steps, 121u);
  ASSERT_EQ(log.checks.size(), 3u);
  EXPECT_EQ(calls, 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log.checks[i].step, 60 * i);
    EXPECT_EQ(log.checks[i].state, i + 1);
  }
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0], (LoggedEvent{30, fed[30].event}));
  EXPECT_EQ(log.events[1].tick, 90u);

  auto inputs = log.decode_inputs();
  ASSERT_TRUE(inputs) << inputs.error().message;
  // Events aren't part of the columns, so they need the comparison of their own that follows.
  EXPECT_EQ(columns_of(*inputs), columns_of(fed));
  for (int t = 0; t < 121; ++t) EXPECT_EQ((*inputs)[t].event, fed[t].event) << t;

  // Recording goes on after the bytes were taken, and a rebuilt copy decodes alike.
  auto rebuilt = runlog::from_columns(log.setup, log.steps, log.column_bytes(), log.events,
                                      log.checks, std::nullopt);
  ASSERT_TRUE(rebuilt);
  EXPECT_FALSE(rebuilt->recording());
  auto again = rebuilt->decode_inputs();
  ASSERT_TRUE(again);
  EXPECT_EQ(columns_of(*again), columns_of(fed));
  // Ignored, as a rebuilt log doesn't record; its steps stay at 121.
  rebuilt->sample(fed[0], [] { return Checkpoint{}; });
  EXPECT_EQ(rebuilt->steps, 121u);
}

TEST(RunLog, TheLastEventOfATickWins) {
  RunLog live = RunLog::create(RunSetup{});
  for (int t = 0; t < 8; ++t) live.sample(TickInput{}, [] { return Checkpoint{}; });
  const TickEvent a{tick_event::kCarBoom, {1, 2, 0, 0}};
  const TickEvent b{tick_event::kTopple, {3, 4, 0, 1}};
  const TickEvent c{tick_event::kLose, {}};
  // a and b share tick 2, and the later entry wins. Tick 100 lies past the 8 steps and is passed
  // over without an error.
  std::vector<LoggedEvent> events = {{2, a}, {2, b}, {5, c}, {100, a}};
  auto log = runlog::from_columns(live.setup, 8, live.column_bytes(), events, live.checks, "dropped");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->name, "dropped");
  auto inputs = log->decode_inputs();
  ASSERT_TRUE(inputs);
  ASSERT_EQ(inputs->size(), 8u);
  for (std::size_t t = 0; t < 8; ++t) {
    const TickEvent expected = t == 2 ? b : t == 5 ? c : TickEvent{};
    EXPECT_EQ((*inputs)[t].event, expected) << t;
  }
}

// The loop ends when a sample finds the log already over budget: that call sets the name and
// stores nothing. The last tick stored is therefore the one that crossed the limit, with the use
// within kBudget before it and above afterwards, and the log overshoots by one tick at most.
TEST(RunLog, FullBudgetStopsRecording) {
  RunLog log = RunLog::create(RunSetup{});
  Pcg32 rng = Pcg32::from_seed(11);
  std::vector<TickInput> fed;
  std::size_t used_before_last = 0;
  while (log.recording()) {
    TickInput in;
    // Noise in 14 of the 17 columns fills the budget quickly. Aim and speeds repeat camera values,
    // but each column is coded by itself and gains nothing from that.
    in.move_x = random_bits(rng);
    in.move_z = random_bits(rng);
    in.yaw = random_bits(rng);
    in.cam_target = {random_bits(rng), random_bits(rng), random_bits(rng)};
    in.cam_pos = {random_bits(rng), random_bits(rng), random_bits(rng)};
    in.aim = in.cam_pos;
    in.speeds = Speeds{in.cam_target.x, in.cam_target.y};
    const std::size_t used = log.budget_used();
    log.sample(in, [] { return Checkpoint{}; });
    // Leaves out the input that was refused, so fed holds just what the log stored.
    if (log.recording()) {
      fed.push_back(in);
      used_before_last = used;
    }
  }
  const std::uint64_t k = log.steps;
  EXPECT_EQ(log.name, "full");
  EXPECT_EQ(k, fed.size());
  EXPECT_GT(k, 1000u);
  EXPECT_LE(used_before_last, runlog::kBudget);
  EXPECT_GT(log.budget_used(), runlog::kBudget);
  // One for every 60 ticks begun: k = 61 would give 120 / 60 = 2, for ticks 0 and 60.
  EXPECT_EQ(log.checks.size(), (k + 59) / 60);

  log.sample(fed[0], [] { return Checkpoint{}; });
  EXPECT_EQ(log.steps, k);
  auto inputs = log.decode_inputs();
  ASSERT_TRUE(inputs);
  EXPECT_EQ(columns_of(*inputs), columns_of(fed));
}

TEST(RunLog, FromColumnsRejectsWhatItCannotUse) {
  const std::vector<Bytes> seventeen(17, Bytes(5, 0));
  auto few = runlog::from_columns({}, 0, std::vector<Bytes>(16, Bytes(5, 0)), {}, {}, {});
  ASSERT_FALSE(few);
  EXPECT_EQ(few.error().message, "16 columns, not 17");
  auto many = runlog::from_columns({}, 0, std::vector<Bytes>(18), {}, {}, {});
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message, "18 columns, not 17");

  // Event kinds the game never writes are dropped; the rest keep their order.
  const TickEvent win{tick_event::kWin, {}};
  std::vector<LoggedEvent> events = {{0, {6, {}}}, {1, win}, {2, {-1, {}}}, {3, {99, {}}}, {4, win}};
  auto log = runlog::from_columns({}, 0, seventeen, events, {}, {});
  ASSERT_TRUE(log);
  EXPECT_EQ(log->events, (std::vector<LoggedEvent>{{1, win}, {4, win}}));

  // A claimed tick count far beyond the bytes fails without reserving for it.
  const std::vector<Checkpoint> one(1);
  // Accepted here, as one checkpoint covers 60 ticks and nothing is decoded yet; the shortfall
  // comes out in decode_inputs.
  auto beyond = runlog::from_columns({}, 60, seventeen, {}, one, {});
  ASSERT_TRUE(beyond);
  auto inputs = beyond->decode_inputs();
  ASSERT_FALSE(inputs);
  EXPECT_EQ(inputs.error().message, "flags: 10 values of 60: the column ran out");
}

TEST(RunLog, FromColumnsRefusesWhatNoRecorderWrites) {
  struct Case {
    const char* name;
    std::uint64_t steps;
    std::size_t column_bytes;  // each of the 17
    std::size_t checks;
    const char* error;  // none: accepted
  };
  // A checkpoint counts as 48 bytes, which the error text below bears out: 17 * 100000 + 48 =
  // 1700048. This is the largest column size that fits beside 100 checkpoints, rounded down, so
  // one more byte in each of the 17 columns goes over the limit.
  const std::size_t most = (runlog::kStoredLimit - 48 * 100) / 17;
  // A checkpoint covers 60 ticks, so 10 of them allow 600 ticks but not 601. The rule keeps a few
  // bytes from claiming millions of ticks, as the first row does.
  const Case cases[] = {
      {"zero runs sized for six million ticks", 6'000'000, 10'000, 1, "6000000 ticks with 1 checkpoints"},
      {"a tick past the checkpoints", 601, 100, 10, "601 ticks with 10 checkpoints"},
      {"every tick covered", 600, 100, 10, nullptr},
      {"columns past the budget", 60, 100'000, 1,
       "1700048 bytes of columns and checkpoints, more than a run log holds"},
      {"a full log", 6000, most, 100, nullptr},
      {"a byte past a full log", 6000, most + 1, 100, "more than a run log holds"},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> columns(17, Bytes(c.column_bytes, 0));
    auto log = runlog::from_columns({}, c.steps, columns, {}, std::vector<Checkpoint>(c.checks), {});
    if (!c.error) {
      EXPECT_TRUE(log) << c.name << ": " << log.error().message;
      continue;
    }
    ASSERT_FALSE(log) << c.name;
    // Looks for a part of the message, since the last row gives only its end.
    EXPECT_NE(log.error().message.find(c.error), std::string::npos) << c.name << ": " << log.error().message;
  }
}

// A setter per float column; the aim and the speeds are present in every input.
struct FloatColumn {
  tick_input::Column column;
  // The setters write through the optional aim and speeds without checking them, so both must be
  // set first; with an empty optional that is undefined behaviour.
  void (*set)(TickInput&, float);
};
constexpr FloatColumn kFloatColumns[] = {
    {tick_input::kMoveX, [](TickInput& in, float v) { in.move_x = v; }},
    {tick_input::kMoveZ, [](TickInput& in, float v) { in.move_z = v; }},
    {tick_input::kAimX, [](TickInput& in, float v) { in.aim->x = v; }},
    {tick_input::kAimY, [](TickInput& in, float v) { in.aim->y = v; }},
    {tick_input::kAimZ, [](TickInput& in, float v) { in.aim->z = v; }},
    {tick_input::kYaw, [](TickInput& in, float v) { in.yaw = v; }},
    {tick_input::kCamTargetX, [](TickInput& in, float v) { in.cam_target.x = v; }},
    {tick_input::kCamTargetY, [](TickInput& in, float v) { in.cam_target.y = v; }},
    {tick_input::kCamTargetZ, [](TickInput& in, float v) { in.cam_target.z = v; }},
    {tick_input::kCamPosX, [](TickInput& in, float v) { in.cam_pos.x = v; }},
    {tick_input::kCamPosY, [](TickInput& in, float v) { in.cam_pos.y = v; }},
    {tick_input::kCamPosZ, [](TickInput& in, float v) { in.cam_pos.z = v; }},
    {tick_input::kSpeedPlayer, [](TickInput& in, float v) { in.speeds->speed_player = v; }},
    {tick_input::kSpeedEnemy, [](TickInput& in, float v) { in.speeds->speed_enemy = v; }},
};

// Four ticks of a stored run, the third holding `v` in one column.
Result<std::vector<TickInput>> stored_with(const FloatColumn& c, float v, std::vector<TickInput>* fed = nullptr) {
  RunLog log = RunLog::create(RunSetup{});
  for (int t = 0; t < 4; ++t) {
    TickInput in;
    in.move_z = 1.0f;
    in.aim = glm::vec3{30.0f, 2.0f, -40.0f};
    in.speeds = Speeds{6.4f, 1.0f};
    in.cam_pos = {24.0f, 53.0f, 100.0f};
    // Comes after the aim and the speeds are filled in, as the setters need. Good ticks on both
    // sides show that an error names the right one.
    if (t == 2) c.set(in, v);
    if (fed) fed->push_back(in);
    log.sample(in, [] { return Checkpoint{}; });
  }
  auto stored = runlog::from_columns(log.setup, log.steps, log.column_bytes(), {}, log.checks, std::nullopt);
  // The caller gets one kind of result, whether the rebuild or the decoding refuses the run.
  if (!stored) return std::unexpected(stored.error());
  return stored->decode_inputs();
}

TEST(RunLog, DecodingRefusesInputsNoRecorderWrites) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The next float above the limit, 1000000.0625; the limit itself is among the good values below.
  const float past = std::nextafter(tick_input::kLargestInput, kInf);
  for (const FloatColumn& c : kFloatColumns) {
    const std::string name(tick_input::kColumnNames[c.column]);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), kInf,
                            -kInf, 1.0e30f, -3.0e38f, past, -past}) {
      auto inputs = stored_with(c, bad);
      ASSERT_FALSE(inputs) << name << " " << bad;
      EXPECT_EQ(inputs.error().message,
                fmt::format("{}: tick 2 holds {}, not a finite value of at most 1000000 in size", name, bad));
    }
    // The sizes the game records and the bounds themselves read back bit for bit: a spring easing
    // onto 0 passes through subnormals, and a stick's largest push is 1.
    for (const float good : {tick_input::kLargestInput, -tick_input::kLargestInput, 1.0e-40f, -1.4e-45f, -0.0f,
                             1.0f, std::nextafter(1.0f, 2.0f)}) {
      std::vector<TickInput> fed;
      auto inputs = stored_with(c, good, &fed);
      ASSERT_TRUE(inputs) << name << " " << good << ": " << inputs.error().message;
      // Columns hold the raw bits, so a -0.0 that came back as 0.0 is caught here, while comparing
      // floats would miss it.
      EXPECT_EQ(columns_of(*inputs), columns_of(fed)) << name << " " << good;
    }
  }
  // A value behind a clear flag means nothing and is not read: an absent aim or speed pair keeps the
  // column's previous value, and a stored column may hold anything there.
  TickColumns tick{};
  tick[tick_input::kAimX] = std::bit_cast<std::int32_t>(kInf);
  tick[tick_input::kSpeedEnemy] = std::bit_cast<std::int32_t>(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(tick_input::unsound_column(tick), std::nullopt);
  // With only the speeds' flag set, the NaN counts, and the infinity in the aim is still passed
  // over.
  tick[tick_input::kFlags] = static_cast<std::int32_t>(tick_flag::kSpeeds);
  EXPECT_EQ(tick_input::unsound_column(tick), tick_input::kSpeedEnemy);
  // Now both columns are in use and bad, and the one that comes first is reported.
  tick[tick_input::kFlags] |= static_cast<std::int32_t>(tick_flag::kAim);
  EXPECT_EQ(tick_input::unsound_column(tick), tick_input::kAimX);
}

TEST(RunLog, SetupBytesAreValidated) {
  struct Case {
    void (*edit)(RunSetup&);
    const char* error;
  };
  // The second row holds the largest values accepted: contract 5, map 7, legs 3, gun 3 and paint
  // 8. Some of the later rows go just one past these, others far past.
  const Case cases[] = {
      {[](RunSetup&) {}, "ok"},
      {[](RunSetup& s) { s.contract = 5; s.map = 7; s.legs = 3; s.gun = 3; s.paint = 8; }, "ok"},
      {[](RunSetup& s) { s.map = 8; }, "run setup: map 8 out of range"},
      {[](RunSetup& s) { s.contract = 6; }, "run setup: contract 6 out of range"},
      {[](RunSetup& s) { s.contract = 254; }, "run setup: contract 254 out of range"},
      {[](RunSetup& s) { s.legs = 4; }, "run setup: legs 4 out of range"},
      {[](RunSetup& s) { s.gun = 200; }, "run setup: gun 200 out of range"},
      {[](RunSetup& s) { s.paint = 9; }, "run setup: paint 9 out of range"},
      {[](RunSetup& s) { s.sim_time = std::nan(""); }, "run setup: start time is not finite"},
      {[](RunSetup& s) { s.player = glm::vec3{0.0f, std::numeric_limits<float>::infinity(), 0.0f}; },
       "run setup: player position is not finite"},
  };
  for (const Case& c : cases) {
    RunSetup setup;
    c.edit(setup);
    auto direct = runlog::validate_setup(setup);
    EXPECT_EQ(direct ? std::string("ok") : direct.error().message, c.error);
    // from_columns has to run the same check and pass its message on, so a stored run can't bring
    // in a setup that validate_setup refuses. Empty columns will do, as nothing decodes them here.
    auto log = runlog::from_columns(setup, 0, std::vector<Bytes>(17), {}, {}, {});
    EXPECT_EQ(log ? std::string("ok") : log.error().message, c.error);
  }
}

}  // namespace
}  // namespace kor
