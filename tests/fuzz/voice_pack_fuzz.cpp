// libFuzzer target: any bytes as a downloaded voice pack. The parser must refuse them with a
// "voice pack" error or give a pack whose clips decode and whose lookups run without fault.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/speech.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so a read past the end is one past an allocation.
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto pack = kor::audio::VoicePack::parse(bytes);
  if (!pack) {
    if (!pack.error().message.starts_with("voice pack")) std::abort();
    return 0;
  }
  const std::size_t n = (*pack)->clips().size();
  for (std::size_t i = 0; i < n && i < 4; ++i) (void)(*pack)->decode_clip(i);
  (void)(*pack)->clips_for_text("Contact, two o'clock.");
  return 0;
}
