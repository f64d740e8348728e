// Whether the AVX-512 kernels run here: the processor has the instructions
// (CPUID) and the system saves and restores their registers on a switch of
// threads (XCR0, read by XGETBV), without which a kernel would fault.
#include "kernels/avx512/avx512.h"

#if defined(QUORLIN_X86_KERNELS)

#include <cpuid.h>

namespace quorlin {

namespace {

bool Check() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  constexpr unsigned kOsxsave = 1u << 27;
  if ((c & kOsxsave) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // SSE (1), AVX (2), the opmask registers (5), the upper halves of ZMM0-15
  // (6) and ZMM16-31 (7).
  constexpr unsigned kZmmState = 0xE6;
  if ((low & kZmmState) != kZmmState) return false;
  __cpuid_count(7, 0, a, b, c, d);
  constexpr unsigned kAvx2 = 1u << 5, kAvx512F = 1u << 16, kAvx512Bw = 1u << 30, kAvx512Vl = 1u << 31;
  constexpr unsigned kAvx512Vbmi = 1u << 1;
  const unsigned needed = kAvx2 | kAvx512F | kAvx512Bw | kAvx512Vl;
  return (b & needed) == needed && (c & kAvx512Vbmi) != 0;
}

}  // namespace

bool Avx512Runs() {
  static const bool runs = Check();
  return runs;
}

}  // namespace quorlin

#endif
