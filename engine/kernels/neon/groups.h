// What the NEON kernels of both forms share: a set of four groups of bytes
// to their bits in 32-bit lanes when encoding, and decoded groups back to
// bytes in memory order. Included only where the NEON kernels are built.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "uu_group.h"

namespace quorlin {

namespace {

// A set of four groups comes as two 64-bit halves of two groups each, the
// first group of a half in its first three bytes and the second in the next
// three: bytes 0-7 and 6-13 of the set. Two loads, the second into the upper
// half, take fewer micro-operations on a processor, and fewer translated steps
// in an emulator, than gathering each group into a lane of its own.
QUORLIN_ALWAYS_INLINE uint64x2_t Halves(const uint8_t* first, uint64_t second) {
  return vsetq_lane_u64(second, vreinterpretq_u64_u8(vcombine_u8(vld1_u8(first), vdup_n_u8(0))), 1);
}

QUORLIN_ALWAYS_INLINE uint64x2_t LoadHalves(const uint8_t* p) {
  uint64_t second;
  std::memcpy(&second, p + 6, 8);
  return Halves(p, second);
}

// The same for the last set of a line, bytes 33-44, whose second half would
// end two bytes past the line: it is loaded from byte 37, where it ends with
// the line, and moved down two bytes in its general register.
QUORLIN_ALWAYS_INLINE uint64x2_t LoadLastHalves(const uint8_t* p) {
  uint64_t second;
  std::memcpy(&second, p + 4, 8);
  return Halves(p, second >> 16);
}

// The four sets of each of kLines full lines of bytes, line by line: bytes
// 0-11, 12-23, 24-35 and 33-44 of each.
template <int32_t kLines>
QUORLIN_ALWAYS_INLINE void LoadLineSets(const uint8_t* in, uint64x2_t (&sets)[4 * kLines]) {
#pragma GCC unroll 16
  for (int32_t line = 0; line < kLines; ++line) {
    sets[4 * line] = LoadHalves(in + line * kLineBytes);
    sets[4 * line + 1] = LoadHalves(in + line * kLineBytes + 12);
    sets[4 * line + 2] = LoadHalves(in + line * kLineBytes + 24);
    sets[4 * line + 3] = LoadLastHalves(in + line * kLineBytes + 33);
  }
}

// The first step of encoding a set: each group's 24 bits to a lane of its
// own, as two halves, the first 12 bits in bits 0-11 of the lane and the last
// 12 in bits 16-27; the four bits above each may hold anything. Reversing
// each half's bytes puts its 48 bits in order at bits 16-63, the first group
// highest; a shift and an insert part them, the first group to bits 8-31 of
// the low lane and the second to bits 8-31 of the high lane (40-63), and the
// same again within each lane parts a group's two halves.
QUORLIN_ALWAYS_INLINE uint16x8_t GroupHalves(uint64x2_t halves) {
  const uint64x2_t bits = vreinterpretq_u64_u8(vrev64q_u8(vreinterpretq_u8_u64(halves)));
  const uint32x4_t groups = vreinterpretq_u32_u64(vsriq_n_u64(vshlq_n_u64(bits, 24), bits, 32));
  return vreinterpretq_u16_u32(vsriq_n_u32(vshlq_n_u32(groups, 8), groups, 20));
}

// The second: two halves to 24 bits in bits 8-31 of each lane, the first byte
// highest.
QUORLIN_ALWAYS_INLINE uint64x2_t HalvesToGroups(uint32x4_t halves) {
  return vreinterpretq_u64_u32(vsliq_n_u32(vshrq_n_u32(halves, 8), halves, 20));
}

// The six bytes of two decoded groups (one half of a set), in memory order in
// the low 48 bits. Byte reversal and packing run on general registers, which
// are as fast as vector ones and spare the processor (and an emulator) the
// lane-by-lane stores.
inline uint64_t SixBytes(uint64_t pair) {
  // Memory order c0 c1 c2 - b0 b1 b2 - after the reversal, for groups b, c.
  const uint64_t r = __builtin_bswap64(pair);
  return ((r >> 32) & 0xFFFFFFu) | ((r & 0xFFFFFFu) << 24);
}

inline void Store8(uint8_t* out, uint64_t bytes) { std::memcpy(out, &bytes, 8); }

// Characters 0-15, 16-31, 32-47 and 44-59 give bytes 0-11, 12-23, 24-35 and
// 33-44. Each store writes eight bytes, the last two of which the next store
// overwrites; the line's last six bytes are stored exactly.
inline void StoreLine(uint64x2_t a, uint64x2_t b, uint64x2_t c, uint64x2_t d, uint8_t* out) {
  Store8(out, SixBytes(vgetq_lane_u64(a, 0)));
  Store8(out + 6, SixBytes(vgetq_lane_u64(a, 1)));
  Store8(out + 12, SixBytes(vgetq_lane_u64(b, 0)));
  Store8(out + 18, SixBytes(vgetq_lane_u64(b, 1)));
  Store8(out + 24, SixBytes(vgetq_lane_u64(c, 0)));
  Store8(out + 30, SixBytes(vgetq_lane_u64(c, 1)));
  Store8(out + 33, SixBytes(vgetq_lane_u64(d, 0)));
  const uint64_t last = SixBytes(vgetq_lane_u64(d, 1));
  const uint32_t first4 = static_cast<uint32_t>(last);
  const uint16_t last2 = static_cast<uint16_t>(last >> 32);
  std::memcpy(out + 39, &first4, 4);
  std::memcpy(out + 43, &last2, 2);
}

}  // namespace

}  // namespace quorlin
