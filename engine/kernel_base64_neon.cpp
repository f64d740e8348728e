// NEON base64 kernels. The bits move between bytes and six-bit values as in
// the UU kernels (kernel_neon_groups.h); what differs is the alphabet. A
// value's character, and a character's value, is the other plus an offset
// that depends on its range (capitals, small letters, digits, "+", "/"), and
// the ranges are told apart by comparisons rather than by table lookups, which
// an emulator runs at many times the cost of simple steps.
#include "kernel_base64.h"

#if defined(QUORLIN_NEON_KERNELS)

#include <arm_neon.h>

#include <cstring>

#include "base64_group.h"
#include "kernel_neon_groups.h"

namespace quorlin {

namespace {

// The characters of sixteen values: each value plus the offset of its range,
// chosen from the highest range boundary down by one comparison and one
// bitwise select for each.
QUORLIN_ALWAYS_INLINE uint8x16_t Characters(uint8x16_t values) {
  uint8x16_t offset = vbslq_u8(vcgeq_u8(values, vdupq_n_u8(63)), vdupq_n_u8(static_cast<uint8_t>('/' - 63)),
                               vdupq_n_u8(static_cast<uint8_t>('+' - 62)));
  offset = vbslq_u8(vcgeq_u8(values, vdupq_n_u8(62)), offset, vdupq_n_u8(static_cast<uint8_t>('0' - 52)));
  offset = vbslq_u8(vcgeq_u8(values, vdupq_n_u8(52)), offset, vdupq_n_u8('a' - 26));
  offset = vbslq_u8(vcgeq_u8(values, vdupq_n_u8(26)), offset, vdupq_n_u8('A'));
  return vaddq_u8(values, offset);
}

// The sixteen six-bit values of a set of four groups, one a byte.
QUORLIN_ALWAYS_INLINE uint8x16_t SixBitValues(uint64x2_t set) {
  const uint16x8_t halves = GroupHalves(set);
  const uint16x8_t spread = vsliq_n_u16(vshrq_n_u16(halves, 6), halves, 8);
  return vandq_u8(vreinterpretq_u8_u16(spread), vdupq_n_u8(63));
}

// The values of sixteen characters; those not of the alphabet are marked in
// `outside`, and their values are of no use. Letters of either case are told
// by one range once the case bit (0x20) is set, and take 26 more when it was
// set already; digits take 4 more; "+" (0x2B) and "/" (0x2F) are the two
// characters that give "/" with bit 2 set, and their values, 62 and 63, are 52
// plus the character shifted down by two.
QUORLIN_ALWAYS_INLINE uint8x16_t Values(uint8x16_t chars, uint8x16_t& outside) {
  const uint8x16_t fromSmallA = vsubq_u8(vorrq_u8(chars, vdupq_n_u8(0x20)), vdupq_n_u8('a'));
  const uint8x16_t letter = vcltq_u8(fromSmallA, vdupq_n_u8(26));
  const uint8x16_t letterValue = vaddq_u8(fromSmallA, vandq_u8(vtstq_u8(chars, vdupq_n_u8(0x20)), vdupq_n_u8(26)));
  const uint8x16_t digit = vcltq_u8(vsubq_u8(chars, vdupq_n_u8('0')), vdupq_n_u8(10));
  const uint8x16_t plusOrSlash = vceqq_u8(vorrq_u8(chars, vdupq_n_u8(4)), vdupq_n_u8('/'));
  const uint8x16_t otherValue =
      vbslq_u8(digit, vaddq_u8(chars, vdupq_n_u8(52 - '0')), vsraq_n_u8(vdupq_n_u8(52), chars, 2));
  outside = vornq_u8(outside, vorrq_u8(letter, vorrq_u8(digit, plusOrSlash)));
  return vbslq_u8(letter, letterValue, otherValue);
}

// Sixteen values to the 24 bits of each group in bits 8-31 of its lane, as
// kernel_neon.cpp's CharHalves and HalvesToGroups do for UU characters.
QUORLIN_ALWAYS_INLINE uint64x2_t Groups(uint8x16_t values) {
  const uint16x8_t pairs = vreinterpretq_u16_u8(values);
  return HalvesToGroups(vreinterpretq_u32_u16(vsliq_n_u16(vshrq_n_u16(pairs, 8), pairs, 6)));
}

inline bool AnySet(uint8x16_t mask) {
  const uint64x2_t halves = vreinterpretq_u64_u8(mask);
  return (vgetq_lane_u64(halves, 0) | vgetq_lane_u64(halves, 1)) != 0;
}

// Encodes kLines lines, four sets each, each step for every set before the
// next, as the UU encoder does and for the same reason.
template <int32_t kLines>
QUORLIN_ALWAYS_INLINE void EncodeLines(const uint8_t* in, uint8_t* out) {
  constexpr int32_t kSets = 4 * kLines;
  uint64x2_t sets[kSets];
#pragma GCC unroll 16
  for (int32_t line = 0; line < kLines; ++line) {
    sets[4 * line] = LoadHalves(in + line * kLineBytes);
    sets[4 * line + 1] = LoadHalves(in + line * kLineBytes + 12);
    sets[4 * line + 2] = LoadHalves(in + line * kLineBytes + 24);
    sets[4 * line + 3] = LoadLastHalves(in + line * kLineBytes + 33);
  }
  uint8x16_t values[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) values[set] = SixBitValues(sets[set]);
  uint8x16_t chars[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) chars[set] = Characters(values[set]);
#pragma GCC unroll 16
  for (int32_t line = 0; line < kLines; ++line) {
    uint8_t* text = out + line * kBase64LineLength;
    vst1q_u8(text, chars[4 * line]);
    vst1q_u8(text + 16, chars[4 * line + 1]);
    vst1q_u8(text + 32, chars[4 * line + 2]);
    vst1q_u8(text + 44, chars[4 * line + 3]);
    text[kBase64LineChars] = '\r';
  }
}

// Characters 0-15, 16-31, 32-47 and 44-59 of a line give bytes 0-11, 12-23,
// 24-35 and 33-44.
inline bool DecodeWholeLineNeon(const uint8_t* chars, uint8_t* out) {
  uint8x16_t outside = vdupq_n_u8(0);
  const uint8x16_t a = Values(vld1q_u8(chars), outside);
  const uint8x16_t b = Values(vld1q_u8(chars + 16), outside);
  const uint8x16_t c = Values(vld1q_u8(chars + 32), outside);
  const uint8x16_t d = Values(vld1q_u8(chars + 44), outside);
  if (AnySet(outside)) return false;
  StoreLine(Groups(a), Groups(b), Groups(c), Groups(d), out);
  return true;
}

}  // namespace

void EncodeBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kLinesPerTurn = 4;
  for (; lines >= kLinesPerTurn; lines -= kLinesPerTurn) {
    EncodeLines<kLinesPerTurn>(in, out);
    in += kLinesPerTurn * kLineBytes;
    out += kLinesPerTurn * kBase64LineLength;
  }
  if (lines >= 2) {
    EncodeLines<2>(in, out);
    in += 2 * kLineBytes;
    out += 2 * kBase64LineLength;
    lines -= 2;
  }
  if (lines > 0) EncodeLines<1>(in, out);
}

