/*
 * Converts between bytes and unpadded URL-safe base64. Encoding packs three bytes into a 24-bit
 * word and cuts it into four characters; decoding gathers six bits a character and gives out a
 * byte as soon as eight are there. Both rest on one alphabet, from which the decoding table is
 * built at compile time.
 */
#include "app/net/base64url.h"

#include <array>

namespace kor::base64url {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Bytes outside the alphabet keep -1, which decode refuses.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> v{};
  v.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return v;
}();

}  // namespace

// The string has the exact length: 1 byte gives (4 + 2) / 3 = 2 characters, 2 give 3, 3 give 4.
// The writes through the pointer rely on it.
std::string encode(std::span<const std::uint8_t> bytes) {
  // Written through a pointer into a string sized once: outbox bodies run to megabytes.
  std::string out((bytes.size() * 4 + 2) / 3, '\0');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    const std::uint32_t w = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    o[0] = kAlphabet[w >> 18];
    o[1] = kAlphabet[(w >> 12) & 63];
    o[2] = kAlphabet[(w >> 6) & 63];
    o[3] = kAlphabet[w & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t w = std::uint32_t{bytes[i]} << 16;
    o[0] = kAlphabet[w >> 18];
    o[1] = kAlphabet[(w >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t w = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8;
    o[0] = kAlphabet[w >> 18];
    o[1] = kAlphabet[(w >> 12) & 63];
    o[2] = kAlphabet[(w >> 6) & 63];
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    const std::int8_t v = kValues[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Two characters bring 12 bits: one byte goes out and 4 bits wait.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Drops the bits already given out, so acc never holds more than 12.
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

}  // namespace kor::base64url
