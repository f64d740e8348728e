// The steps both forms share, sixteen characters at a time (SSSE3): twelve
// bytes split into sixteen six-bit values by a shuffle and two
// multiplications, and sixteen values packed into twelve bytes by two
// multiply-and-add steps and a shuffle, the method known from fast base64
// coders. Each form adds its own translation between values and characters.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin::x86 {

QUORLIN_SSE2 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

QUORLIN_SSE2 inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The low 12 bytes of `v`, exactly.
QUORLIN_SSE2 inline void Store12(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  std::memcpy(p + 8, &tail, 4);
}

QUORLIN_SSSE3 inline __m128i LoadLane(const LaneTable& table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table.bytes));
}

// The shuffle that puts the three bytes of each group, from byte `first` of
// the vector on, into a 32-bit lane as the multiplications below want them.
QUORLIN_SSSE3 inline __m128i SpreadFrom(int first) {
  const char f = static_cast<char>(first);
  return _mm_setr_epi8(f + 1, f, f + 2, f + 1, f + 4, f + 3, f + 5, f + 4, f + 7, f + 6, f + 8, f + 7, f + 10, f + 9,
                       f + 11, f + 10);
}

// Twelve bytes to their sixteen six-bit values, one a byte, in text order.
QUORLIN_SSSE3 inline __m128i SixBitValues(__m128i in, __m128i spread) {
  in = _mm_shuffle_epi8(in, spread);
  const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
  const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
  return _mm_or_si128(high, low);
}

// Sixteen values to twelve bytes, in the low 12 bytes of the result: each
// pair of values to 12 bits, each pair of those to 24, and the three bytes of
// each lane into memory order.
QUORLIN_SSSE3 inline __m128i PackTwelve(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(words, LoadLane(kPackTwelve));
}

}  // namespace quorlin::x86

#endif
