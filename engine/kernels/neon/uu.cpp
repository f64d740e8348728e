// NEON kernels. Each 32-bit lane holds one group: three bytes when encoding,
// four characters when decoding. Rounds of shift-and-insert move the six-bit
// values between 24 bits, two 12-bit halves and four bytes, and a byte
// reversal turns memory order into bit order and back, two groups at a time
// (in a 64-bit half of a vector when encoding, on general registers when
// decoding).
//
// They avoid table lookups and interleaving loads and stores, and work on all
// the groups of several lines step by step rather than group by group (four
// lines a turn when encoding, two when decoding): the independent steps keep
// a processor's pipelines full, and an emulator, which runs every vector
// instruction through memory and waits on each result, overlaps them as well.
#include "kernels/neon/neon.h"

#if defined(QUORLIN_NEON_KERNELS)

#include <arm_neon.h>

#include <cstring>

#include "kernels/neon/groups.h"
#include "text_style.h"
#include "uu_group.h"

namespace quorlin {

namespace {

// The second step: each half's first six bits to its low byte, its last six
// to its high one, and each byte to 32 plus its six bits.
QUORLIN_ALWAYS_INLINE uint8x16_t HalvesToChars(uint16x8_t halves) {
  const uint16x8_t spread = vsliq_n_u16(vshrq_n_u16(halves, 6), halves, 8);
  return vaddq_u8(vandq_u8(vreinterpretq_u8_u16(spread), vdupq_n_u8(63)), vdupq_n_u8(32));
}

// Encodes kLines lines, four sets each: bytes 0-11, 12-23, 24-35 and 33-44
// of a line give characters 0-15, 16-31, 32-47 and 44-59, the last set's
// store overlapping the third with the same characters. Each step runs for
// every set before the next starts, so that 4 * kLines independent chains
// are in flight: an emulator passes every vector result through memory and
// waits on it at the next step of a chain, and a processor's vector
// pipelines have latencies of several cycles too. The loops are unrolled
// outright so that every value stays in a register at -O2, as the plug-in is
// built.
template <int32_t kLines, LineEnd kEnd, bool kBackquote>
QUORLIN_ALWAYS_INLINE void EncodeLines(const uint8_t* in, uint8_t* out) {
  constexpr int32_t kSets = 4 * kLines;
  uint64x2_t sets[kSets];
  LoadLineSets<kLines>(in, sets);
  uint16x8_t halves[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) halves[set] = GroupHalves(sets[set]);
  uint8x16_t chars[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) {
    chars[set] = HalvesToChars(halves[set]);
    // "`" (32 + 64) for the value 0 when the style asks for it.
    if constexpr (kBackquote) {
      chars[set] = vaddq_u8(chars[set], vandq_u8(vceqq_u8(chars[set], vdupq_n_u8(32)), vdupq_n_u8(64)));
    }
  }
#pragma GCC unroll 16
  for (int32_t line = 0; line < kLines; ++line) {
    uint8_t* text = out + line * (61 + kEndLength<kEnd>);
    text[0] = 'M';
    vst1q_u8(text + 1, chars[4 * line]);
    vst1q_u8(text + 17, chars[4 * line + 1]);
    vst1q_u8(text + 33, chars[4 * line + 2]);
    vst1q_u8(text + 45, chars[4 * line + 3]);
    PutLineEnd<kEnd>(text + 61);
  }
}

template <LineEnd kEnd, bool kBackquote>
QUORLIN_ALWAYS_INLINE void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kLinesPerTurn = 4;
  constexpr int32_t kStride = 61 + kEndLength<kEnd>;
  for (; lines >= kLinesPerTurn; lines -= kLinesPerTurn) {
    EncodeLines<kLinesPerTurn, kEnd, kBackquote>(in, out);
    in += kLinesPerTurn * kLineBytes;
    out += kLinesPerTurn * kStride;
  }
  if (lines >= 2) {
    EncodeLines<2, kEnd, kBackquote>(in, out);
    in += 2 * kLineBytes;
    out += 2 * kStride;
    lines -= 2;
  }
  if (lines > 0) EncodeLines<1, kEnd, kBackquote>(in, out);
}

// Decoding a set of sixteen characters, four groups, one to a lane, in two
// steps. The first: two values to 12 bits in each 16-bit lane, the first one
// high; only the low six bits of each value count, and the insertion drops
// the others.
QUORLIN_ALWAYS_INLINE uint32x4_t CharHalves(uint8x16_t chars) {
  const uint16x8_t values = vreinterpretq_u16_u8(vsubq_u8(chars, vdupq_n_u8(32)));
  return vreinterpretq_u32_u16(vsliq_n_u16(vshrq_n_u16(values, 8), values, 6));
}

inline uint8x16_t LineEnds(uint8x16_t chars) {
  return vorrq_u8(vceqq_u8(chars, vdupq_n_u8('\r')), vceqq_u8(chars, vdupq_n_u8('\n')));
}

inline bool AnySet(uint8x16_t mask) {
  const uint64x2_t halves = vreinterpretq_u64_u8(mask);
  return (vgetq_lane_u64(halves, 0) | vgetq_lane_u64(halves, 1)) != 0;
}

// Whether a byte of the four loads of a line is below 14, the smallest byte
// of each position tested eight at a time. Text rarely holds such a byte at
// all, and every line end is one.
QUORLIN_ALWAYS_INLINE bool AnyByteBelow14(const uint8x16_t* sets) {
  const uint64x2_t least = vreinterpretq_u64_u8(vminq_u8(vminq_u8(sets[0], sets[1]), vminq_u8(sets[2], sets[3])));
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low = vgetq_lane_u64(least, 0);
  const uint64_t high = vgetq_lane_u64(least, 1);
  return ((((low - kOnes * ('\r' + 1)) & ~low) | ((high - kOnes * ('\r' + 1)) & ~high)) & kHigh) != 0;
}

// Whether a line end lies among the four loads of a line; only lines with a
// byte below 14 are looked at exactly.
inline bool LineEndAmong(const uint8x16_t* sets) {
  if (!AnyByteBelow14(sets)) return false;
  const uint8x16_t firstHalf = vorrq_u8(LineEnds(sets[0]), LineEnds(sets[1]));
  return AnySet(vorrq_u8(firstHalf, vorrq_u8(LineEnds(sets[2]), LineEnds(sets[3]))));
}

// The four sets of a full line's 60 characters: characters 0-15, 16-31,
// 32-47 and 44-59.
QUORLIN_ALWAYS_INLINE void LoadLine(const uint8_t* chars, uint8x16_t* sets) {
  sets[0] = vld1q_u8(chars);
  sets[1] = vld1q_u8(chars + 16);
  sets[2] = vld1q_u8(chars + 32);
  sets[3] = vld1q_u8(chars + 44);
}

// Decodes the sets of kLines loaded lines into 45 bytes each, each step for
// every set before the next, as EncodeLines does.
template <int32_t kLines>
QUORLIN_ALWAYS_INLINE void DecodeLines(const uint8x16_t* sets, uint8_t* out) {
  constexpr int32_t kSets = 4 * kLines;
  uint32x4_t halves[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) halves[set] = CharHalves(sets[set]);
  uint64x2_t groups[kSets];
#pragma GCC unroll 16
  for (int32_t set = 0; set < kSets; ++set) groups[set] = HalvesToGroups(halves[set]);
#pragma GCC unroll 4
  for (int32_t line = 0; line < kLines; ++line) {
    const uint64x2_t* g = groups + 4 * line;
    StoreLine(g[0], g[1], g[2], g[3], out + line * kLineBytes);
  }
}

inline bool DecodeWholeLineNeon(const uint8_t* chars, uint8_t* out) {
  uint8x16_t sets[4];
  LoadLine(chars, sets);
  if (LineEndAmong(sets)) return false;
  DecodeLines<1>(sets, out);
  return true;
}

// Whether `line` starts a full line: "M" and, 61 characters on, a line end.
// Its characters must still be free of line ends.
QUORLIN_ALWAYS_INLINE bool FramedLike(const uint8_t* line) { return (line[0] == 'M') & IsLineEnd(line[61]); }

// Where the next line starts when it is of one of the two common shapes: "M"
// at `at`, or after one line end there (the LF of a CR LF).
QUORLIN_ALWAYS_INLINE const uint8_t* NextLineStart(const uint8_t* at) { return at + (IsLineEnd(at[0]) ? 1 : 0); }

// Takes kLines full lines of those two shapes, with no byte below 14, from
// `at`, or none when any of them is otherwise: a single test for them all,
// computed without branches (an emulator ends a block of translated code at
// every branch, and a processor has fewer to predict). Returns where the last
// one ends, or null. The kLines * 63 bytes from `at` must be readable.
template <int32_t kLines>
QUORLIN_ALWAYS_INLINE const uint8_t* DecodeCommonLines(const uint8_t* at, uint8_t* out) {
  uint8x16_t sets[4 * kLines];
  const uint8_t* starts[kLines];
  bool whole = true;
#pragma GCC unroll 4
  for (int32_t line = 0; line < kLines; ++line) {
    starts[line] = NextLineStart(line == 0 ? at : starts[line - 1] + kFullLineLength);
    LoadLine(starts[line] + 1, sets + 4 * line);
    whole = whole & FramedLike(starts[line]) & !AnyByteBelow14(sets + 4 * line);
  }
  if (!whole) return nullptr;
  DecodeLines<kLines>(sets, out);
  return starts[kLines - 1] + kFullLineLength;
}

}  // namespace

