#pragma once
// Shared by the HUD's stages: the palette, the layout values of one call, the projection of
// world points to UI points, and the working lists that the stages fill for the later ones.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <glm/mat4x4.hpp>

#include "app/hud/hud_input.h"
#include "app/ui/geometry.h"
#include "app/ui/hud_paint.h"
#include "sim/common/transform.h"

namespace kor {
struct Mech;
}
namespace kor::game {
struct Game;
}
namespace kor::ui {
class TextureRegistry;
}

namespace kor::hud {

inline constexpr Color kWhite{238, 246, 247, 255};
inline constexpr Color kFrameGrey{190, 197, 198, 204};
inline constexpr Color kCrossGrey{131, 135, 136, 140};
inline constexpr Color kRedDot{255, 59, 59, 255};  // also the alarm red of the status lines
inline constexpr Color kWarningRed{255, 107, 94, 255};
inline constexpr Color kDimGrey{167, 172, 173, 179};

// A figure to one decimal; a figure rounded to a whole number, 0 when negative or not finite.
inline std::string tenths(float v) { return fmt::format("{:.1f}", v); }
inline std::uint32_t whole(float v) {
  return v > 0 && std::isfinite(v) ? static_cast<std::uint32_t>(std::lround(v)) : 0u;
}
inline constexpr Color kLightGrey{202, 209, 210, 217};
inline constexpr Color kBarTrack{52, 54, 54, 56};

// A pulse a + b |sin(w t)| of the REC clock t.
float pulse(double clock, float w, float a, float b);

// Layout values of one call, in UI points.
struct Layout {
  Rect screen;
  bool narrow = false;
  float left = 0, top = 0, right = 0, bottom = 0;  // the frame rect
  float fs = 14;           // text size
  float ox = 38;           // text indent
  float y0 = 0;            // the top line
  float lh = 0;            // line height
  float right_text = 0;    // the right text edge
  Vec2 centre;
  double clock = 0;        // the REC clock
};
Layout layout_of(Rect screen, const std::array<float, 4>& insets, double clock);

// World points to UI points through the frame's camera; none behind the eye.
class Projector {
 public:
  Projector(const game::Game& g, std::uint32_t width, std::uint32_t height, float scale);
  std::optional<Vec2> operator()(Vec3 p) const;
  // The camera's right axis in the world.
  Vec3 right() const { return right_; }

 private:
  glm::mat4 view_proj_;
  std::uint32_t width_, height_;
  float scale_;
  Vec3 right_;
};

// Where each readout was drawn, for the tutorial's tour: 0 hull, 1 speed, 2 minimap, 3 heat,
// 4 rockets, 5 dodge, 6 jet fuel.
struct TourAnchor {
  std::uint8_t tag = 0;
  Rect rect;
};

// An edge marker placed for the frame, or a hidden mech's ghost, kept to be painted later.
struct ThreatMark {
  bool ghost = false;   // a ghost at `tip`, where the hidden mech was last shown; nothing else is set
  Vec2 tip, d;          // the dart's tip and its unit direction from the inner frame's centre
  float s = 0, k = 0;   // its half width and its nearness (1 within 40 m, 0 from 220 m)
  Vec2 label;           // the label's centre
  std::string text;
  bool visible = false, threat = false, marked = false;
  std::optional<Vec2> glyph;  // where the kind's glyph goes
  std::uint8_t kind = 0;
  std::uint32_t id = 0;
};

// The dark plate the co-pilot caption stands on, around its text's rect.
inline Rect caption_plate(const Rect& caption) { return caption.grown(10, 4); }

struct Frame {
  Frame(ui::Painter& painter, const game::Game& game, HudInput& input, std::uint32_t w, std::uint32_t h, float s,
        Rect screen, double time);

  ui::Painter& p;
  const game::Game& g;
  HudInput& in;
  std::uint32_t width, height;
  float scale;
  double input_time;
  Layout lay;
  Projector project;
  bool tutorial = false;           // a tutorial runs
  bool tutorial_complete = false;  // the last lesson was passed and its screen is due

  std::vector<Rect> placed;    // panels and texts drawn that later texts must not cover
  std::vector<Rect> avoid;     // the placed list grown, and every centred line's box
  std::vector<Rect> keep_out;  // texts the heading diamond is clipped around
  std::vector<TourAnchor> anchors;
  float next_free_line = 0;    // where the next centred line starts its search
  std::optional<Rect> caption; // the co-pilot caption's rect when one was drawn
  std::optional<Rect> cross;   // the centre cross, when drawn
  std::size_t placed_in_avoid = 0;  // the avoid list's first rects are the grown placed list
  std::optional<Rect> tutorial_panel;  // the tutorial panel with its skip button, when drawn
  std::vector<Rect> touch_avoid;  // what the edge markers keep clear of in the touch layout
  std::vector<Rect> darts;        // the edge markers placed, each with its label
  std::vector<Rect> dart_labels;  // their labels alone
  std::vector<ThreatMark> threats;  // the edge markers and ghosts placed, in the order they are painted
  ui::TextureRegistry* textures = nullptr;  // where the minimap keeps its relief

  // The texts and panels drawn so far, which marks pass behind: the text keep-out and placed
  // lists, the caption on its plate, the centre cross and the darts' labels.
  std::vector<Rect> drawn() const;
};

// Paints once in each clip rect (from `clip_around`), so that the mark passes behind what those
// rects leave out.
template <class Paint>
void paint_in(ui::Painter& p, std::span<const Rect> clips, Paint&& paint) {
  for (const Rect& c : clips) {
    p.push_clip(c);
    paint();
    p.pop_clip();
  }
}

// The player can kick now: the gates of the kick itself (status lines and touch controls).
bool kick_ready(const Mech& m);

// The stages, in the order `paint` calls them.
void frame_brackets(Frame& f);
void centre_cross(Frame& f);
void rec_line(Frame& f);
// The REC line of a layout, its light and the outline of its texts included, as `rec_line`
// paints it: for the screens that keep off it.
Rect rec_line_box(ui::TextLayout& layout, const Layout& l);
void battery_line(Frame& f);
void position_lines(Frame& f);
void readouts(Frame& f);
// The minimap where the layout puts it, under the tutorial panel in the touch layout.
void place_minimap(Frame& f);
void alert_lines(Frame& f);
void touch_avoid(Frame& f);
// Darts at the screen's edge towards enemies off it, ghosts where hidden ones were last shown:
// placed first, so that the rows under the mech keep off them and the tour ring goes under them,
// then painted.
void place_threats(Frame& f);
void threat_markers(Frame& f);
// The contract's markers over its targets and the arrow towards its objective.
void contract_markers(Frame& f);
// The bar on the edge the new wave comes from, while none of it is on the screen.
void wave_bar(Frame& f);
void caption(Frame& f);
void part_brackets(Frame& f);
void reticle(Frame& f);

// The greatest lock-on progress over the living mechs locking on the player, folded from
// `start`; none of them locking leaves `start`.
float lock_progress(std::span<const Mech> mechs, float start);
// A bot that threatens the living player: its aim point within 9 m of the player, itself within
// 140 m.
bool aims_at_player(const Mech& bot, const Mech& player);
// A mech locking on the player: its progress 1 - remaining / duration, else none.
std::optional<float> locking(const Mech& m);

}  // namespace kor::hud
