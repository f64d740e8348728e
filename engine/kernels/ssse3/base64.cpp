// SSSE3 and AVX2 base64 kernels, after the method Muła and Lemire describe
// for vector base64 coders. Encoding spreads twelve bytes (24 with AVX2) into
// sixteen six-bit values by a shuffle and two multiplications, as the UU
// kernels do, and turns each value into its character by adding an offset
// that a shuffle looks up by the value's range. Decoding looks up, by each
// character's high four bits, the offset that gives its value and a second
// one that sets the sign bit of characters outside the alphabet, then packs
// four values into three bytes by two multiply-and-add steps and a shuffle.
#include "kernels/base64.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include <cstring>

#include "base64_group.h"
#include "text_style.h"

#define QUORLIN_SSSE3 __attribute__((target("ssse3")))
#define QUORLIN_AVX2 __attribute__((target("avx2")))

namespace quorlin {

namespace {

// The tables of both kinds: sixteen bytes, twice, for both lanes of AVX2,
// whose kernels load them whole (one load, where GCC builds a table it is
// given as one lane again each time it cannot keep it in a register, and
// 32-bit x86 has eight); the SSSE3 kernels load the first sixteen.
struct alignas(32) LaneTable {
  int8_t bytes[32];
};

constexpr LaneTable InBothLanes(const int8_t (&lane)[16]) {
  LaneTable table{};
  for (int i = 0; i < 32; ++i) table.bytes[i] = lane[i % 16];
  return table;
}

// What each one holds is told where it is used: Characters, Outside and Values.
constexpr LaneTable kCharacterOffsets = InBothLanes({'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                     '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                                     '/' - 63, 0, 0});
constexpr LaneTable kOutsideOffsets =
    InBothLanes({-0x80, -'+', -'/', 0x7F - '9', -'A', 0x7F - 'Z', -'a', 0x7F - 'z', 0, 0, 0, 0, 0, 0, 0, 0});
constexpr LaneTable kValueOffsets =
    InBothLanes({0, 62 - '+', 63 - '/', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0});
constexpr LaneTable kPackTwelve = InBothLanes({2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1});

// ---- Sixteen characters at a time (SSSE3) ----

QUORLIN_SSSE3 inline __m128i LoadLane(const LaneTable& table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table.bytes));
}

QUORLIN_SSSE3 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

QUORLIN_SSSE3 inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The low 12 bytes of `v`, exactly.
QUORLIN_SSSE3 inline void Store12(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  std::memcpy(p + 8, &tail, 4);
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

// Sixteen values to twelve bytes, in the low 12 bytes of the result: each
// pair of values to 12 bits, each pair of those to 24, and the three bytes of
// each lane into memory order.
QUORLIN_SSSE3 inline __m128i PackTwelve(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(words, LoadLane(kPackTwelve));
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

// Characters 0-15, 16-31, 32-47 and 44-59 give bytes 0-11, 12-23, 24-35 and
// 33-44; each store but the last spills four bytes that the next one covers.
// Each set is stored as soon as it is decoded, before the line is known to
// be all of the alphabet (the walk allows a line it is told is not to have
// been written): nothing decoded waits in a register for the check.
QUORLIN_SSSE3 inline bool DecodeWholeLineSsse3(const uint8_t* chars, uint8_t* out) {
  int outside = 0;
  Store16(out, DecodeSixteen(Load16(chars), outside));
  Store16(out + 12, DecodeSixteen(Load16(chars + 16), outside));
  Store16(out + 24, DecodeSixteen(Load16(chars + 32), outside));
  Store12(out + 33, DecodeSixteen(Load16(chars + 44), outside));
  return outside == 0;
}

// Decodes groups four at a time while they are all of the alphabet; a store
// of 16 bytes is used while it stays within the groups' bytes.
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

// ---- Thirty-two characters at a time (AVX2) ----

QUORLIN_AVX2 inline __m256i Load2x16(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

QUORLIN_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

QUORLIN_AVX2 inline __m256i Load(const LaneTable& table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.bytes));
}

QUORLIN_AVX2 inline __m256i SixBitValues(__m256i in, __m256i spread) {
  in = _mm256_shuffle_epi8(in, spread);
  const __m256i high =
      _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
  const __m256i low =
      _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(high, low);
}

QUORLIN_AVX2 inline __m256i Characters(__m256i values) {
  const __m256i range =
      _mm256_sub_epi8(_mm256_subs_epu8(values, _mm256_set1_epi8(51)), _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(Load(kCharacterOffsets), range));
}

// The lookups of the SSSE3 functions above, in both lanes: the twelve bytes
// of each lane's sixteen characters in its low twelve, and the sign bit set
// in `outside` of those outside the alphabet.
QUORLIN_AVX2 inline __m256i DecodeLanes(__m256i chars, __m256i& outside) {
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), _mm256_set1_epi8(0x0f));
  const __m256i classes = _mm256_add_epi8(high, _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('+')));
  outside = _mm256_or_si256(outside, _mm256_add_epi8(chars, _mm256_shuffle_epi8(Load(kOutsideOffsets), classes)));
  const __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(Load(kValueOffsets), classes));
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  return _mm256_shuffle_epi8(words, Load(kPackTwelve));
}

