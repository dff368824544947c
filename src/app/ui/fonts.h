#pragma once
// The game's font set, installed into a UI context for the current language:
//   proportional: rajdhani, [cjk], box, name-ja, name-ko, name-zh, symbols
//   bold:         rajdhani-bold, [cjk-bold], rajdhani, [cjk], box, names..., symbols
//   display:      orbitron, rajdhani-bold, [cjk-bold], rajdhani, [cjk], box, names..., symbols
// where [cjk] is the current language's pair (ja, ko or zh only) and "symbols" the toolkit's
// default face (a DejaVu Sans subset). The native names of the CJK languages are always there.
// A CJK language's translations show only once its pair is installed: `text_ready`, which the
// text lookup calls, reads the installed language through lang::fonts_language.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/lang/lang.h"

namespace kor::ui {
class Context;
class FontLibrary;
}

namespace kor::fonts {

// Builds the set for the current language and records it in the context and process-wide.
void install(ui::Context& ctx);
// Installs unless the context's set is already for the current language: once a frame.
void ensure_for_language(ui::Context& ctx);
// Adds or replaces a named face with static bytes at a scale.
void add_font(ui::FontLibrary& fonts, std::string_view name, std::span<const std::uint8_t> bytes, float scale);

// is_cjk and text_ready come with app/lang/lang.h, beside the lookup that applies them.
bool has_cjk(std::string_view utf8);
// The letter spacing for a text: 0.15 of it when the text holds a CJK character.
float letter_spacing(std::string_view utf8, float spacing);

std::optional<std::uint8_t> installed_language(ui::Context& ctx);
void remember_language(ui::Context& ctx, std::uint8_t lang);

// The licence texts of the embedded faces.
std::string_view licences();

}  // namespace kor::fonts
