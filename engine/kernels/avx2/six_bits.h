// The steps both forms share, 32 characters at a time (AVX2): the SSSE3
// split and pack (ssse3/six_bits.h) on both 128-bit lanes at once.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernels/ssse3/six_bits.h"
#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin::x86 {

QUORLIN_AVX2 inline __m256i Load2x16(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

QUORLIN_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

QUORLIN_AVX2 inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

QUORLIN_AVX2 inline __m256i Load(const LaneTable& table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.bytes));
}

// Each lane spreads the twelve bytes that start at its `first` byte.
QUORLIN_AVX2 inline __m256i Spread(int lowFirst, int highFirst) {
  return _mm256_set_m128i(SpreadFrom(highFirst), SpreadFrom(lowFirst));
}

// Each lane's twelve bytes to their sixteen six-bit values.
QUORLIN_AVX2 inline __m256i SixBitValues(__m256i in, __m256i spread) {
  in = _mm256_shuffle_epi8(in, spread);
  const __m256i high =
      _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
  const __m256i low =
      _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(high, low);
}

// Each lane's sixteen values to twelve bytes, in its low twelve.
QUORLIN_AVX2 inline __m256i PackLanes(__m256i values) {
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  return _mm256_shuffle_epi8(words, Load(kPackTwelve));
}

// The twelve bytes of both lanes together, in the low 24 of the result.
QUORLIN_AVX2 inline __m256i JoinLanes(__m256i packed) {
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// The low 24 bytes of `v`, exactly.
QUORLIN_AVX2 inline void Store24(uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

}  // namespace quorlin::x86

#endif
