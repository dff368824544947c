// Every blob of the executable, one .incbin each; the files are the tools' outputs in the build.
#if defined(__ELF__)
  .section .rodata
#else
  .section .rdata,"dr"
#endif

  .balign 16
  .globl kor_blob_grain_bank
kor_blob_grain_bank:
  .incbin "grain_bank.bin"
kor_blob_grain_bank_end:
  .balign 8
  .globl kor_blob_grain_bank_size
kor_blob_grain_bank_size:
  .quad kor_blob_grain_bank_end - kor_blob_grain_bank

  .balign 16
  .globl kor_blob_voice_pack
kor_blob_voice_pack:
  .incbin "voice_pack.bin"
kor_blob_voice_pack_end:
  .balign 8
  .globl kor_blob_voice_pack_size
kor_blob_voice_pack_size:
  .quad kor_blob_voice_pack_end - kor_blob_voice_pack

  .balign 16
  .globl kor_blob_mech_model
kor_blob_mech_model:
  .incbin "mech_model.bin"
kor_blob_mech_model_end:
  .balign 8
  .globl kor_blob_mech_model_size
kor_blob_mech_model_size:
  .quad kor_blob_mech_model_end - kor_blob_mech_model

  .balign 16
  .globl kor_blob_skin_colour
kor_blob_skin_colour:
  .incbin "skin_colour.jpg"
kor_blob_skin_colour_end:
  .balign 8
  .globl kor_blob_skin_colour_size
kor_blob_skin_colour_size:
  .quad kor_blob_skin_colour_end - kor_blob_skin_colour

  .balign 16
  .globl kor_blob_skin_normal
kor_blob_skin_normal:
  .incbin "skin_normal.jpg"
kor_blob_skin_normal_end:
  .balign 8
  .globl kor_blob_skin_normal_size
kor_blob_skin_normal_size:
  .quad kor_blob_skin_normal_end - kor_blob_skin_normal

  .balign 16
  .globl kor_blob_skin_code
kor_blob_skin_code:
  .incbin "skin_code.jpg"
kor_blob_skin_code_end:
  .balign 8
  .globl kor_blob_skin_code_size
kor_blob_skin_code_size:
  .quad kor_blob_skin_code_end - kor_blob_skin_code

#if defined(__ELF__)
  .section .note.GNU-stack,"",@progbits
#endif
