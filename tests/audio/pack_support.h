#pragma once
// Voice packs for the tests, built from the built-in pack's headers and clips.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/speech.h"
#include "content/blobs.h"

namespace kor::audio::test {

using Bytes = std::vector<std::uint8_t>;

inline void put_u16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline std::uint32_t get_u32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline Bytes builtin_bytes() {
  const auto s = content::voice_pack();
  return Bytes(s.begin(), s.end());
}

// Offset of the clip count in the built-in pack (after both headers).
inline std::size_t count_offset(const Bytes& b) {
  const std::size_t a = get_u32(b, 12);
  return 20 + a + get_u32(b, 16 + a);
}

struct PieceSpec {
  std::string key;
  int like = 0;           // the built-in clip whose audio it carries
  long samples = -1;      // the declared count; -1: the built-in clip's
};

// A pack with the built-in headers and the given clips.
inline Bytes make_pack(const std::vector<PieceSpec>& pieces) {
  const Bytes b = builtin_bytes();
  Bytes out(b.begin(), b.begin() + static_cast<long>(count_offset(b)));
  put_u32(out, static_cast<std::uint32_t>(pieces.size()));
  const auto pack = VoicePack::parse(content::voice_pack());
  for (const PieceSpec& p : pieces) {
    const Clip& c = (*pack)->clips()[static_cast<std::size_t>(p.like)];
    put_u16(out, static_cast<std::uint32_t>(p.key.size()));
    out.insert(out.end(), p.key.begin(), p.key.end());
    put_u32(out, p.samples < 0 ? c.sample_count : static_cast<std::uint32_t>(p.samples));
    put_u32(out, c.packet_count);
    out.insert(out.end(), c.packets.begin(), c.packets.end());
  }
  return out;
}

// Appends a clip of the given packets to a pack made by make_pack.
inline void add_clip(Bytes& pack, const std::string& key, std::uint32_t samples, const std::vector<Bytes>& packets) {
  const std::size_t at = count_offset(pack);
  const std::uint32_t count = get_u32(pack, at) + 1;
  for (int i = 0; i < 4; ++i) pack[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
  put_u16(pack, static_cast<std::uint32_t>(key.size()));
  pack.insert(pack.end(), key.begin(), key.end());
  put_u32(pack, samples);
  put_u32(pack, static_cast<std::uint32_t>(packets.size()));
  for (const Bytes& p : packets) {
    put_u16(pack, static_cast<std::uint32_t>(p.size()));
    pack.insert(pack.end(), p.begin(), p.end());
  }
}

// Every key the built-in pack was spoken from, in pack order.
inline std::vector<std::string> clip_list() {
  std::ifstream in(KOR_VOICE_CLIPS);
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

}  // namespace kor::audio::test
