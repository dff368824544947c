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

#if defined(__ELF__)
  .section .note.GNU-stack,"",@progbits
#endif
