#pragma once
// Medal emblems drawn from painter shapes and vertex-coloured meshes: a ribbon in the colours of
// the paint the medal opens, a gold (earned) or steel medallion, the medal's engraved motif, the
// sheen and the passing shine. Rebuilt every frame they show; small ones stay cheap.
#include <cstdint>

namespace kor::ui {
class Painter;
}

namespace kor::medals {

struct EmblemStyle {
  bool shine_on = false;
  float shine_pos = 0;  // -1.7 .. 1.7 along the diagonal
  float brightness = 1;
  float angle = 0;
  bool earned = false;
};

// Medals 0..7 their motif, any other byte the generic star. Returns the vertices put in meshes.
std::size_t draw_emblem(ui::Painter& p, float cx, float cy, float size, std::uint8_t medal, const EmblemStyle& style);
// The medal screen's big emblem: a halo and a shine every 4.6 s once earned.
void detail_emblem(ui::Painter& p, float cx, float cy, float size, std::uint8_t medal, bool earned, double time);
// The debrief's star medal, its shine phase taken from its place.
void debrief_emblem(ui::Painter& p, float cx, float cy, float size, bool earned, double time);
// The stamp-in of a medal `seconds` after its reveal; true while it still animates.
bool debrief_medal_row(ui::Painter& p, float cx, float cy, float size, std::uint8_t medal, float seconds, double time);

// The shine of the periodic rule: on for 0.9 s of every 4.6 s, the band crossing from -1.7 to 1.7.
struct Shine {
  bool on = false;
  float pos = 0;
};
Shine periodic_shine(double phase);
// The stamp-in's scale and tilt at e seconds.
struct Stamp {
  float scale = 1, angle = 0;
};
Stamp stamp(float e);

}  // namespace kor::medals
