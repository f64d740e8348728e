// SSSE3 kernels: twelve bytes become sixteen characters in one step, using
// the shuffle-and-multiply method known from fast base64 coders; UU text packs
// its six-bit values in the same order and only adds 32 instead of a lookup.
#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include <cstring>

#include "text_style.h"
#include "uu_group.h"

#define QUORLIN_SSSE3 __attribute__((target("ssse3")))
// SSE2 is not a given on 32-bit x86.
#define QUORLIN_SSE2 __attribute__((target("sse2")))

namespace quorlin {

namespace {

// The six-bit values of the 12 bytes at `first` (0 or 4) of `in`, as characters.
QUORLIN_SSSE3 inline __m128i EncodeTwelve(__m128i in, __m128i spread) {
  in = _mm_shuffle_epi8(in, spread);
  const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  return _mm_add_epi8(_mm_or_si128(high, low), _mm_set1_epi8(32));
}

QUORLIN_SSSE3 inline __m128i SpreadFrom(int first) {
  const char f = static_cast<char>(first);
  return _mm_setr_epi8(f + 1, f, f + 2, f + 1, f + 4, f + 3, f + 5, f + 4, f + 7, f + 6, f + 8, f + 7, f + 10, f + 9,
                       f + 11, f + 10);
}

// Twelve bytes from sixteen characters, in the low 12 bytes of the result.
QUORLIN_SSSE3 inline __m128i DecodeSixteen(__m128i chars) {
  const __m128i values = _mm_and_si128(_mm_sub_epi8(chars, _mm_set1_epi8(32)), _mm_set1_epi8(63));
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(words, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

QUORLIN_SSE2 inline __m128i LineEnds(__m128i chars) {
  return _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chars, _mm_set1_epi8('\n')));
}

// Characters 0-15, 16-31, 32-47 and 44-59 give bytes 0-11, 12-23, 24-35 and
// 33-44. Each store writes 16 bytes, 12 of them decoded; the next store covers
// the other four, and the last writes exactly its 12.
QUORLIN_SSSE3 inline void StoreLine(__m128i a, __m128i b, __m128i c, __m128i d, uint8_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), DecodeSixteen(a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), DecodeSixteen(b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), DecodeSixteen(c));
  const __m128i last = DecodeSixteen(d);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 33), last);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
  std::memcpy(out + 41, &tail, 4);
}

QUORLIN_SSE2 inline __m128i Load16(const uint8_t* chars) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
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
  const __m128i spread = SpreadFrom(0);
  const __m128i spreadLast = SpreadFrom(4);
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