int32_t DecodeBase64LinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineNeon>(in, length, maxLines, out, consumed);
}

// Four groups a step. Their twelve bytes leave as two stores of eight, each
// six bytes of two groups, while the second stays within the groups' bytes;
// the last step before the end stores its last six exactly.
int32_t DecodeBase64GroupsNeon(const uint8_t* chars, int32_t groups, uint8_t* out) {
  int32_t g = 0;
  for (; groups - g >= 4; g += 4) {
    uint8x16_t outside = vdupq_n_u8(0);
    const uint8x16_t values = Values(vld1q_u8(chars + 4 * g), outside);
    if (AnySet(outside)) break;
    const uint64x2_t pairs = Groups(values);
    uint8_t* at = out + 3 * g;
    Store8(at, SixBytes(vgetq_lane_u64(pairs, 0)));
    const uint64_t second = SixBytes(vgetq_lane_u64(pairs, 1));
    if (groups - g >= 5) {
      Store8(at + 6, second);
    } else {
      const uint32_t first4 = static_cast<uint32_t>(second);
      const uint16_t last2 = static_cast<uint16_t>(second >> 32);
      std::memcpy(at + 6, &first4, 4);
      std::memcpy(at + 10, &last2, 2);
    }
  }
  return g + DecodeBase64GroupsOneByOne(chars + 4 * g, groups - g, out + 3 * g);
}

}  // namespace quorlin

#endif
