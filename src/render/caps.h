#pragma once
// What the renderer needs to know about the device, decided at GPU bring-up.
#include <string>

#include <fmt/format.h>

namespace kor::render {

struct Caps {
  bool indirect = true;       // indirect draws can be used
  bool compare = true;        // comparison samplers exist
  bool base_instance = true;  // draws may start at an instance other than 0
};

inline std::string debug_form(const Caps& c) {
  return fmt::format("Caps {{ indirect: {}, compare: {}, base_instance: {} }}", c.indirect, c.compare,
                     c.base_instance);
}

}  // namespace kor::render
