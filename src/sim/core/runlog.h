#pragma once
// RunLog: the compact, complete record of one run. The setup, every tick's input
// range-coded in 17 columns, the scripted events and a checkpoint every 60 ticks.
// It travels inside run reports, so decoding a stored log treats every byte and
// count as untrusted.
//
// Names used elsewhere for the same things:
//   RunLog::new                     = RunLog::create
//   RunSample                       = Checkpoint
//   runlog::column_bytes (a coder)  = ColumnCoder::finished_bytes
//   the log's "mode" / "marker"     = RunLog::name
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/vec3.hpp>

#include "base/error.h"
#include "sim/core/tick_input.h"

namespace kor {

struct World;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kNoContract = 255;

// The start of a run, enough to prepare a fresh World that repeats it.
struct RunSetup {
  std::optional<glm::vec3> player;  // absent: the world's own player mech stays
  std::uint64_t seed = 0;           // of the world's random generator
  double sim_time = 0.0;            // world time at the start, seconds
  std::uint8_t robots = 0;          // -> tether_aim_option
  std::uint8_t run = 0;             // -> handling_option
  std::uint8_t fly = 0;             // -> jet_option
  std::uint8_t tutorial = 0;
  std::uint8_t drone = 0;  // camera style at the start; the simulation ignores it
  std::uint8_t legs = 0;
  std::uint8_t gun = 0;
  std::uint8_t contract = kNoContract;
  std::uint8_t map = 0;
  std::uint8_t paint = 0;

  bool operator==(const RunSetup&) const = default;
};

// The world's state at one tick, taken before that tick's step. A re-run compares
// its own against these to find where it stops agreeing with the recording.
struct Checkpoint {  // 48 bytes (4 of them tail padding)
  std::uint64_t step = 0;
  std::uint64_t state = 0;  // world::state_hash
  glm::vec3 player{0.0f, 0.0f, 0.0f};
  std::uint32_t dice = 0;    // the world rng's next output, not drawn
  std::uint32_t mechs = 0;   // living mechs
  std::uint32_t bodies = 0;  // mech_bodies
  std::uint32_t chunks = 0;

  bool operator==(const Checkpoint&) const = default;
};
static_assert(sizeof(Checkpoint) == 48);

struct LoggedEvent {
  std::uint64_t tick = 0;
  TickEvent event;
  bool operator==(const LoggedEvent&) const = default;
};

// One column's adaptive binary range coder. Values are coded as the delta of their
// delta, so constant and steadily moving columns cost a fraction of a bit a tick.
class ColumnCoder {
 public:
  void code(std::int32_t value);
  // The output as if the column ended now; the coder itself goes on unchanged.
  Bytes finished_bytes() const;
  std::size_t size() const { return out_.size(); }
  std::int32_t previous() const { return previous_; }

 private:
  void encode_bit(std::uint16_t& p, std::uint32_t bit);
  void encode_direct(std::uint32_t bit);
  void shift_low();

  Bytes out_;
  std::uint64_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint8_t cache_ = 0;
  std::uint64_t cache_size_ = 1;
  std::array<std::uint16_t, 384> probs_ = fresh_probs();  // 6 contexts of 64
  std::uint8_t context_ = 0;
  std::int32_t previous_ = 0;
  std::int32_t previous_delta_ = 0;

  static constexpr std::array<std::uint16_t, 384> fresh_probs() {
    std::array<std::uint16_t, 384> p{};
    p.fill(1024);
    return p;
  }
};

namespace runlog {
inline constexpr std::size_t kBudget = 1'500'000;  // bytes of columns and checkpoints
inline constexpr std::uint64_t kCheckEvery = 60;
inline constexpr std::size_t kFlushBytes = 5;
// The most a recorded log's columns and checkpoints can take: the budget, and the one tick
// (its checkpoint and at most 16 bytes of each column) recorded after the last admission.
inline constexpr std::size_t kStoredLimit = kBudget + 48 + 17 * 16;
}  // namespace runlog

struct RunLog {
  std::vector<ColumnCoder> columns = std::vector<ColumnCoder>(kColumnCount);  // empty once rebuilt
  std::vector<LoggedEvent> events;   // in tick order
  std::vector<Checkpoint> checks;
  std::optional<std::vector<Bytes>> stored_columns;  // only in a rebuilt log
  RunSetup setup;
  std::uint64_t steps = 0;
  std::optional<std::string> name;  // "full", "rebase", "dropped"

  // A recording log with 17 fresh coders, no events, checks or name.
  static RunLog create(const RunSetup& setup);

  // False once named or when rebuilt from stored bytes: nothing more is recorded.
  bool recording() const { return !name && !stored_columns; }

  // Bytes counted against the budget: each column with its flush, 48 per checkpoint.
  std::size_t budget_used() const;

  // Records one tick, before its step. `take_check` gives the world's checkpoint and
  // is called only on ticks that take one (every 60th, tick 0 included).
  template <class F>
    requires std::same_as<std::invoke_result_t<F&>, Checkpoint>
  void sample(const TickInput& input, F&& take_check) {
    if (!admit()) return;
    if (steps % runlog::kCheckEvery == 0) {
      Checkpoint c = take_check();
      c.step = steps;
      checks.push_back(c);
    }
    record(input);
  }

  // The same with the world's own checkpoint.
  void sample(const TickInput& input, const World& world);

  // Prepares a fresh world of the setup's map to repeat the run.
  static void apply_setup(const RunSetup& setup, World& world);

  // The 17 column byte strings: flushed copies of the coders, or the stored ones.
  std::vector<Bytes> column_bytes() const;

  // One input per recorded tick, or the first column's decoding error, or the first tick that
  // holds a value no recorder writes (tick_input::unsound_column).
  Result<std::vector<TickInput>> decode_inputs() const;

 private:
  bool admit();
  void record(const TickInput& input);
};

namespace runlog {

inline constexpr std::array<std::string_view, kColumnCount> kColumnNames =
    tick_input::kColumnNames;

// The world's checkpoint now, before the tick's step; `step` is left 0.
Checkpoint checkpoint_of(const World& world);

// Rejects setup bytes that would index a table out of range later (map, contract,
// legs, gun, paint) and a non-finite start time or player position.
Result<void> validate_setup(const RunSetup& setup);

// Rebuilds a read-only log from stored parts. Unknown event kinds are dropped.
Result<RunLog> from_columns(const RunSetup& setup, std::uint64_t steps,
                            std::vector<Bytes> columns, std::vector<LoggedEvent> events,
                            std::vector<Checkpoint> checks, std::optional<std::string> name);

// Decodes `count` values of one column.
Result<std::vector<std::int32_t>> range_decode(std::span<const std::uint8_t> bytes,
                                               std::uint64_t count);

// Decodes column number `column` (0 to 16); an error carries the column's name.
Result<std::vector<std::int32_t>> next_column(std::size_t column,
                                              std::span<const std::uint8_t> bytes,
                                              std::uint64_t count);

}  // namespace runlog
}  // namespace kor
