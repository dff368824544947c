/*
 * Replaces the program's global new and delete so that, while a FillNewBlocks lives, new blocks
 * hold a chosen byte and reads of unset memory can show up in results. The forms of new go through
 * filled_block, which reads the shared byte and counts what it fills. The byte is one for the
 * whole process, so guards do not nest: the end of any one stops the filling.
 */
#include "fight/filling_new.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// -1: no filling.
std::atomic<int> g_byte{-1};
std::atomic<std::uint64_t> g_filled{0};

void* filled_block(std::size_t size, std::size_t align) {
  // new must return a non-null pointer even for size 0, where malloc may return null.
  if (size == 0) size = 1;
  // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 128.
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  if (const int byte = g_byte.load(std::memory_order_relaxed); byte >= 0) {
    std::memset(p, byte, size);
    g_filled.fetch_add(1, std::memory_order_relaxed);
  }
  return p;
}

}  // namespace

namespace kor::test {

FillNewBlocks::FillNewBlocks(std::uint8_t byte) { g_byte.store(byte); }
// The count is kept, so callers compare it before and after.
FillNewBlocks::~FillNewBlocks() { g_byte.store(-1); }
std::uint64_t FillNewBlocks::filled() { return g_filled.load(); }

}  // namespace kor::test

// These are the program's own new and delete: the blocks are malloc's, so free is their match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return filled_block(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return filled_block(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t align) { return filled_block(size, static_cast<std::size_t>(align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return filled_block(size, static_cast<std::size_t>(align)); }
// This form reports failure as null, so the exception must not leave it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return filled_block(size, alignof(std::max_align_t));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// free takes blocks of both malloc and aligned_alloc, so size and alignment can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
