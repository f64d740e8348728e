// The steps both forms share, a whole line at a time (AVX-512 VBMI, after
// the method of Muła and Lemire, "Base64 encoding and decoding at almost the
// speed of a memory copy", 2020): the 45 bytes of a line fill one 512-bit
// register, and one byte permutation and one multishift split them into
// their 60 six-bit values (four a 32-bit lane); two multiply-and-add steps
// and one byte permutation pack 60 values into 45 bytes. Each form's
// translation between values and characters is one more permutation on top,
// through a table of its 64 characters one way and of the values of the
// characters the other.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernels/x86.h"
#include "text_style.h"
#include "uu_group.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin::x86 {

struct alignas(64) ZmmTable {
  uint8_t bytes[64];
};

// Lane i holds the bytes 3i + 1, 3i, 3i + 2 and 3i + 1 of the line, so that
// as a 32-bit number its low half is the group's first 16 bits and its high
// half its last 16. (The last lane's bytes lie past the line: its values are
// never written.)
constexpr ZmmTable MakeSpread() {
  ZmmTable table{};
  for (int lane = 0; lane < 16; ++lane) {
    table.bytes[4 * lane] = static_cast<uint8_t>(3 * lane + 1);
    table.bytes[4 * lane + 1] = static_cast<uint8_t>(3 * lane);
    table.bytes[4 * lane + 2] = static_cast<uint8_t>(3 * lane + 2);
    table.bytes[4 * lane + 3] = static_cast<uint8_t>(3 * lane + 1);
  }
  return table;
}
inline constexpr ZmmTable kSpread = MakeSpread();

// The byte of each lane of three packed bytes, in memory order: 45 bytes
// from the 60 values, the rest of the register zero's copies.
constexpr ZmmTable MakePack() {
  ZmmTable table{};
  for (int j = 0; j < 64; ++j) table.bytes[j] = static_cast<uint8_t>(j < 48 ? 4 * (j / 3) + 2 - j % 3 : 63);
  return table;
}
inline constexpr ZmmTable kPack = MakePack();

// (Loaded as unaligned: not every Windows linker keeps the alignment.)
QUORLIN_AVX512 inline __m512i LoadTable(const ZmmTable& table) { return _mm512_loadu_si512(table.bytes); }

// vpermb and vpmultishiftqb, unmasked. (Written as their zero-masking forms
// under a full mask, which compile to the same instructions: GCC 12's
// unmasked intrinsics take a deliberately undefined register, which its
// -Wmaybe-uninitialized reports wherever they are inlined.)
constexpr __mmask64 kAll = ~__mmask64{0};

QUORLIN_AVX512 inline __m512i PermuteBytes(__m512i index, __m512i table) {
  return _mm512_maskz_permutexvar_epi8(kAll, index, table);
}

QUORLIN_AVX512 inline __m512i MultiShift(__m512i shifts, __m512i data) {
  return _mm512_maskz_multishift_epi64_epi8(kAll, shifts, data);
}

// The masks of the first `n` bytes of a register.
constexpr __mmask64 FirstBytes(int n) { return n >= 64 ? kAll : (__mmask64{1} << n) - 1; }
inline constexpr __mmask64 kLineMask = FirstBytes(kLineBytes);
inline constexpr __mmask64 kCharsMask = FirstBytes(60);

// The 45 bytes at the start of `line` to their 60 six-bit values, one a
// byte in text order, in bytes 0-59 (bits 6 and 7 of each are left over
// from its neighbours: a permutation by value reads only the low six).
QUORLIN_AVX512 inline __m512i SixBitValues(__m512i line, __m512i spread) {
  // Each value's first bit in the 64 bits of two lanes: 10, 4, 22 and 16 in
  // the first lane, 32 more in the second.
  return MultiShift(_mm512_set1_epi64(0x3036242a1016040a), PermuteBytes(spread, line));
}

// Sixty values (below 64, in bytes 0-59) to the 45 bytes of a line, in
// bytes 0-44 of the result.
QUORLIN_AVX512 inline __m512i PackLine(__m512i values, __m512i pack) {
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
  const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  return PermuteBytes(pack, words);
}

// A style's line end, to blend into a register of characters at byte `at`.
struct LineEndBlend {
  __m512i bytes;
  __mmask64 mask;
};

template <LineEnd kEnd>
QUORLIN_AVX512 inline LineEndBlend LineEndAt(int at) {
  const __m512i bytes = kEnd == LineEnd::kLf ? _mm512_set1_epi8('\n') : _mm512_set1_epi8('\r');
  if constexpr (kEnd == LineEnd::kCrLf) {
    return {_mm512_mask_set1_epi8(bytes, __mmask64{1} << (at + 1), '\n'), __mmask64{3} << at};
  }
  return {bytes, __mmask64{1} << at};
}

QUORLIN_AVX512 inline __m512i Blend(__m512i chars, const LineEndBlend& end) {
  return _mm512_mask_blend_epi8(end.mask, chars, end.bytes);
}

}  // namespace quorlin::x86

#endif
