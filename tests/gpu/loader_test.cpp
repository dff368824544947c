/*
 * Checks that opening a missing library gives an error naming its path, that symbols resolve by
 * name, and that a moved-from library tests false while the new owner still resolves them.
 */
#include <gtest/gtest.h>

#include "gpu/gpu.h"
#include "platform/shared_library.h"

namespace kor::platform {
namespace {

TEST(SharedLibrary, OpensFindsAndRefuses) {
  auto missing = SharedLibrary::open("/no/such/libwebgpu.so");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.rfind("shared library: /no/such/libwebgpu.so: ", 0), 0u)
      << missing.error().message;

  auto lib = SharedLibrary::open(gpu::default_library_path());
  ASSERT_TRUE(lib) << lib.error().message;
  EXPECT_NE(lib->symbol("wgpuCreateInstance"), nullptr);
  EXPECT_EQ(lib->symbol("wgpuNoSuchFunction"), nullptr);
  SharedLibrary moved = std::move(*lib);
  EXPECT_FALSE(*lib);
  EXPECT_NE(moved.symbol("wgpuDeviceCreateRenderPipeline"), nullptr);
}

TEST(GpuLoad, FirstLoadDecides) {
  ASSERT_TRUE(gpu::load());
  // The path does not exist, yet the call succeeds because the earlier load already settled the
  // result.
  EXPECT_TRUE(gpu::load("/ignored/after/the/first/load.so"));
}

}  // namespace
}  // namespace kor::platform
