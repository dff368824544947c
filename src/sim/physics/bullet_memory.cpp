// Bullet's memory. Every rebuild of the engine's world, and every first step after one, makes
// and drops thousands of small blocks (tree nodes, proxies, pair caches, the compounds' child
// lists); they come from lists of a few sizes kept per thread instead of the general heap. Where
// a block lives does not change what Bullet computes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <LinearMath/btAlignedAllocator.h>

namespace kor::physics_memory {
namespace {

constexpr std::size_t kHeader = 16;  // keeps the blocks on Bullet's 16-byte alignment
constexpr std::array<std::size_t, 7> kSizes = {64, 128, 256, 512, 1024, 2048, 4096};
constexpr std::uint32_t kLarge = 0xffffffffu;
constexpr std::size_t kKeptBytes = 2u << 20;  // per size and thread

struct Lists {
  std::array<std::vector<void*>, kSizes.size()> free;
  ~Lists();
};

// Set once this thread's lists are gone: blocks freed after that go back to the heap.
thread_local bool t_gone = false;
thread_local Lists t_lists;

Lists::~Lists() {
  for (auto& list : free)
    for (void* block : list) std::free(block);
  t_gone = true;
}

std::uint32_t size_class(std::size_t bytes) {
  for (std::uint32_t k = 0; k < kSizes.size(); ++k)
    if (bytes <= kSizes[k]) return k;
  return kLarge;
}

void* allocate(std::size_t size) {
  const std::uint32_t k = size_class(size + kHeader);
  void* block = nullptr;
  if (k != kLarge && !t_gone && !t_lists.free[k].empty()) {
    block = t_lists.free[k].back();
    t_lists.free[k].pop_back();
  } else {
    block = std::malloc(k == kLarge ? size + kHeader : kSizes[k]);
    if (!block) return nullptr;
  }
  *static_cast<std::uint32_t*>(block) = k;
  return static_cast<std::byte*>(block) + kHeader;
}

void release(void* p) {
  if (!p) return;
  void* block = static_cast<std::byte*>(p) - kHeader;
  const std::uint32_t k = *static_cast<std::uint32_t*>(block);
  if (k == kLarge || t_gone || t_lists.free[k].size() >= kKeptBytes / kSizes[k]) {
    std::free(block);
    return;
  }
  t_lists.free[k].push_back(block);
}

}  // namespace

bool install() {
  static const bool done = [] {
    btAlignedAllocSetCustom(allocate, release);
    return true;
  }();
  return done;
}

}  // namespace kor::physics_memory
