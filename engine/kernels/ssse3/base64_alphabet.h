// The base64 translation between six-bit values and characters, after the
// method Muła and Lemire describe for vector base64 coders, for SSSE3 and
// AVX2: a value becomes its character by adding an offset that a shuffle
// looks up by the value's range; a character is looked up by its high four
// bits for the offset that gives its value and a second one that sets the
// sign bit of characters outside the alphabet. The split and pack of the
// values are the steps both forms share (six_bits.h).
#pragma once

#include <immintrin.h>

#include "kernels/avx2/six_bits.h"
#include "kernels/ssse3/six_bits.h"
#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin::x86 {

// What each one holds is told where it is used: Characters, Outside and Values.
inline constexpr LaneTable kCharacterOffsets = InBothLanes({'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                     '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                                     '/' - 63, 0, 0});
inline constexpr LaneTable kOutsideOffsets =
    InBothLanes({-0x80, -'+', -'/', 0x7F - '9', -'A', 0x7F - 'Z', -'a', 0x7F - 'z', 0, 0, 0, 0, 0, 0, 0, 0});
inline constexpr LaneTable kValueOffsets =
    InBothLanes({0, 62 - '+', 63 - '/', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0});

// Each value's character: the value plus the offset of its range. The ranges
// are told apart by one saturating subtraction (52 to 63 become 1 to 12, all
// below 52 become 0) and one comparison, whose -1 for 26 and above moves
// every value of 26 or more one index up: 0 is "A" to "Z", 1 "a" to "z", 2 to
// 11 the digits, 12 "+" and 13 "/".
QUORLIN_SSSE3 inline __m128i Characters(__m128i values) {
  const __m128i range =
      _mm_sub_epi8(_mm_subs_epu8(values, _mm_set1_epi8(51)), _mm_cmpgt_epi8(values, _mm_set1_epi8(25)));
  return _mm_add_epi8(values, _mm_shuffle_epi8(LoadLane(kCharacterOffsets), range));
}

// Each character's class, the index of both offset tables: its high four
// bits, but "+" (0x2B) moves to 1, the class of controls, so that the
// alphabet's characters of each class are one run: "/" alone in 0x2_, "+"
// last in 0x1_, digits first in 0x3_, and letters after 0x40 and 0x60 or up
// to 0x5A and 0x7A.
QUORLIN_SSSE3 inline __m128i Classes(__m128i chars) {
  const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), _mm_set1_epi8(0x0f));
  return _mm_add_epi8(high, _mm_cmpeq_epi8(chars, _mm_set1_epi8('+')));
}

// The sign bit set exactly on the characters outside the alphabet: each
// class's offset takes its run of the alphabet to 0x00-0x7F and the rest of
// the class to 0x80-0xFF. Bytes from 0x80 on keep their own sign.
QUORLIN_SSSE3 inline __m128i Outside(__m128i chars, __m128i classes) {
  return _mm_add_epi8(chars, _mm_shuffle_epi8(LoadLane(kOutsideOffsets), classes));
}

// The value of each character of the alphabet: the character plus its
// class's offset.
QUORLIN_SSSE3 inline __m128i Values(__m128i chars, __m128i classes) {
  return _mm_add_epi8(chars, _mm_shuffle_epi8(LoadLane(kValueOffsets), classes));
}

QUORLIN_AVX2 inline __m256i Characters(__m256i values) {
  const __m256i range =
      _mm256_sub_epi8(_mm256_subs_epu8(values, _mm256_set1_epi8(51)), _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(Load(kCharacterOffsets), range));
}

// Decodes sixteen characters; sets in `outside` the bits of those not of the
// alphabet. The marks are taken out of the vector registers at once, which
// 32-bit x86 has eight of, where a register of marks kept them waiting on
// the stack for the line's end.
QUORLIN_SSSE3 inline __m128i DecodeSixteen(__m128i chars, int& outside) {
  const __m128i classes = Classes(chars);
  outside |= _mm_movemask_epi8(Outside(chars, classes));
  return PackTwelve(Values(chars, classes));
}

// The groups from `g` on, four at a time, while they are all of the
// alphabet; returns the first group not decoded.
// (A store of 16 bytes while it stays within the groups' bytes.)
QUORLIN_SSSE3 inline int32_t DecodeGroupsBy4(const uint8_t* chars, int32_t groups, uint8_t* out, int32_t g) {
  for (; groups - g >= 4; g += 4) {
    int outside = 0;
    const __m128i bytes = DecodeSixteen(Load16(chars + 4 * g), outside);
    if (outside != 0) break;
    if (groups - g >= 6) {
      Store16(out + 3 * g, bytes);
    } else {
      Store12(out + 3 * g, bytes);
    }
  }
  return g;
}

}  // namespace quorlin::x86

#endif
