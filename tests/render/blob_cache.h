#pragma once
// Dawn's blob cache for the renderer's suites: the game's own pipeline cache, kept in memory, so
// that a process making several renderers compiles each shader once, and seeded from the file
// that the suite's first test writes, so that the other tests' processes start from its
// compiled shaders.
#include <filesystem>
#include <string>

#include "app/shell/pipecache.h"

namespace kor::render::test {

// The seed's folder and file name, written by the suite's seeding test (RenderSeed.*) and read
// by every other.
std::filesystem::path blob_seed();
inline const std::string kBlobSeedKey = "render";
// The process's cache, the one the shared adapter was opened with.
app::PipelineCache& blob_cache();

}  // namespace kor::render::test
