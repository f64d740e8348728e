// Never run, only disassembled: aligned vector moves to and from the stack,
// written as assembly text. Built with the flags of every other Windows
// object, the assembler must have rewritten them as unaligned moves.
#if defined(__x86_64__)
#define STACK "%%rsp"
#else
#define STACK "%%esp"
#endif

extern "C" __declspec(dllexport) void AssemblerRewriteSample() {
  __asm__ volatile(
      "movaps %%xmm0, (" STACK ")\n"
      "movdqa 16(" STACK "), %%xmm1\n"
      "vmovdqa %%ymm0, 32(" STACK ")\n"
      ::: "memory");
}
