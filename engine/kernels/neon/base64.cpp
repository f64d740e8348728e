// NEON base64 kernels. The bits move between bytes and six-bit values as in
// the UU kernels (kernels/neon/groups.h); what differs is the alphabet, which
// AArch64's lookups over four registers map in one instruction each way: TBL
// takes sixteen values to their characters through the 64 characters of the
// alphabet, and two TBX take sixteen characters to their values through the
// first 128 entries of kBase64Values. Each is a single instruction where
// telling the alphabet's five ranges apart by comparisons takes nine to
// encode and seventeen to decode; an emulator runs a lookup at a greater cost
// than a simple step, but the count of instructions is what stands for a
// processor's work.
#include "kernels/neon/neon.h"

#if defined(QUORLIN_NEON_KERNELS)

#include <arm_neon.h>

#include <cstring>

#include "base64_group.h"
#include "kernels/neon/groups.h"
#include "text_style.h"

namespace quorlin {

namespace {

// The alphabet, for Characters.
QUORLIN_ALWAYS_INLINE uint8x16x4_t AlphabetTable() {
  return vld1q_u8_x4(reinterpret_cast<const uint8_t*>(kBase64Alphabet));
}

// The characters of sixteen values below 64.
QUORLIN_ALWAYS_INLINE uint8x16_t Characters(const uint8x16x4_t& alphabet, uint8x16_t values) {
  return vqtbl4q_u8(alphabet, values);
}

// The sixteen six-bit values of a set of four groups, one a byte.
QUORLIN_ALWAYS_INLINE uint8x16_t SixBitValues(uint64x2_t set) {
  const uint16x8_t halves = GroupHalves(set);
  const uint16x8_t spread = vsliq_n_u16(vshrq_n_u16(halves, 6), halves, 8);
  return vandq_u8(vreinterpretq_u8_u16(spread), vdupq_n_u8(63));
}

// The values of the characters 0-63 and 64-127, for Values.
struct ValueTables {
  uint8x16x4_t low;
  uint8x16x4_t high;
};

QUORLIN_ALWAYS_INLINE ValueTables LoadValueTables() {
  return {vld1q_u8_x4(kBase64Values.of), vld1q_u8_x4(kBase64Values.of + 64)};
}

// The values of sixteen characters, with bit 7 set for those not of the
// alphabet and the values of the others exact. A TBX leaves a lane whose
// index is 64 or more as it was: the first, over characters 0-63, leaves the
// characters from 64 as they are, and the second, indexed by the character
// less 64, gives the values of 64-127 and leaves those of 0-63 (whose indices
// wrapped to 192 and more) and the characters from 128 (bit 7 set, as
// kNotBase64 has it).
QUORLIN_ALWAYS_INLINE uint8x16_t Values(const ValueTables& tables, uint8x16_t chars) {
  const uint8x16_t less64 = vsubq_u8(chars, vdupq_n_u8(64));
  return vqtbx4q_u8(vqtbx4q_u8(chars, tables.low, chars), tables.high, less64);
}

// Whether bit 7 is set in any lane.
QUORLIN_ALWAYS_INLINE bool AnyOutside(uint8x16_t values) { return vmaxvq_u8(values) >= 0x80; }

// Sixteen values to the 24 bits of each group in bits 8-31 of its lane, as
// kernels/neon/uu.cpp's CharHalves and HalvesToGroups do for UU characters.
QUORLIN_ALWAYS_INLINE uint64x2_t Groups(uint8x16_t values) {
  const uint16x8_t pairs = vreinterpretq_u16_u8(values);
  return HalvesToGroups(vreinterpretq_u32_u16(vsliq_n_u16(vshrq_n_u16(pairs, 8), pairs, 6)));
}

// Encodes kLines lines, four sets each, each step for every set before the
// next, as the UU encoder does and for the same reason.
template <int32_t kLines, LineEnd kEnd>
QUORLIN_ALWAYS_INLINE void EncodeLines(const uint8x16x4_t& alphabet, const uint8_t* in, uint8_t* out) {
  constexpr int32_t kSets = 4 * kLines;
  uint64x2_t sets[kSets];
  LoadLineSets<kLines>(in, sets);
  uint8x16_t values[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) values[set] = SixBitValues(sets[set]);
  uint8x16_t chars[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) chars[set] = Characters(alphabet, values[set]);
#pragma GCC unroll 16
  for (int32_t line = 0; line < kLines; ++line) {
    uint8_t* text = out + line * (kBase64LineChars + kEndLength<kEnd>);
    vst1q_u8(text, chars[4 * line]);
    vst1q_u8(text + 16, chars[4 * line + 1]);
    vst1q_u8(text + 32, chars[4 * line + 2]);
    vst1q_u8(text + 44, chars[4 * line + 3]);
    PutLineEnd<kEnd>(text + kBase64LineChars);
  }
}

template <LineEnd kEnd>
QUORLIN_ALWAYS_INLINE void EncodeBase64LinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  const uint8x16x4_t alphabet = AlphabetTable();
  constexpr int32_t kLinesPerTurn = 4;
  constexpr int32_t kStride = kBase64LineChars + kEndLength<kEnd>;
  for (; lines >= kLinesPerTurn; lines -= kLinesPerTurn) {
    EncodeLines<kLinesPerTurn, kEnd>(alphabet, in, out);
    in += kLinesPerTurn * kLineBytes;
    out += kLinesPerTurn * kStride;
  }
  if (lines >= 2) {
    EncodeLines<2, kEnd>(alphabet, in, out);
    in += 2 * kLineBytes;
    out += 2 * kStride;
    lines -= 2;
  }
  if (lines > 0) EncodeLines<1, kEnd>(alphabet, in, out);
}

// Characters 0-15, 16-31, 32-47 and 44-59 of a line give bytes 0-11, 12-23,
// 24-35 and 33-44.
QUORLIN_ALWAYS_INLINE bool DecodeWholeLine(const ValueTables& tables, const uint8_t* chars, uint8_t* out) {
  const uint8x16_t a = Values(tables, vld1q_u8(chars));
  const uint8x16_t b = Values(tables, vld1q_u8(chars + 16));
  const uint8x16_t c = Values(tables, vld1q_u8(chars + 32));
  const uint8x16_t d = Values(tables, vld1q_u8(chars + 44));
  if (AnyOutside(vorrq_u8(vorrq_u8(a, b), vorrq_u8(c, d)))) return false;
  StoreLine(Groups(a), Groups(b), Groups(c), Groups(d), out);
  return true;
}

// The two tables are loaded again for each line, two instructions: GCC keeps
// a four-register table neither loaded once before the walk nor passed into
// it in registers, but spills it to the stack and loads it back for each line
// all the same.
inline bool DecodeWholeLineNeon(const uint8_t* chars, uint8_t* out) {
  return DecodeWholeLine(LoadValueTables(), chars, out);
}

}  // namespace

void EncodeBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeBase64LinesAs<LineEnd::kCr>(in, lines, out);
}

void EncodeStyledBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeBase64LinesAs, in, lines, out);
}

int32_t DecodeBase64LinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineNeon>(in, length, maxLines, out, consumed);
}

// Four groups a step. Their twelve bytes leave as two stores of eight, each
// six bytes of two groups, while the second stays within the groups' bytes;
// the last step before the end stores its last six exactly.
int32_t DecodeBase64GroupsNeon(const uint8_t* chars, int32_t groups, uint8_t* out) {
  int32_t g = 0;
  if (groups >= 4) {
    const ValueTables tables = LoadValueTables();
    for (; groups - g >= 4; g += 4) {
      const uint8x16_t values = Values(tables, vld1q_u8(chars + 4 * g));
      if (AnyOutside(values)) break;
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
  }
  return g + DecodeBase64GroupsOneByOne(chars + 4 * g, groups - g, out + 3 * g);
}

}  // namespace quorlin

#endif