// The same, with the twelve bytes of each lane together: 24 bytes in the
// low 24 of the result.
QUORLIN_AVX2 inline __m256i DecodeThirtyTwo(__m256i chars, __m256i& outside) {
  return _mm256_permutevar8x32_epi32(DecodeLanes(chars, outside), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// The low 24 bytes of `v`, exactly.
QUORLIN_AVX2 inline void Store24(uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

// Characters 0-15, 16-31, 28-43 and 44-59 give bytes 0-11, 12-23, 21-32 and
// 33-44, the four lanes of two sets, each stored from its lane as it stands
// (no step across lanes): each store but the last spills four bytes that the
// next one covers, and the last stores exactly its twelve. Stored before the
// check, as the SSSE3 line decoder does.
QUORLIN_AVX2 inline bool DecodeWholeLineAvx2(const uint8_t* chars, uint8_t* out) {
  __m256i outside = _mm256_setzero_si256();
  const __m256i first = DecodeLanes(Load32(chars), outside);
  Store16(out, _mm256_castsi256_si128(first));
  Store16(out + 12, _mm256_extracti128_si256(first, 1));
  const __m256i second = DecodeLanes(Load32(chars + 28), outside);
  Store16(out + 21, _mm256_castsi256_si128(second));
  Store12(out + 33, _mm256_extracti128_si256(second, 1));
  return _mm256_movemask_epi8(outside) == 0;
}

}  // namespace

// ---- The kernels ----

template <LineEnd kEnd>
QUORLIN_SSSE3 QUORLIN_ALWAYS_INLINE void EncodeBase64LinesSsse3As(const uint8_t* in, int32_t lines, uint8_t* out) {
  const __m128i spread = SpreadFrom(0);
  const __m128i spreadLast = SpreadFrom(4);
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += kBase64LineChars + kEndLength<kEnd>) {
    // Bytes 0-11, 12-23, 24-35 and 33-44 give characters 0-15, 16-31, 32-47
    // and 44-59; the last set is loaded from byte 29, so that no load reaches
    // past the line, and its store covers four characters of the third again.
    const __m128i c0 = Characters(SixBitValues(Load16(in), spread));
    const __m128i c1 = Characters(SixBitValues(Load16(in + 12), spread));
    const __m128i c2 = Characters(SixBitValues(Load16(in + 24), spread));
    const __m128i c3 = Characters(SixBitValues(Load16(in + 29), spreadLast));
    Store16(out, c0);
    Store16(out + 16, c1);
    Store16(out + 32, c2);
    Store16(out + 44, c3);
    PutLineEnd<kEnd>(out + kBase64LineChars);
  }
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void EncodeBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeBase64LinesSsse3As<LineEnd::kCr>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void EncodeStyledBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out,
                                                                    TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeBase64LinesSsse3As, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 int32_t DecodeBase64LinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines,
                                                                  uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineSsse3>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 int32_t DecodeBase64GroupsSsse3(const uint8_t* chars, int32_t groups, uint8_t* out) {
  const int32_t g = DecodeGroupsBy4(chars, groups, out, 0);
  return g + DecodeBase64GroupsOneByOne(chars + 4 * g, groups - g, out + 3 * g);
}

// One line's characters, from the six-bit values of its two halves.
template <LineEnd kEnd>
QUORLIN_AVX2 inline void StoreBase64Line(__m256i first, __m256i second, uint8_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Characters(first));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 28), Characters(second));
  PutLineEnd<kEnd>(out + kBase64LineChars);
}

