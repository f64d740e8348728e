// AVX2 UU kernels: the shared split and pack on two lanes at once
// (six_bits.h), so a line of 45 bytes is two steps each way, and the UU
// translation on top.
#include "kernels/avx2/avx2.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "kernels/avx2/six_bits.h"
#include "text_style.h"
#include "uu_group.h"

namespace quorlin {

namespace {

using x86::Load2x16;
using x86::Load32;
using x86::Spread;

QUORLIN_AVX2 inline __m256i EncodeTwentyFour(__m256i in, __m256i spread) {
  return _mm256_add_epi8(x86::SixBitValues(in, spread), _mm256_set1_epi8(32));
}

// 24 bytes from 32 characters, in the low 24 bytes of the result.
QUORLIN_AVX2 inline __m256i DecodeThirtyTwo(__m256i chars) {
  const __m256i values = _mm256_and_si256(_mm256_sub_epi8(chars, _mm256_set1_epi8(32)), _mm256_set1_epi8(63));
  return x86::JoinLanes(x86::PackLanes(values));
}

QUORLIN_AVX2 inline __m256i LineEnds(__m256i chars) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\r')),
                         _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\n')));
}

// Characters 0-31 (`first`) give bytes 0-23 and 28-59 (`second`) bytes 21-44.
// The first store spills eight bytes that the second overwrites; the second
// stores exactly 24.
QUORLIN_AVX2 inline void StoreLine(__m256i first, __m256i second, uint8_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), DecodeThirtyTwo(first));
  const __m256i bytes = DecodeThirtyTwo(second);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 21), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 37), _mm256_extracti128_si256(bytes, 1));
}

QUORLIN_AVX2 inline bool DecodeWholeLineAvx2(const uint8_t* chars, uint8_t* out) {
  const __m256i first = Load32(chars);
  const __m256i second = Load32(chars + 28);
  if (_mm256_movemask_epi8(_mm256_or_si256(LineEnds(first), LineEnds(second))) != 0) return false;
  StoreLine(first, second, out);
  return true;
}

// The characters as the style writes them: with kBackquote "`" (32 + 64)
// for the value 0.
template <bool kBackquote>
QUORLIN_AVX2 inline __m256i ZeroAs(__m256i chars) {
  if constexpr (kBackquote) {
    return _mm256_add_epi8(chars,
                           _mm256_and_si256(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8(32)), _mm256_set1_epi8(64)));
  }
  return chars;
}

template <LineEnd kEnd, bool kBackquote>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  const __m256i spreadFirst = Spread(0, 0);
  const __m256i spreadSecond = Spread(0, 4);
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += 61 + kEndLength<kEnd>) {
    out[0] = 'M';
    // Bytes 0-23 give characters 0-31, bytes 21-44 characters 28-59; the
    // overlap is written twice with the same characters.
    const __m256i first = EncodeTwentyFour(Load2x16(in, in + 12), spreadFirst);
    const __m256i second = EncodeTwentyFour(Load2x16(in + 21, in + 29), spreadSecond);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 1), ZeroAs<kBackquote>(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 29), ZeroAs<kBackquote>(second));
    PutLineEnd<kEnd>(out + 61);
  }
}

}  // namespace

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeFullLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr, false>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeStyledLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out,
                                                            TextStyle style) {
  QUORLIN_FOR_UU_STYLE(style, EncodeLinesAs, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t DecodeFullLinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines,
                                                              uint8_t* out, int32_t* consumed) {
  return DecodeFullLinesWith<DecodeWholeLineAvx2>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void DecodeLineAvx2(const uint8_t* chars, uint8_t* out) {
  StoreLine(Load32(chars), Load32(chars + 28), out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t FindLineEndAvx2(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  for (; pos <= length - 32; pos += 32) {
    const int mask = _mm256_movemask_epi8(LineEnds(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos))));
    if (mask != 0) return pos + __builtin_ctz(static_cast<unsigned>(mask));
  }
  while (pos < length && !IsLineEnd(in[pos])) ++pos;
  return pos;
}

}  // namespace quorlin

#endif
