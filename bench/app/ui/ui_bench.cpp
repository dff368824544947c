// The UI toolkit's costs: rasterising a page of 48 px CJK glyphs, laying out text with and
// without the per-frame cache, a full-screen frame of text through the UI pass on the CPU, and
// the bytes of the embedded fonts, and installing the set for a CJK language.
#include <benchmark/benchmark.h>

#include <set>

#include "app/lang/lang.h"
#include "app/ui/context.h"
#include "app/ui/font_library.h"
#include "app/ui/fonts.h"
#include "app/ui/glyph_cache.h"
#include "app/ui/kit.h"
#include "app/ui/text_layout.h"
#include "app/ui/ui.h"
#include "content/blobs.h"

namespace kor::ui {
namespace {

struct JapaneseFonts {
  JapaneseFonts() {
    lang::set_current(lang::Lang::Ja);
    fonts::install(ctx);
  }
  ~JapaneseFonts() {
    lang::set_current(lang::Lang::En);
    lang::set_fonts_language(lang::kNoFonts);
  }
  Context ctx;
};

// Distinct CJK characters of the Japanese table, in table order.
std::vector<char32_t> japanese_characters() {
  std::vector<char32_t> out;
  std::set<char32_t> seen;
  for (const lang::LangEntry& e : lang::table(lang::Lang::Ja).entries)
    for (const std::string_view f : e.forms)
      for (const char32_t c : decode_utf8(f))
        if (cjk_code(c) && seen.insert(c).second) out.push_back(c);
  return out;
}

void BM_GlyphRaster48pxCjkPage(benchmark::State& state) {
  JapaneseFonts f;
  const std::vector<char32_t> chars = japanese_characters();
  std::size_t per_page = 0;
  for (auto _ : state) {
    GlyphCache cache(f.ctx.fonts(), f.ctx.textures());
    std::size_t n = 0;
    for (const char32_t c : chars) {
      const GlyphRef g = f.ctx.fonts().resolve(Family::Proportional, c);
      cache.get(g.face, g.glyph, 48.0f * 0.92f);
      if (cache.pages() > 1) break;  // the first page is full
      ++n;
    }
    per_page = n;
    benchmark::DoNotOptimize(cache.glyphs());
  }
  state.counters["glyphs"] = static_cast<double>(per_page);
}
BENCHMARK(BM_GlyphRaster48pxCjkPage)->Unit(benchmark::kMillisecond);

TextJob paragraph() {
  TextJob job;
  job.sections.push_back({"ミッション完了。回収した部品でガレージの機体を強化しよう。次の契約が待っている。", bold(18), 0.3f,
                          kText, false});
  job.sections.push_back({" The quick mech jumps over the lazy drone, twice, at 88 km/h.", proportional(15), 1.0f,
                          kAccent, false});
  job.wrap_width = 420;
  job.max_rows = 6;
  return job;
}

void BM_TextLayoutUncached(benchmark::State& state) {
  JapaneseFonts f;
  const TextJob job = paragraph();
  for (auto _ : state) benchmark::DoNotOptimize(f.ctx.text().layout_uncached(job));
}
BENCHMARK(BM_TextLayoutUncached);

void BM_TextLayoutCached(benchmark::State& state) {
  JapaneseFonts f;
  const TextJob job = paragraph();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.ctx.text().layout(job));
    f.ctx.text().end_frame();
  }
}
BENCHMARK(BM_TextLayoutCached);

// 1280 x 720 points of text: forty lines, twelve buttons and list rows, through the whole UI
// pass (input, layers, tessellation, the merge of the draw lists), the glyphs already cached.
void BM_FullScreenTextFrame(benchmark::State& state) {
  lang::set_current(static_cast<lang::Lang>(state.range(0)));
  Ui ui;
  std::vector<std::string> lines;
  // English has no table of its own: its texts are the keys.
  const bool english = lang::current() == lang::Lang::En;
  for (const lang::LangEntry& e : lang::table(english ? lang::Lang::De : lang::current()).entries) {
    const std::string_view text = english ? e.english : e.forms.empty() ? std::string_view() : e.forms[0];
    if (text.size() > 20) lines.emplace_back(text);
    if (lines.size() == 40) break;
  }
  std::size_t vertices = 0;
  auto frame = [&] {
    ui.begin_frame(1280, 720, 1.0f, 1.0 / 60);
    Painter& p = ui.context().painter({Order::Middle, "bench"});
    for (std::size_t i = 0; i < lines.size(); ++i)
      paint_text(p, 20.0f + (i % 2) * 640.0f, 20.0f + (i / 2) * 26.0f, kLeftTop, lines[i], proportional(15), 0.5f, kText);
    for (int i = 0; i < 6; ++i) {
      Rect r = Rect::from_size({20.0f + i * 200.0f, 560}, {180, 34});
      paint_button(p, r, "RESUME", i == 2, 15);
      paint_list_row(p, Rect::from_size({20.0f + i * 200.0f, 620}, {180, 30}), "OPTIONS", static_cast<std::uint8_t>(i), i == 3, 1);
    }
    ui.end_frame();
  };
  frame();
  for (auto _ : state) frame();
  state.counters["texts"] = static_cast<double>(lines.size());
  benchmark::DoNotOptimize(vertices);
  lang::set_current(lang::Lang::En);
  lang::set_fonts_language(lang::kNoFonts);
}
BENCHMARK(BM_FullScreenTextFrame)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_FontBytesEmbedded(benchmark::State& state) {
  std::span<const std::uint8_t> (*const blobs[])() = {
      content::font_rajdhani,  content::font_rajdhani_bold, content::font_orbitron,    content::font_symbols,
      content::font_box,       content::font_name_ja,       content::font_name_ko,     content::font_name_zh,
      content::font_cjk_ja,    content::font_cjk_ja_bold,   content::font_cjk_ko,      content::font_cjk_ko_bold,
      content::font_cjk_zh,    content::font_cjk_zh_bold,   content::font_licences};
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (auto* b : blobs) bytes += b().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["font_bytes"] = static_cast<double>(bytes);
  state.counters["cjk_pair_ja_bytes"] =
      static_cast<double>(content::font_cjk_ja().size() + content::font_cjk_ja_bold().size());
}
BENCHMARK(BM_FontBytesEmbedded);

// Picking Japanese in the options: the whole set built again with the language's CJK pair.
void BM_FontsInstallForJapanese(benchmark::State& state) {
  Context ctx;
  lang::set_current(lang::Lang::Ja);
  for (auto _ : state) {
    fonts::install(ctx);
    benchmark::DoNotOptimize(fonts::installed_language(ctx));
  }
  lang::set_current(lang::Lang::En);
  lang::set_fonts_language(lang::kNoFonts);
}
BENCHMARK(BM_FontsInstallForJapanese)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kor::ui
