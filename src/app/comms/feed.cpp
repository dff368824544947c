/*
 * Turns the radio line on show into the co-pilot's voice. Once a frame subtitle_lines requests the
 * packs that voice_languages wants, notes whether the built-in pack is parsed, sends the damage
 * and hit levels to the audio, and then starts or hushes the speech. The clip search in line_clips
 * also serves clip_length, so a line is timed from the clips that would speak it. FeedState
 * carries what must last between frames; its lock is held while voice_languages takes the cache's,
 * so code under the cache lock must not take the feed lock.
 */
#include "app/comms/feed.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/comms/comms.h"
#include "app/comms/packs.h"
#include "app/lang/choice.h"
#include "app/lang/lang.h"
#include "audio/audio.h"
#include "audio/speech.h"

namespace kor::comms::speech {
namespace {

bool g_ready = false;

struct LanguageCache {
  std::mutex lock;
  std::optional<std::string> code;
  std::vector<std::string> packs;
};
LanguageCache& language_cache() {
  static LanguageCache c;
  return c;
}

struct FeedState {
  std::mutex lock;
  std::optional<ShownLine> last;
  std::optional<float> prev_health;
  float last_level = 0.0f;
  // Set when a line's clips are started and cleared by the hush; it does not follow whether the
  // sound has run out by itself.
  bool playing = false;
};
FeedState& feed_state() {
  static FeedState f;
  return f;
}

// Compares exactly, so the region must be in upper case, as locale_parts leaves it. BR matters
// although the question is Spanish: the region may come from a tag such as pt-BR.
bool latin_american(std::string_view region) {
  static constexpr std::string_view kRegions[] = {"AR", "BO", "BR", "BZ", "CL", "CO", "CR", "CU", "DO", "EC", "GT", "HN",
                                                  "MX", "NI", "PA", "PE", "PR", "PY", "SV", "US", "UY", "VE", "419"};
  return std::find(std::begin(kRegions), std::end(kRegions), region) != std::end(kRegions);
}

}  // namespace

// For example, pt_BR.UTF-8 gives pt and BR, while zh-Hans-CN skips Hans, neither two letters nor
// three digits, and gives CN.
LocaleParts locale_parts(std::string_view tag) {
  tag = tag.substr(0, std::min(tag.find('.'), tag.find('@')));
  std::string t(tag);
  std::replace(t.begin(), t.end(), '_', '-');
  LocaleParts out;
  std::size_t at = t.find('-');
  out.language = t.substr(0, at);
  for (char& c : out.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (at != std::string::npos) {
    const std::size_t next = t.find('-', at + 1);
    std::string sub = t.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    const bool letters = sub.size() == 2 && std::all_of(sub.begin(), sub.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    const bool digits = sub.size() == 3 && std::all_of(sub.begin(), sub.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (letters || digits) {
      for (char& c : sub) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.region = sub;
      break;
    }
    at = next;
  }
  return out;
}

std::vector<std::string> voice_languages_for(std::string_view code, std::span<const std::string> system) {
  if (code == "de") return {"de"};
  if (code == "fr") return {"fr-FR"};
  if (code == "ja") return {"ja"};
  if (code == "ko") return {"ko"};
  if (code == "zh") return {"zh-Hans"};
  if (code != "es") return {};
  std::optional<std::string> region;
  for (const std::string& tag : system) {
    const LocaleParts p = locale_parts(tag);
    if (p.language == "es" && p.region) {
      region = p.region;
      break;
    }
  }
  // No Spanish tag names a region, so the first region of any language decides: en-US alone puts
  // es-419 first.
  if (!region) {
    for (const std::string& tag : system) {
      if (LocaleParts p = locale_parts(tag); p.region) {
        region = p.region;
        break;
      }
    }
  }
  if (region && latin_american(*region)) return {"es-419", "es-ES"};
  return {"es-ES", "es-419"};
}

std::vector<std::string> voice_languages() {
  const std::string_view code = lang::active_table().code;
  LanguageCache& c = language_cache();
  std::lock_guard lock(c.lock);
  // The system's locale list is read again only when the text language changes.
  if (c.code && *c.code == code) return c.packs;
  c.packs = voice_languages_for(code, lang::system_list());
  c.code = std::string(code);
  return c.packs;
}

std::optional<LineClips> line_clips(std::string_view text, std::string_view english) {
  for (const std::string& code : voice_languages()) {
    if (const audio::VoicePack* p = audio::speech::pack_for(code)) {
      if (auto clips = p->clips_for_text(text)) return LineClips{p, std::move(*clips)};
    }
  }
  // The pack parsed so far: the frame never waits for the parse.
  const audio::VoicePack* builtin = audio::speech::parsed_builtin();
  if (builtin == nullptr) return std::nullopt;
  if (auto clips = builtin->clips_for_text(english)) return LineClips{builtin, std::move(*clips)};
  return std::nullopt;
}

std::optional<float> clip_length(std::string_view text, std::string_view english) {
  if (!g_ready) return std::nullopt;
  const std::optional<LineClips> l = line_clips(text, english);
  if (!l) return std::nullopt;
  if (l->clips.empty()) return 0.25f;
  float s = 0.0f;
  for (const std::uint16_t c : l->clips) s += l->pack->clip_seconds(c);
  // Three clips of 0.5 s give 1.5 + 2 x 0.06 + 0.55 = 2.17 s. Without the empty check above,
  // size() - 1 would wrap.
  return s + 0.06f * static_cast<float>(l->clips.size() - 1) + 0.15f + 0.15f + 0.25f;
}

bool ready() { return g_ready; }

float health_level(bool alive, float hull, float hull_max, std::array<float, 4> part_health,
                   std::array<float, 4> part_max) {
  if (!alive) return 0.0f;
  const float hull_fraction = std::clamp(hull / std::max(hull_max, 0.001f), 0.0f, 1.0f);
  float sum = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    sum += part_max[i] <= 0.0f ? 1.0f : std::clamp(part_health[i] / part_max[i], 0.0f, 1.0f);
  }
  const float parts = 0.45f + 0.55f * sum / 4.0f;
  // A NaN part health passes through clamp and the sum, so the hull alone decides then.
  return std::isnan(parts) ? hull_fraction : std::min(hull_fraction, parts);
}

void subtitle_lines(audio::Audio* audio, const Comms& comms, float h) {
  FeedState& f = feed_state();
  std::lock_guard lock(f.lock);
  request_packs(voice_languages());
  // Parsed once, on a worker; the lines wait until it is there.
  audio::speech::start_parse();
  g_ready = audio::speech::parsed_builtin() != nullptr;

  // The damage level is 0 from a health of 0.6 up and 1 from 0.1 down, with a smooth curve
  // between: 0.35 gives m = 0.5 and level 0.5.
  const float m = std::clamp((0.6f - h) * 2.0f, 0.0f, 1.0f);
  const float level = m * m * (3.0f - 2.0f * m);
  // Tiny changes are not sent, but a return to exactly 0 is, else a trace of damage would stay on
  // the voice.
  if (std::abs(level - f.last_level) > 0.005f || (level == 0.0f && f.last_level != 0.0f)) {
    if (audio != nullptr) audio->set_line_damage(level);
    f.last_level = level;
  }
  // A drop of 0.1 within one frame hits at strength 0.5; 0.2 or more gives 1.
  if (f.prev_health && *f.prev_health - h >= 0.06f && f.playing && audio != nullptr) {
    audio->line_hit(std::min((*f.prev_health - h) / 0.2f, 1.0f));
  }
  f.prev_health = h;

  bool fresh = false;
  if (comms.shown) {
    fresh = !f.last || f.last->at != comms.shown->at || f.last->text != comms.shown->text ||
            f.last->english != comms.shown->english;
  } else {
    f.last.reset();
  }
  if (fresh) {
    // Remembered before the ready check, so a line first shown while the pack is still being
    // parsed is not started late, in the middle of its display.
    f.last = comms.shown;
    if (g_ready) {
      if (const std::optional<LineClips> l = line_clips(comms.shown->text, comms.shown->english); l && !l->clips.empty()) {
        if (audio != nullptr) audio->say(*l->pack, l->clips);
        f.playing = true;
      }
    }
  }
  if (f.playing && (!g_ready || !comms.current)) {
    if (audio != nullptr) audio->hush();
    f.playing = false;
  }
}

}  // namespace kor::comms::speech
