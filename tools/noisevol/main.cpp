// Fills the billows' 64^3 RGBA8 noise volume once, at build time, so that no start spends the
// better part of a second on it; the game embeds the bytes as they are written here.
//
//   noisevol OUT.bin
#include <cstdio>
#include <vector>

#include "render/air/noise_volume.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: noisevol OUT.bin\n");
    return 2;
  }
  const std::vector<std::uint8_t> bytes = kor::render::particles::noise_volume();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "noisevol: %s: not written whole\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
