#pragma once
// The C++ side of embed.inc: a blob's bytes between its start and end symbols, without the zero
// byte the assembler puts after them.
#include <cstdint>
#include <span>

#define KOR_BLOB_SYMBOLS(id)                             \
  extern "C" const std::uint8_t kor_blob_##id##_start[]; \
  extern "C" const std::uint8_t kor_blob_##id##_end[];

#define KOR_BLOB_SPAN(id) std::span<const std::uint8_t>(kor_blob_##id##_start, kor_blob_##id##_end)
