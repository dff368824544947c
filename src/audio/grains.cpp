/*
 * Decodes the packed recordings once into one store of 16-bit samples and gives out read heads
 * over slices of it. The first call of samples runs parse, which decodes the bank's streams in
 * order and joins them; the start and len of a table row index that joined store. Players hold
 * spans into the store, not copies, which works because it is a constant static that is never
 * resized after parsing. A bank that does not match its index ends in a panic.
 */
#include "audio/grains.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/core.h>
#include <vorbis/vorbisfile.h>

#include "base/error.h"
#include "content/blobs.h"

namespace kor::audio {
namespace grains {

std::span<const std::int16_t> samples() {
  // A function static is initialised once even if threads race, and only the first call pays for
  // the decoding.
  static const std::vector<std::int16_t> store = grain_bank::parse(content::grain_bank(), kTotal);
  return store;
}

std::span<const std::int16_t> slice(const Grain& gr) {
  const std::span<const std::int16_t> all = samples();
  // The sum is made in 64 bits, since start plus len could wrap in 32 and slip past the check.
  if (static_cast<std::uint64_t>(gr.start) + gr.len > all.size()) panic("grain bank: a grain outside the store");
  return all.subspan(gr.start, gr.len);
}

std::size_t count_of(std::uint8_t kind) {
  std::size_t n = 0;
  for (const Grain& r : kTable) n += r.kind == kind ? 1 : 0;
  return n;
}

std::optional<Grain> pick(std::uint8_t kind, std::uint64_t n) {
  const std::size_t count = count_of(kind);
  if (count == 0) return std::nullopt;
  // Ordinals wrap in table order: with 4 rows of a kind, n = 6 gives the third.
  std::uint64_t want = n % count;
  for (const Grain& r : kTable) {
    if (r.kind != kind) continue;
    if (want == 0) return r;
    --want;
  }
  return std::nullopt;
}

std::optional<std::vector<GrainPlayer>> kind_players(std::uint8_t kind, float rate, std::uint64_t first,
                                                     std::uint64_t last) {
  if (count_of(kind) == 0) return std::nullopt;
  std::vector<GrainPlayer> out;
  for (std::uint64_t i = first; i < last; ++i) {
    // The count check above means pick finds a row here; a range longer than the kind's rows
    // repeats them.
    const Grain gr = *pick(kind, i);
    out.push_back({slice(gr), 0.0f, gr.rate / rate});
  }
  return out;
}

}  // namespace grains

namespace grain_bank {
namespace {

std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) panic("grain bank: an index past the end of the bank");
  // Built byte by byte as little-endian, so neither alignment nor the host's byte order matters.
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The read cursor behind the vorbisfile callbacks; it views the bank's bytes and does not own
// them.
struct Memory {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

std::size_t mem_read(void* out, std::size_t size, std::size_t n, void* src) {
  auto* m = static_cast<Memory*>(src);
  const std::size_t want = size * n;
  // A read near the end is cut short, and 0 items tells vorbisfile that the data is over.
  const std::size_t have = std::min(want, m->bytes.size() - m->at);
  std::memcpy(out, m->bytes.data() + m->at, have);
  m->at += have;
  return size == 0 ? 0 : have / size;
}
int mem_seek(void* src, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(src);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(m->at);
  if (whence == SEEK_END) base = static_cast<ogg_int64_t>(m->bytes.size());
  const ogg_int64_t to = base + offset;
  // The end itself is a valid position, as vorbisfile seeks there to learn the length. A refused
  // seek leaves the cursor where it was.
  if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes.size())) return -1;
  m->at = static_cast<std::size_t>(to);
  return 0;
}
long mem_tell(void* src) { return static_cast<long>(static_cast<Memory*>(src)->at); }

void decode_stream(std::span<const std::uint8_t> stream, std::vector<std::int16_t>& store) {
  Memory mem{stream};
  OggVorbis_File vf;
  // There is no close callback because the memory is not the decoder's to release.
  const ov_callbacks cb{mem_read, mem_seek, nullptr, mem_tell};
  if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) panic("grain bank: a Vorbis stream's headers");
  char buf[8192];
  int section = 0;
  for (;;) {
    // Asks for signed 16-bit little-endian samples. A call may return less than a full buffer, so
    // only 0 ends the loop.
    const long got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
    if (got == 0) break;
    // Negative results include gaps in the data that vorbisfile could continue past; here they are
    // fatal.
    if (got < 0) {
      ov_clear(&vf);
      panic("grain bank: a Vorbis packet");
    }
    const std::size_t n = static_cast<std::size_t>(got) / 2;
    const std::size_t at = store.size();
    store.resize(at + n);
    std::memcpy(store.data() + at, buf, n * 2);
  }
  ov_clear(&vf);
}

}  // namespace

// The stream count sits at byte 8 and the streams follow from byte 12, each with its sample count
// and byte count ahead of its data.
std::vector<std::int16_t> parse(std::span<const std::uint8_t> bank, std::uint32_t total) {
  std::vector<std::int16_t> store;
  store.reserve(total);
  const std::uint32_t count = read_u32(bank, 8);
  std::size_t at = 12;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t samples = read_u32(bank, at);
    const std::uint32_t bytes = read_u32(bank, at + 4);
    at += 8;
    if (at + bytes > bank.size()) panic("grain bank: a stream past the end of the bank");
    const std::size_t before = store.size();
    decode_stream(bank.subspan(at, bytes), store);
    // Cuts or zero-fills the stream to its indexed length, so the next one starts where the table
    // expects. The final check therefore compares the index's sum with total.
    store.resize(before + samples);
    at += bytes;
  }
  if (store.size() != total) {
    panic(fmt::format("grain bank: not the length its index says ({} samples, {} expected)", store.size(), total));
  }
  return store;
}

}  // namespace grain_bank

GrainPlayer GrainPlayer::make(const Grain& gr, float rate, float phase) {
  // Keeps only the fraction, so a phase of 1.25 starts a quarter of the way in.
  const float frac = phase - std::floor(phase);
  return {grains::slice(gr), frac * static_cast<float>(gr.len - 1), gr.rate / rate};
}

float GrainPlayer::next_looped(float factor) {
  const std::size_t n = samples.size();
  const float p = position > 0.0f ? position : 0.0f;
  std::size_t i = static_cast<std::size_t>(p);
  // Holds i at the second-last sample, because the interpolation also reads i + 1.
  if (i + 1 >= n) i = n >= 2 ? n - 2 : 0;
  const float a = samples[i] * (1.0f / 32768.0f);
  const float b = samples[i + 1] * (1.0f / 32768.0f);
  const float v = a + (position - static_cast<float>(i)) * (b - a);
  position += step * factor;
  // The loop is n - 1 long, as the last sample only serves as an end point: with 5 samples,
  // position 4.5 becomes 0.5. One subtraction is enough only while a step is shorter than the
  // loop.
  const float wrap = static_cast<float>(n - 1);
  if (position >= wrap) position -= wrap;
  return v;
}

}  // namespace kor::audio