void EncodeFullLinesNeon(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr, false>(in, lines, out);
}

void EncodeStyledLinesNeon(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style) {
  QUORLIN_FOR_UU_STYLE(style, EncodeLinesAs, in, lines, out);
}

// Full lines of the two common shapes are taken kLinesPerTurn and then one at
// a time and decoded together; the first line of any other shape, and all
// after it, go through the walk the other kernels share, which decides
// exactly.
int32_t DecodeFullLinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  constexpr int32_t kLinesPerTurn = 2;
  int32_t pos = 0;
  int32_t lines = 0;
  // Each line of a turn may follow a line end.
  while ((maxLines - lines >= kLinesPerTurn) & (length - pos >= kLinesPerTurn * (kFullLineLength + 1))) {
    const uint8_t* end = DecodeCommonLines<kLinesPerTurn>(in + pos, out);
    if (end == nullptr) break;
    out += kLinesPerTurn * kLineBytes;
    pos = static_cast<int32_t>(end - in);
    lines += kLinesPerTurn;
  }
  while ((lines < maxLines) & (length - pos > kFullLineLength)) {
    const uint8_t* end = DecodeCommonLines<1>(in + pos, out);
    if (end == nullptr) break;
    out += kLineBytes;
    pos = static_cast<int32_t>(end - in);
    ++lines;
  }
  int32_t rest = 0;
  lines += DecodeFullLinesWith<DecodeWholeLineNeon>(in + pos, length - pos, maxLines - lines, out, &rest);
  *consumed = pos + rest;
  return lines;
}

void DecodeLineNeon(const uint8_t* chars, uint8_t* out) {
  uint8x16_t sets[4];
  LoadLine(chars, sets);
  DecodeLines<1>(sets, out);
}

int32_t FindLineEndNeon(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  for (; pos <= length - 16; pos += 16) {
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
