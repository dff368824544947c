#pragma once
// The co-pilot's speech feed: finds the clips that speak a radio line (the language's pack with
// the translation, else the built-in pack with the English copy), times them, and once a frame
// starts and stops her voice and sends the radio levels that follow the player's condition.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kor::audio {
class Audio;
class VoicePack;
}  // namespace kor::audio

namespace kor::comms {
class Comms;
}

namespace kor::comms::speech {

struct LocaleParts {
  std::string language;
  std::optional<std::string> region;
};
LocaleParts locale_parts(std::string_view tag);

// The pack codes the current text language wants, in order of preference.
std::vector<std::string> voice_languages();
// The same for a text-language code and the system's locale tags.
std::vector<std::string> voice_languages_for(std::string_view code, std::span<const std::string> system);

struct LineClips {
  const audio::VoicePack* pack;
  std::vector<std::uint16_t> clips;
};
std::optional<LineClips> line_clips(std::string_view text, std::string_view english);
std::optional<float> clip_length(std::string_view text, std::string_view english);

// The player's condition for the radio: 0 when dead, else the lower of the hull fraction and
// 0.45 + 0.55 x the parts' mean fraction.
float health_level(bool alive, float hull, float hull_max, std::array<float, 4> part_health,
                   std::array<float, 4> part_max);

// Once a frame, after the world was stepped; audio may be none (headless).
void subtitle_lines(audio::Audio* audio, const Comms& comms, float health);

// Whether the built-in pack has been seen loaded by the feed.
bool ready();

}  // namespace kor::comms::speech
