// NEON kernels: twelve bytes become sixteen characters in one step. A table
// lookup puts each group's three bytes into a 32-bit lane, and two rounds of
// shift-and-insert split the 24 bits into 12-bit halves and those into the
// four six-bit values, one per byte. Decoding runs the same rounds backwards.
#include "kernel_neon.h"

#if defined(QUORLIN_NEON_KERNELS)

#include <arm_neon.h>

#include <cstring>

#include "uu_group.h"

namespace quorlin {

namespace {

// Lookup indices that put the group of bytes f, f+1, f+2 into a lane as
// f << 16 | (f+1) << 8 | (f+2), for the 12 bytes from 0 and from 4. An index
// out of range gives zero.
constexpr uint8_t kSpread[2][16] = {
    {2, 1, 0, 0xFF, 5, 4, 3, 0xFF, 8, 7, 6, 0xFF, 11, 10, 9, 0xFF},
    {6, 5, 4, 0xFF, 9, 8, 7, 0xFF, 12, 11, 10, 0xFF, 15, 14, 13, 0xFF},
};

// Lookup indices that take the three bytes of each lane's 24 bits, highest
// first, into the low 12 bytes.
constexpr uint8_t kPack[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0xFF, 0xFF, 0xFF, 0xFF};

inline uint8x16_t EncodeTwelve(uint8x16_t bytes, uint8x16_t spread) {
  const uint32x4_t groups = vreinterpretq_u32_u8(vqtbl1q_u8(bytes, spread));
  // The first 12 bits to the low half of each lane, the last 12 to the high.
  const uint16x8_t halves = vreinterpretq_u16_u32(vsliq_n_u32(vshrq_n_u32(groups, 12), groups, 16));
  // Each half's first six bits to its low byte, the last six to its high.
  const uint8x16_t values = vreinterpretq_u8_u16(vsliq_n_u16(vshrq_n_u16(halves, 6), halves, 8));
  return vaddq_u8(vandq_u8(values, vdupq_n_u8(63)), vdupq_n_u8(32));
}

// Twelve bytes from sixteen characters, in the low 12 bytes of the result.
// Only the low six bits of each character's value count; the insertions drop
// the rest, so no mask is needed.
inline uint8x16_t DecodeSixteen(uint8x16_t chars, uint8x16_t pack) {
  const uint16x8_t values = vreinterpretq_u16_u8(vsubq_u8(chars, vdupq_n_u8(32)));
  // Two values to 12 bits in each 16-bit lane, the first one high.
  const uint32x4_t halves = vreinterpretq_u32_u16(vsliq_n_u16(vshrq_n_u16(values, 8), values, 6));
  // Two halves to 24 bits in each 32-bit lane.
  const uint32x4_t groups = vsliq_n_u32(vshrq_n_u32(halves, 16), halves, 12);
  return vqtbl1q_u8(vreinterpretq_u8_u32(groups), pack);
}

inline uint8x16_t LineEnds(uint8x16_t chars) {
  return vorrq_u8(vceqq_u8(chars, vdupq_n_u8('\r')), vceqq_u8(chars, vdupq_n_u8('\n')));
}

inline bool AnySet(uint8x16_t mask) {
  const uint64x2_t halves = vreinterpretq_u64_u8(mask);
  return (vgetq_lane_u64(halves, 0) | vgetq_lane_u64(halves, 1)) != 0;
}

// Characters 0-15, 16-31, 32-47 and 44-59 give bytes 0-11, 12-23, 24-35 and
// 33-44. Each of the first three stores writes 16 bytes, 12 of them decoded,
// and the next store covers the other four; the last writes exactly its 12.
inline void StoreLine(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d, uint8_t* out) {
  const uint8x16_t pack = vld1q_u8(kPack);
  vst1q_u8(out, DecodeSixteen(a, pack));
  vst1q_u8(out + 12, DecodeSixteen(b, pack));
  vst1q_u8(out + 24, DecodeSixteen(c, pack));
  const uint8x16_t last = DecodeSixteen(d, pack);
  vst1_u8(out + 33, vget_low_u8(last));
  const uint32_t tail = vgetq_lane_u32(vreinterpretq_u32_u8(last), 2);
  std::memcpy(out + 41, &tail, 4);
}

inline bool DecodeWholeLineNeon(const uint8_t* chars, uint8_t* out) {
  const uint8x16_t a = vld1q_u8(chars);
  const uint8x16_t b = vld1q_u8(chars + 16);
  const uint8x16_t c = vld1q_u8(chars + 32);
  const uint8x16_t d = vld1q_u8(chars + 44);
  if (AnySet(vorrq_u8(vorrq_u8(LineEnds(a), LineEnds(b)), vorrq_u8(LineEnds(c), LineEnds(d))))) return false;
  StoreLine(a, b, c, d, out);
  return true;
}

}  // namespace

void EncodeFullLinesNeon(const uint8_t* in, int32_t lines, uint8_t* out) {
  const uint8x16_t spread = vld1q_u8(kSpread[0]);
  const uint8x16_t spreadLast = vld1q_u8(kSpread[1]);
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += kFullLineLength) {
    out[0] = 'M';
    // Bytes 0-11, 12-23, 24-35 and 33-44 give characters 0-15, 16-31, 32-47
    // and 44-59; the last load starts at byte 29 so that it ends with the
    // line, and its store overlaps the third with the same characters.
    vst1q_u8(out + 1, EncodeTwelve(vld1q_u8(in), spread));
    vst1q_u8(out + 17, EncodeTwelve(vld1q_u8(in + 12), spread));
    vst1q_u8(out + 33, EncodeTwelve(vld1q_u8(in + 24), spread));
    vst1q_u8(out + 45, EncodeTwelve(vld1q_u8(in + 29), spreadLast));
    out[61] = '\r';
  }
}

int32_t DecodeFullLinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  return DecodeFullLinesWith<DecodeWholeLineNeon>(in, length, maxLines, out, consumed);
}

void DecodeLineNeon(const uint8_t* chars, uint8_t* out) {
  StoreLine(vld1q_u8(chars), vld1q_u8(chars + 16), vld1q_u8(chars + 32), vld1q_u8(chars + 44), out);
}

int32_t FindLineEndNeon(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  for (; pos + 16 <= length; pos += 16) {
    // Narrowing by four bits packs the byte mask into 64 bits, four per byte.
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(LineEnds(vld1q_u8(in + pos))), 4);
    const uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    if (bits != 0) return pos + __builtin_ctzll(bits) / 4;
  }
  while (pos < length && !IsLineEnd(in[pos])) ++pos;
  return pos;
}

}  // namespace quorlin

#endif
