#include "render/texture_pixels.h"

#include <thread>

#include "render/ground/clouds.h"
#include "render/ground/meadow.h"
#include "render/resources.h"

namespace kor::render {

TexturePixels make_texture_pixels() {
  TexturePixels p;
  {
    // The lattice is most of the work: the rest is made beside it.
    std::jthread lattice([&p] { p.lattice = bake_lattice(); });
    const std::vector<float> field = clouds::build();
    p.clouds_level = clouds::threshold(field, 0.3f);
    p.blades = meadow::build(field);
    p.ice = ice_rows();
  }
  return p;
}

const TexturePixels& texture_pixels() {
  static const TexturePixels pixels = make_texture_pixels();
  return pixels;
}

}  // namespace kor::render
