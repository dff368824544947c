#pragma once
// What the reel overlay says about a highlight: the kill-feed headline and the caption with a
// number under it, both translated.
#include <optional>
#include <string>

#include "sim/core/highlight.h"

namespace kor::reel {

std::string kill_feed_line(const HighlightClip& clip);
// None when nothing is worth a number, or the clip has no moments.
std::optional<std::string> caption(const HighlightClip& clip);

}  // namespace kor::reel
