// What the x86 kernels of every instruction set share, 64- and 32-bit: each
// is compiled for its set with target attributes so that the rest of the
// engine stays plain, and is declared (in ssse3/, avx2/, avx512/) only where
// it is built.
#pragma once

#include <cstdint>

#include "quorlin/kernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUORLIN_X86_KERNELS 1

// 32-bit Windows keeps the stack aligned to 4 bytes only, so a kernel called
// from there realigns it on entry before it spills a vector register. The
// 64-bit ABIs already promise 16 bytes, and GCC realigns further by itself.
#if defined(__i386__)
#define QUORLIN_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define QUORLIN_KERNEL_ENTRY
#endif

#define QUORLIN_SSE2 __attribute__((target("sse2")))
#define QUORLIN_SSSE3 __attribute__((target("ssse3")))
#define QUORLIN_AVX2 __attribute__((target("avx2")))
#define QUORLIN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx2")))

namespace quorlin::x86 {

// A table of sixteen bytes, twice, for both lanes of AVX2, whose kernels load
// it whole (one load, where GCC builds a table it is given as one lane again
// each time it cannot keep it in a register, and 32-bit x86 has eight); the
// SSSE3 kernels load the first sixteen.
struct alignas(32) LaneTable {
  int8_t bytes[32];
};

constexpr LaneTable InBothLanes(const int8_t (&lane)[16]) {
  LaneTable table{};
  for (int i = 0; i < 32; ++i) table.bytes[i] = lane[i % 16];
  return table;
}

// The three bytes that each 32-bit lane holds after the packing
// multiplications (its low three, last byte first), in memory order: twelve
// bytes from each sixteen.
inline constexpr LaneTable kPackTwelve = InBothLanes({2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1});

}  // namespace quorlin::x86

#endif
