/*
 * Packs the inputs of a run into one range-coded byte stream per column and unpacks them again.
 * RunLog::record passes each tick's columns to the ColumnCoders, and range_decode mirrors their
 * arithmetic step for step, so probabilities, contexts and renormalising must change on both sides
 * together. Events are kept beside the columns by tick index, and decode_inputs puts them back. A
 * stored run enters through from_columns, which checks it first; such a log holds finished bytes
 * in place of coders, so record must not be called on it.
 */
#include "sim/core/runlog.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/log.h"
#include "sim/common/map.h"

namespace kor {
namespace {

constexpr std::string_view kTarget = "kor_sim::runlog";
constexpr std::uint32_t kTop = 1u << 24;  // renormalise below this range
constexpr int kLengthBits = 6;

// The context of the next value, by the bit length of this value's symbol.
std::uint8_t context_of_length(int n) {
  if (n == 0) return 0;
  if (n <= 4) return 1;
  if (n <= 8) return 2;
  if (n <= 12) return 3;
  if (n <= 16) return 4;
  return 5;
}

// Coded values per input byte cannot exceed this: a value costs at least six tree
// bits at the most skewed probability (2017/2048), about 0.132 bits. It only bounds
// what is reserved ahead; the decoder stops on its own once the bytes run out.
constexpr std::uint64_t kMaxValuesPerByte = 64;

}  // namespace

void ColumnCoder::shift_low() {
  // The top byte is held back because a later carry can still raise it. A top byte of 0xFF stays
  // undecided and is only counted. With cache 0x12, a count of 3 and a carry, the output is 0x13,
  // 0x00, 0x00; without the carry it is 0x12, 0xFF, 0xFF.
  if (low_ < 0xFF000000u || low_ >= (std::uint64_t{1} << 32)) {
    const auto carry = static_cast<std::uint8_t>(low_ >> 32);
    out_.push_back(static_cast<std::uint8_t>(cache_ + carry));
    for (std::uint64_t i = 1; i < cache_size_; ++i)
      out_.push_back(static_cast<std::uint8_t>(0xFF + carry));
    cache_ = static_cast<std::uint8_t>(low_ >> 24);
    cache_size_ = 1;
  } else {
    ++cache_size_;
  }
  // Drops the byte just cached or counted, together with any carry.
  low_ = (low_ << 8) & 0xFFFFFFFFu;
}

void ColumnCoder::encode_bit(std::uint16_t& p, std::uint32_t bit) {
  // p is the chance of a 0 bit in 2048ths, and a 0 takes the lower part of the range. Each bit
  // moves p by a 32nd of its distance: from 1024 to 1056 after a 0, to 992 after a 1. The shifts
  // round down, which stops p at 31 and 2017, so neither part becomes empty.
  const std::uint32_t bound = (range_ >> 11) * p;
  if (bit == 0) {
    range_ = bound;
    p = static_cast<std::uint16_t>(p + ((2048u - p) >> 5));
  } else {
    low_ += bound;
    range_ -= bound;
    p = static_cast<std::uint16_t>(p - (p >> 5));
  }
  while (range_ < kTop) {
    range_ <<= 8;
    shift_low();
  }
}

void ColumnCoder::encode_direct(std::uint32_t bit) {
  // Splits the range into equal halves with no adaptive probability, for bits that are not worth
  // modelling.
  range_ >>= 1;
  if (bit) low_ += range_;
  while (range_ < kTop) {
    range_ <<= 8;
    shift_low();
  }
}

void ColumnCoder::code(std::int32_t value) {
  // Symbol 0 means the value is unchanged, and it leaves previous_delta_ alone, as the decoder
  // does. Starting from zeros, the values 10, 13, 16, 16, 19 give the symbols 21, 14, 1, 0, 1.
  std::uint64_t s = 0;
  if (value != previous_) {
    // Delta of the delta, wrapping in 32 bits, zigzagged so small magnitudes code short.
    const std::uint32_t d = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(previous_);
    const std::uint32_t d2 = d - static_cast<std::uint32_t>(previous_delta_);
    previous_delta_ = static_cast<std::int32_t>(d);
    const std::int64_t wide = static_cast<std::int32_t>(d2);
    // Adding 1 keeps 0 free for an unchanged value. The largest result is 2^32, which is why s has
    // 64 bits and its length can reach 33.
    s = ((static_cast<std::uint64_t>(wide) << 1) ^ static_cast<std::uint64_t>(wide >> 63)) + 1;
  }
  previous_ = value;

  const int n = std::bit_width(s);  // 0 to 33
  // The length goes out as six bits, highest first, each with its own probability. The node, 1 to
  // 63, records the bits sent so far, and the context chooses one of six such trees.
  std::uint32_t node = 1;
  for (int i = kLengthBits - 1; i >= 0; --i) {
    const std::uint32_t b = (static_cast<std::uint32_t>(n) >> i) & 1u;
    encode_bit(probs_[context_ * 64u + node], b);
    node = 2 * node + b;
  }
  // The length already implies the top bit of s, so only the bits below it are sent: 21 has length
  // 5 and sends 0101.
  for (int i = n - 2; i >= 0; --i) encode_direct(static_cast<std::uint32_t>(s >> i) & 1u);
  context_ = context_of_length(n);
}

Bytes ColumnCoder::finished_bytes() const {
  // Flushes a copy, so the live coder can go on taking values afterwards.
  ColumnCoder copy = *this;
  for (std::size_t i = 0; i < runlog::kFlushBytes; ++i) copy.shift_low();
  return std::move(copy.out_);
}

RunLog RunLog::create(const RunSetup& setup) {
  RunLog log;
  log.setup = setup;
  return log;
}

std::size_t RunLog::budget_used() const {
  std::size_t size = checks.size() * sizeof(Checkpoint);
  for (const ColumnCoder& c : columns) size += c.size() + runlog::kFlushBytes;
  return size;
}

bool RunLog::admit() {
  if (!recording()) return false;
  if (budget_used() > runlog::kBudget) {
    name = "full";
    log::info(kTarget, "run log full after {} ticks", steps);
    return false;
  }
  return true;
}

void RunLog::record(const TickInput& input) {
  TickColumns previous{};
  // Every column's previous value is gathered before any column is coded, since coding replaces
  // it.
  for (std::size_t c = 0; c < kColumnCount; ++c) previous[c] = columns[c].previous();
  const TickColumns values = tick_input::encode_columns(input, previous);
  for (std::size_t c = 0; c < kColumnCount; ++c) columns[c].code(values[c]);
  // The event is filed under the index of this tick, before steps moves on; decode_inputs counts
  // from 0 in the same way.
  if (input.event.present()) events.push_back({steps, input.event});
  ++steps;
}

std::vector<Bytes> RunLog::column_bytes() const {
  if (stored_columns) return *stored_columns;
  std::vector<Bytes> out;
  out.reserve(columns.size());
  for (const ColumnCoder& c : columns) out.push_back(c.finished_bytes());
  return out;
}

Result<std::vector<TickInput>> RunLog::decode_inputs() const {
  std::vector<Bytes> flushed;
  // Binds to the stored bytes without copying them; flushed only keeps freshly finished bytes
  // alive for the reference.
  const std::vector<Bytes>& bytes = stored_columns ? *stored_columns : (flushed = column_bytes());
  if (bytes.size() != kColumnCount)
    return fail("{} columns, not {}", bytes.size(), kColumnCount);
  std::array<std::vector<std::int32_t>, kColumnCount> values;
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    auto column = runlog::next_column(c, bytes[c], steps);
    if (!column) return std::unexpected(std::move(column.error()));
    values[c] = std::move(*column);
  }

