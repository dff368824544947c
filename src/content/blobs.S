// Every blob of the executable; the files are the tools' outputs in the build.
#include "base/embed.inc"

kor_blob grain_bank, "grain_bank.bin"
kor_blob voice_pack, "voice_pack.bin"
kor_blob mech_model, "mech_model.bin"
kor_blob skin_colour, "skin_colour.jpg"
kor_blob skin_normal, "skin_normal.jpg"
kor_blob skin_code, "skin_code.jpg"

#ifdef __ELF__
.section .note.GNU-stack, "", @progbits
#endif
