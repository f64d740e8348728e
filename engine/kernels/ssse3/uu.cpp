// SSSE3 UU kernels: the shared split and pack of six-bit values
// (six_bits.h), and the UU translation on top: a character is 32 plus its
// value, and a value its character less 32, taken to six bits.
#include "kernels/ssse3/ssse3.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "kernels/ssse3/six_bits.h"
#include "text_style.h"
#include "uu_group.h"

namespace quorlin {

namespace {

using x86::Load16;

// Twelve bytes as sixteen characters.
QUORLIN_SSSE3 inline __m128i EncodeTwelve(__m128i in, __m128i spread) {
  return _mm_add_epi8(x86::SixBitValues(in, spread), _mm_set1_epi8(32));
}

// Twelve bytes from sixteen characters, in the low 12 bytes of the result.
QUORLIN_SSSE3 inline __m128i DecodeSixteen(__m128i chars) {
  return x86::PackTwelve(_mm_and_si128(_mm_sub_epi8(chars, _mm_set1_epi8(32)), _mm_set1_epi8(63)));
}

QUORLIN_SSE2 inline __m128i LineEnds(__m128i chars) {
  return _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chars, _mm_set1_epi8('\n')));
}

// Characters 0-15, 16-31, 32-47 and 44-59 give bytes 0-11, 12-23, 24-35 and
// 33-44. Each store writes 16 bytes, 12 of them decoded; the next store covers
// the other four, and the last writes exactly its 12.
QUORLIN_SSSE3 inline void StoreLine(__m128i a, __m128i b, __m128i c, __m128i d, uint8_t* out) {
  x86::Store16(out, DecodeSixteen(a));
  x86::Store16(out + 12, DecodeSixteen(b));
  x86::Store16(out + 24, DecodeSixteen(c));
  x86::Store12(out + 33, DecodeSixteen(d));
}

QUORLIN_SSSE3 inline bool DecodeWholeLineSsse3(const uint8_t* chars, uint8_t* out) {
  const __m128i a = Load16(chars);
  const __m128i b = Load16(chars + 16);
  const __m128i c = Load16(chars + 32);
  const __m128i d = Load16(chars + 44);
  const __m128i ends = _mm_or_si128(_mm_or_si128(LineEnds(a), LineEnds(b)), _mm_or_si128(LineEnds(c), LineEnds(d)));
  if (_mm_movemask_epi8(ends) != 0) return false;
  StoreLine(a, b, c, d, out);
  return true;
}

// The characters as the style writes them: 32 + each value, and with
// kBackquote "`" (32 + 64) for the value 0.
template <bool kBackquote>
QUORLIN_SSSE3 inline __m128i ZeroAs(__m128i chars) {
  if constexpr (kBackquote) {
    return _mm_add_epi8(chars, _mm_and_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8(32)), _mm_set1_epi8(64)));
  }
  return chars;
}

template <LineEnd kEnd, bool kBackquote>
QUORLIN_SSSE3 QUORLIN_ALWAYS_INLINE void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  const __m128i spread = x86::SpreadFrom(0);
  const __m128i spreadLast = x86::SpreadFrom(4);
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += 61 + kEndLength<kEnd>) {
    out[0] = 'M';
    // Bytes 0-11, 12-23, 24-35 and 33-44 give characters 0-15, 16-31, 32-47
    // and 44-59; the last overlaps the third with the same characters, so no
    // load or store reaches past the line.
    const __m128i c0 = EncodeTwelve(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
    const __m128i c1 = EncodeTwelve(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), spread);
    const __m128i c2 = EncodeTwelve(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24)), spread);
    const __m128i c3 = EncodeTwelve(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 29)), spreadLast);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), ZeroAs<kBackquote>(c0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 17), ZeroAs<kBackquote>(c1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 33), ZeroAs<kBackquote>(c2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 45), ZeroAs<kBackquote>(c3));
    PutLineEnd<kEnd>(out + 61);
  }
}

}  // namespace

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void EncodeFullLinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr, false>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void EncodeStyledLinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out,
                                                              TextStyle style) {
  QUORLIN_FOR_UU_STYLE(style, EncodeLinesAs, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 int32_t DecodeFullLinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines,
                                                                uint8_t* out, int32_t* consumed) {
  return DecodeFullLinesWith<DecodeWholeLineSsse3>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void DecodeLineSsse3(const uint8_t* chars, uint8_t* out) {
  StoreLine(Load16(chars), Load16(chars + 16), Load16(chars + 32), Load16(chars + 44), out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSE2 int32_t FindLineEndSse2(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  for (; pos <= length - 16; pos += 16) {
    const int mask = _mm_movemask_epi8(LineEnds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos))));
    if (mask != 0) return pos + __builtin_ctz(static_cast<unsigned>(mask));
  }
  while (pos < length && !IsLineEnd(in[pos])) ++pos;
  return pos;
}

}  // namespace quorlin

#endif