  // Every column decoded `steps` values, so `steps` is bounded by the bytes at hand.
  std::vector<TickInput> inputs;
  inputs.reserve(values[0].size());
  std::size_t cursor = 0;
  for (std::size_t t = 0; t < values[0].size(); ++t) {
    TickColumns tick{};
    for (std::size_t c = 0; c < kColumnCount; ++c) tick[c] = values[c][t];
    // No recorder writes such a value, and the tick could not be trusted to end with one.
    if (const auto bad = tick_input::unsound_column(tick)) {
      auto e = fail("{}: tick {} holds {}, not a finite value of at most {} in size", runlog::kColumnNames[*bad], t,
                    std::bit_cast<float>(tick[*bad]), tick_input::kLargestInput);
      log::warn(kTarget, "{}", e.error().message);
      return e;
    }
    TickInput input = tick_input::decode_columns(tick);
    while (cursor < events.size() && events[cursor].tick < t) ++cursor;
    // With several events on one tick the last one wins. The cursor only moves forward, so events
    // must be in tick order.
    for (; cursor < events.size() && events[cursor].tick == t; ++cursor)
      input.event = events[cursor].event;
    inputs.push_back(input);
  }
  return inputs;
}

namespace runlog {

Result<void> validate_setup(const RunSetup& s) {
  if (s.map >= kMapCount) return fail("run setup: map {} out of range", s.map);
  if (s.contract > 5 && s.contract != kNoContract)
    return fail("run setup: contract {} out of range", s.contract);
  if (s.legs > 3) return fail("run setup: legs {} out of range", s.legs);
  if (s.gun > 3) return fail("run setup: gun {} out of range", s.gun);
  if (s.paint > 8) return fail("run setup: paint {} out of range", s.paint);
  if (!std::isfinite(s.sim_time)) return fail("run setup: start time is not finite");
  if (s.player && !(std::isfinite(s.player->x) && std::isfinite(s.player->y) &&
                    std::isfinite(s.player->z)))
    return fail("run setup: player position is not finite");
  return {};
}

Result<RunLog> from_columns(const RunSetup& setup, std::uint64_t steps, std::vector<Bytes> columns,
                            std::vector<LoggedEvent> events, std::vector<Checkpoint> checks,
                            std::optional<std::string> name) {
  if (columns.size() != kColumnCount) {
    auto e = fail("{} columns, not {}", columns.size(), kColumnCount);
    log::warn(kTarget, "{}", e.error().message);
    return e;
  }
  if (auto ok = validate_setup(setup); !ok) {
    log::warn(kTarget, "{}", ok.error().message);
    return std::unexpected(std::move(ok.error()));
  }
  // A stored run comes from outside: what no recorder can have written is refused before any
  // decoding is sized by it.
  std::size_t stored = checks.size() * sizeof(Checkpoint);
  for (const Bytes& c : columns) stored += c.size();
  if (stored > runlog::kStoredLimit) {
    auto e = fail("{} bytes of columns and checkpoints, more than a run log holds", stored);
    log::warn(kTarget, "{}", e.error().message);
    return e;
  }
  // The checkpoints limit how many ticks a stored run may claim; with none, only 0 ticks pass.
  if (steps > checks.size() * runlog::kCheckEvery) {
    auto e = fail("{} ticks with {} checkpoints", steps, checks.size());
    log::warn(kTarget, "{}", e.error().message);
    return e;
  }
  // The game never writes other kinds; a stored one cannot be applied to a world.
  const auto known = [](const LoggedEvent& e) { return tick_event::is_known(e.event.kind); };
  // The stable form keeps the known events in their order, which decode_inputs depends on.
  const auto kept = std::stable_partition(events.begin(), events.end(), known);
  if (kept != events.end()) {
    log::warn(kTarget, "dropped {} events of unknown kinds", events.end() - kept);
    events.erase(kept, events.end());
  }

  RunLog log;
  log.columns.clear();
  log.events = std::move(events);
  log.checks = std::move(checks);
  log.stored_columns = std::move(columns);
  log.setup = setup;
  log.steps = steps;
  log.name = std::move(name);
  return log;
}

Result<std::vector<std::int32_t>> range_decode(std::span<const std::uint8_t> bytes,
                                               std::uint64_t count) {
  // Skips the first byte, which comes from the coder's initial cache and carries no data. Reading
  // past the end yields zeros but still advances pos, so an overrun can be detected later.
  std::size_t pos = 1;
  const auto next_byte = [&]() -> std::uint32_t {
    const std::uint32_t b = pos < bytes.size() ? bytes[pos] : 0u;
    ++pos;
    return b;
  };
  std::uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | next_byte();
  std::uint32_t range = 0xFFFFFFFFu;
  // Six contexts of 64 nodes each make 384 probabilities, all starting at even odds.
  std::array<std::uint16_t, 384> probs;
  probs.fill(1024);
  std::uint8_t context = 0;
  std::uint32_t value = 0;
  std::uint32_t delta = 0;

  const auto normalise = [&] {
    while (range < kTop) {
      range <<= 8;
      code = (code << 8) | next_byte();
    }
  };
  const auto decode_bit = [&](std::uint16_t& p) -> std::uint32_t {
    const std::uint32_t bound = (range >> 11) * p;
    std::uint32_t bit;
    if (code < bound) {
      bit = 0;
      range = bound;
      p = static_cast<std::uint16_t>(p + ((2048u - p) >> 5));
    } else {
      bit = 1;
      code -= bound;
      range -= bound;
      p = static_cast<std::uint16_t>(p - (p >> 5));
    }
    normalise();
    return bit;
  };
  const auto decode_direct = [&]() -> std::uint32_t {
    range >>= 1;
    std::uint32_t bit = 0;
    if (code >= range) {
      code -= range;
      bit = 1;
    }
    normalise();
    return bit;
  };

  std::vector<std::int32_t> values;
  values.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(count, kMaxValuesPerByte * (bytes.size() + kFlushBytes + 1))));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t node = 1;
    for (int b = 0; b < kLengthBits; ++b) node = 2 * node + decode_bit(probs[context * 64u + node]);
    // After six bits the node lies between 64 and 127, so the length lies between 0 and 63; the
    // encoder does not go above 33.
    const int n = static_cast<int>(node) - 64;
    if (n > 33) return fail("a bad length at value {}", i);
    if (n > 0) {
      std::uint64_t s = 1;
      for (int b = 1; b < n; ++b) s = (s << 1) | decode_direct();
      // Undoes the added 1 and then the zigzag: s = 14 gives z = 13, which becomes 6 with all bits
      // flipped, or -7. The sums wrap in 32 bits as they do when encoding.
      const std::uint64_t z = s - 1;
      delta += static_cast<std::uint32_t>((z >> 1) ^ (0 - (z & 1)));
      value += delta;
    }
    context = context_of_length(n);
    values.push_back(static_cast<std::int32_t>(value));
    // Stops early once reads go well past the end, so a huge count cannot keep decoding zeros.
    if (pos > bytes.size() + kFlushBytes)
      return fail("{} values of {}: the column ran out", i + 1, count);
  }
  // The final test allows no read past the end. The start alone moves pos to 5, so a column
  // shorter than five bytes fails even for a count of 0.
  if (pos > bytes.size()) return fail("the column ran out ({} values asked)", count);
  return values;
}

Result<std::vector<std::int32_t>> next_column(std::size_t column,
                                              std::span<const std::uint8_t> bytes,
                                              std::uint64_t count) {
  auto values = range_decode(bytes, count);
  if (!values) {
    // The column index only picks the name in the error text; one out of range gets a general
    // label.
    const std::string_view label = column < kColumnCount ? kColumnNames[column] : "column";
    auto e = fail("{}: {}", label, values.error().message);
    log::warn(kTarget, "{}", e.error().message);
    return e;
  }
  return values;
}

}  // namespace runlog
}  // namespace kor
