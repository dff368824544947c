// Every blob of the executable; the files are the tools' outputs in the build.
#include "base/embed.inc"

kor_blob grain_bank, "grain_bank.bin"
kor_blob voice_pack, "voice_pack.bin"
kor_blob mech_model, "mech_model.bin"
kor_blob skin_colour, "skin_colour.jpg"
kor_blob skin_normal, "skin_normal.jpg"
kor_blob skin_code, "skin_code.jpg"
kor_blob noise_volume, "noise_volume.bin"
kor_blob font_rajdhani, "fonts/rajdhani.ttf"
kor_blob font_rajdhani_bold, "fonts/rajdhani-bold.ttf"
kor_blob font_orbitron, "fonts/orbitron.ttf"
kor_blob font_symbols, "fonts/symbols.ttf"
kor_blob font_box, "fonts/box.ttf"
kor_blob font_name_ja, "fonts/name-ja.otf"
kor_blob font_name_ko, "fonts/name-ko.otf"
kor_blob font_name_zh, "fonts/name-zh.otf"
kor_blob font_cjk_ja, "fonts/cjk-ja.otf"
kor_blob font_cjk_ja_bold, "fonts/cjk-ja-bold.otf"
kor_blob font_cjk_ko, "fonts/cjk-ko.otf"
kor_blob font_cjk_ko_bold, "fonts/cjk-ko-bold.otf"
kor_blob font_cjk_zh, "fonts/cjk-zh.otf"
kor_blob font_cjk_zh_bold, "fonts/cjk-zh-bold.otf"
kor_blob font_licences, "fonts/LICENSES.txt"

#ifdef __ELF__
.section .note.GNU-stack, "", @progbits
#endif
