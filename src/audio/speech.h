#pragma once
// Voice packs ("KORVOX01"): the co-pilot's recorded clips of one language, keyed by the text
// they speak. Packs are untrusted bytes; parsing bounds every count by the bytes present.
// Clips are decoded lazily, each once. Packs are never freed, so a pack pointer stays valid in
// queued lines and in the engine after the registry replaced it.
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kor::audio {

// A cursor over pack bytes; a short read fails with "voice pack: cut short" and does not move.
class PackReader {
 public:
  explicit PackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result<std::uint16_t> read_u16();
  Result<std::uint32_t> read_u32();
  Result<std::span<const std::uint8_t>> read_bytes(std::size_t n);
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

struct Clip {
  std::string key;
  std::span<const std::uint8_t> packets;  // the p length-prefixed packets, inside the pack
  std::uint32_t sample_count = 0;
  std::uint32_t packet_count = 0;
};

class VoicePack {
 public:
  // The longest clip a pack may declare, in seconds at its rate.
  static constexpr std::uint32_t kMaxClipSeconds = 60;

  // The bytes must outlive the pack (packs live for the program's life).
  static Result<std::unique_ptr<VoicePack>> parse(std::span<const std::uint8_t> bytes);

  ~VoicePack();
  VoicePack(const VoicePack&) = delete;
  VoicePack& operator=(const VoicePack&) = delete;

  std::uint32_t rate() const { return rate_; }
  std::size_t byte_size() const { return bytes_.size(); }
  const std::vector<Clip>& clips() const { return clips_; }

  Result<std::vector<std::int16_t>> decode_clip(std::size_t index) const;
  // Decodes on first use; a failure is logged once and leaves the clip empty.
  const std::vector<std::int16_t>& clip_samples(std::uint16_t index) const;
  const std::vector<std::int16_t>* decoded(std::uint16_t index) const;
  float clip_seconds(std::uint16_t index) const;
  float line_seconds(std::span<const std::uint16_t> indices) const;

  // The clips whose keys, in order, cover the text (1 to 8), or none.
  std::optional<std::vector<std::uint16_t>> clips_for_text(std::string_view text) const;

 private:
  struct Headers;
  struct Key {
    std::u32string chars;
    std::uint16_t index;
  };
  struct Cell {
    std::once_flag once;
    std::vector<std::int16_t> samples;
    std::atomic<bool> ready{false};
  };
  VoicePack() = default;
  bool split_at_punctuation(const std::u32string& text, std::size_t p, std::vector<bool>& memo,
                            std::vector<std::uint16_t>& result) const;

  std::span<const std::uint8_t> bytes_;
  std::uint32_t rate_ = 0;
  std::uint32_t long_block_ = 0;  // samples in a long block
  std::unique_ptr<Headers> headers_;
  std::vector<Clip> clips_;
  std::vector<Key> keys_;
  std::unique_ptr<Cell[]> cells_;
};

namespace speech {

// Full Unicode lowercasing (final sigma included), as characters.
std::u32string lower_chars(std::string_view text);

void start_parse();
void spawn_parse();
const VoicePack* builtin_pack();
const VoicePack* parsed_builtin();
Result<const VoicePack*> adopt_builtin(std::span<const std::uint8_t> bytes);
const VoicePack* pack_for(std::string_view code);
Result<const VoicePack*> install_pack(std::string_view code, std::span<const std::uint8_t> bytes);
std::string file_name(std::string_view code);

}  // namespace speech
}  // namespace kor::audio
