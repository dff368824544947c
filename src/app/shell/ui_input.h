#pragma once
// The UI toolkit's side of the window: every window event is offered to it, translated into the
// toolkit's input queue, and once a frame the queue is handed over with the surface's size, the
// scale and the frame time. The game's frame and the unsupported-GPU screen's frame share both.
#include <cstdint>

#include "platform/event_loop.h"

namespace kor::ui {

class Ui;

// Positions arrive in physical pixels and are divided by `scale` (the window's scale factor,
// times the TV scale on a TV). True only for a pointer or touch event the toolkit takes, and
// for keys and text while a field of it is being edited; the caller passes the rest to the game.
bool on_window_event(Ui& ui, const platform::WindowEvent& event, float scale);

// Begins the toolkit's frame over a surface of `width` x `height` pixels at `pixels_per_point`.
void take_input(Ui& ui, float pixels_per_point, std::uint32_t width, std::uint32_t height, double dt);

}  // namespace kor::ui
