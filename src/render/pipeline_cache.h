#pragma once
// The device's pipeline cache as the renderer hands it on: the blobs the device stored, taken
// whole, and whether it stored any since it was last asked.
#include <cstdint>
#include <vector>

namespace kor::render {

class PipelineCacheData {
 public:
  virtual ~PipelineCacheData() = default;
  virtual std::vector<std::uint8_t> data() const = 0;
  virtual bool take_changed() = 0;
};

}  // namespace kor::render