template <LineEnd kEnd>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBase64LinesAvx2As(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kStride = kBase64LineChars + kEndLength<kEnd>;
  if (lines <= 0) return;
  // Bytes 0-23 give characters 0-31, bytes 21-44 characters 28-59; the
  // overlap is written twice with the same characters. Inside the run each
  // half is one load of 32 bytes, from 4 bytes before its first (byte -4 and
  // byte 17), so that each lane's twelve bytes start at its byte 4 and 0;
  // the first line's first half and the last line's second half, which would
  // read outside the run, are loaded sixteen bytes at a time instead, those
  // two lines taken out of the loop so that it tests neither.
  const __m256i spreadWhole = _mm256_set_m128i(SpreadFrom(0), SpreadFrom(4));
  const __m256i spreadFirst = _mm256_broadcastsi128_si256(SpreadFrom(0));
  const __m256i spreadSecond = _mm256_set_m128i(SpreadFrom(4), SpreadFrom(0));
  const __m256i firstOfRun = SixBitValues(Load2x16(in, in + 12), spreadFirst);
  if (lines == 1) {
    StoreBase64Line<kEnd>(firstOfRun, SixBitValues(Load2x16(in + 21, in + 29), spreadSecond), out);
    return;
  }
  StoreBase64Line<kEnd>(firstOfRun, SixBitValues(Load32(in + 17), spreadWhole), out);
  for (int32_t line = 1; line < lines - 1; ++line) {
    in += kLineBytes;
    out += kStride;
    StoreBase64Line<kEnd>(SixBitValues(Load32(in - 4), spreadWhole), SixBitValues(Load32(in + 17), spreadWhole),
                          out);
  }
  in += kLineBytes;
  out += kStride;
  StoreBase64Line<kEnd>(SixBitValues(Load32(in - 4), spreadWhole),
                        SixBitValues(Load2x16(in + 21, in + 29), spreadSecond), out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeBase64LinesAvx2As<LineEnd::kCr>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeStyledBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out,
                                                                  TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeBase64LinesAvx2As, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t DecodeBase64LinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines,
                                                                uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineAvx2>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t DecodeBase64GroupsAvx2(const uint8_t* chars, int32_t groups, uint8_t* out) {
  int32_t g = 0;
  for (; groups - g >= 8; g += 8) {
    __m256i outside = _mm256_setzero_si256();
    const __m256i bytes = DecodeThirtyTwo(Load32(chars + 4 * g), outside);
    if (_mm256_movemask_epi8(outside) != 0) break;
    // A 32-byte store while it stays within the groups' bytes.
    if (groups - g >= 11) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * g), bytes);
    } else {
      Store24(out + 3 * g, bytes);
    }
  }
  g = DecodeGroupsBy4(chars, groups, out, g);
  return g + DecodeBase64GroupsOneByOne(chars + 4 * g, groups - g, out + 3 * g);
}

}  // namespace quorlin

#endif
