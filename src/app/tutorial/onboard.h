#pragma once
// The first START of a new pilot: a card in the co-pilot's name asks whether to learn the basics
// first. "tutorial.ron" keeps the tutorial's progress as one word.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/ui/geometry.h"

namespace kor::ui {
class Context;
}
namespace kor::game {
struct Game;
}

namespace kor::onboard {

enum class TutorialWord : std::uint8_t { Skipped = 0, Started = 1, Left = 2, Done = 3 };

// The app keeps this while the card is up.
struct OnboardScreen {
  struct Target {
    ui::Rect rect;
    std::uint8_t card = 0;  // 0 LEARN THE BASICS, 1 SKIP
  };
  std::optional<double> shown_at;     // the UI clock on the first frame
  std::vector<Target> targets;        // tap targets in touch mode, once choices are accepted
  std::optional<std::uint8_t> keyed;  // touch mode: the card the keys rest on, lit; none before a key
};

struct Insets {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Warns at start when KOR_ONBOARD (or -korOnboard) is not 0, 1 or show.
void check_switch();
// Whether the card is (still) due; creates the screen state (and reports it shown) the first
// time it says yes.
bool should_show(std::optional<OnboardScreen>& screen, const game::Game& g);
// One frame of the card; the card chosen in it, if any (in touch mode only by a key: taps go
// through the targets). `tv` and `pad` light the focused card.
std::optional<std::uint8_t> screen(OnboardScreen& s, ui::Context& ctx, bool touch, Insets insets, bool tv = false,
                                   bool pad = false);
// Records the choice: reported, kept in "tutorial.ron", and the tutorial chosen when learning.
void answer(bool skip, game::Game& g);
// Writes "tutorial.ron" unless it already says "done".
void save_tutorial_state(TutorialWord word);

}  // namespace kor::onboard
