// Never run, only disassembled: six aligned vector moves to or from the
// stack (three of them 512-bit) and three moves the check must let pass, written as raw bytes so that
// the assembler cannot turn them into unaligned moves. The bytes mean the same
// in 32- and 64-bit code, with the registers of each.
extern "C" __declspec(dllexport) void AlignedMovesSample() {
  __asm__ volatile(
      ".byte 0x0f, 0x29, 0x04, 0x24\n"              // movaps %xmm0, (%esp)
      ".byte 0x66, 0x0f, 0x6f, 0x4d, 0x10\n"        // movdqa 0x10(%ebp), %xmm1
      ".byte 0xc5, 0xfd, 0x7f, 0x44, 0x24, 0x20\n"  // vmovdqa %ymm0, 0x20(%esp)
      ".byte 0x0f, 0x11, 0x04, 0x24\n"              // movups %xmm0, (%esp): unaligned
      ".byte 0x0f, 0x29, 0x00\n"                    // movaps %xmm0, (%eax): not the stack
      ".byte 0x62, 0xf1, 0xfd, 0x48, 0x7f, 0x44, 0x24, 0x01\n"  // vmovdqa64 %zmm0, 0x40(%esp)
      ".byte 0x62, 0xf1, 0x7c, 0x48, 0x28, 0x4d, 0x02\n"        // vmovaps 0x80(%ebp), %zmm1
      ".byte 0x62, 0xf1, 0x7d, 0x48, 0x7f, 0x14, 0x24\n"        // vmovdqa32 %zmm2, (%esp)
      ".byte 0x62, 0xf1, 0xfe, 0x48, 0x7f, 0x04, 0x24\n");      // vmovdqu64 %zmm0, (%esp): unaligned
}
