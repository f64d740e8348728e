// The steps both forms share in the plain kernels, by tables rather than by
// shifts (the method of fast portable base64 coders): encoding takes six
// bytes at a time as four twelve-bit indices into a table of the two
// characters of each twelve bits; decoding looks each of a group's four
// characters up in a table of its own, whose 32-bit entries hold the
// character's six bits already in place among the group's three bytes (in
// memory order), so that the group is the OR of four lookups. A form is its
// alphabet: the characters of the 64 values, and the value of every byte or
// none. The tables are built at compile time from the same alphabets as the
// group coders of uu_group.h and base64_group.h, which stay the reference.
#pragma once

#include <cstdint>
#include <cstring>

#include "uu_group.h"

namespace quorlin::plain {

// Two characters for each twelve bits, the first for the high six.
struct PairTable {
  uint8_t chars[2 * 4096];
};

template <typename CharOf>
constexpr PairTable MakePairs(CharOf charOf) {
  PairTable table{};
  for (int i = 0; i < 4096; ++i) {
    table.chars[2 * i] = charOf(i >> 6);
    table.chars[2 * i + 1] = charOf(i & 63);
  }
  return table;
}

// A character's six bits in place among its group's three bytes, for each
// of the four places; kOutside (a bit above the three bytes) in every place
// for a byte outside the alphabet.
struct PlaceTables {
  uint32_t place[4][256];
};

constexpr uint32_t kOutside = 0x01000000;

// `valueOf(c)` is the value of the byte c, or a negative number for none.
template <typename ValueOf>
constexpr PlaceTables MakePlaces(ValueOf valueOf) {
  PlaceTables tables{};
  for (int c = 0; c < 256; ++c) {
    const int v = valueOf(c);
    if (v < 0) {
      for (auto& place : tables.place) place[c] = kOutside;
      continue;
    }
    const uint32_t bits = static_cast<uint32_t>(v);
    // The group's 24 bits are v0 v1 v2 v3, six each; byte 0 holds v0 and
    // the top two of v1, byte 1 the rest of v1 and the top four of v2,
    // byte 2 the rest of v2 and v3. Byte k is bits 8k to 8k + 7.
    tables.place[0][c] = bits << 2;
    tables.place[1][c] = (bits >> 4) | (bits & 15) << 12;
    tables.place[2][c] = (bits >> 2) << 8 | (bits & 3) << 22;
    tables.place[3][c] = bits << 16;
  }
  return tables;
}

inline uint16_t Pair(const PairTable& table, uint32_t index) {
  uint16_t pair;
  std::memcpy(&pair, table.chars + 2 * index, 2);
  return pair;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (defined(__GNUC__) || defined(__clang__))
#define QUORLIN_PLAIN_LITTLE_ENDIAN 1
#endif

// The 48 bits of six bytes, the first byte highest, in the high 48 of the
// result (a load of eight, whose last two are ignored).
inline uint64_t SixBytes(const uint8_t* in) {
#if defined(QUORLIN_PLAIN_LITTLE_ENDIAN)
  uint64_t word;
  std::memcpy(&word, in, 8);
  return __builtin_bswap64(word);
#else
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = word << 8 | in[i];
  return word;
#endif
}

// The eight characters of the six bytes at `in` (of which eight may be read).
inline void EncodeSix(const PairTable& table, const uint8_t* in, uint8_t* out) {
  const uint64_t word = SixBytes(in);
  const uint16_t pairs[4] = {Pair(table, static_cast<uint32_t>(word >> 52)),
                             Pair(table, static_cast<uint32_t>(word >> 40) & 0xFFF),
                             Pair(table, static_cast<uint32_t>(word >> 28) & 0xFFF),
                             Pair(table, static_cast<uint32_t>(word >> 16) & 0xFFF)};
#if defined(QUORLIN_PLAIN_LITTLE_ENDIAN)
  // One store of the four pairs, joined in general registers.
  const uint64_t chars = pairs[0] | static_cast<uint64_t>(pairs[1]) << 16 | static_cast<uint64_t>(pairs[2]) << 32 |
                         static_cast<uint64_t>(pairs[3]) << 48;
  std::memcpy(out, &chars, 8);
#else
  std::memcpy(out, pairs, 8);
#endif
}

// The four characters of the three bytes at `in` (exactly three read).
inline void EncodeThree(const PairTable& table, const uint8_t* in, uint8_t* out) {
  const uint32_t bits = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
  const uint16_t pairs[2] = {Pair(table, bits >> 12), Pair(table, bits & 0xFFF)};
  std::memcpy(out, pairs, 4);
}

// The 60 characters of a line's 45 bytes: seven steps of six bytes, each
// reading eight within the line, and the last group alone.
inline void EncodeLineChars(const PairTable& table, const uint8_t* in, uint8_t* out) {
  for (int step = 0; step < 7; ++step) EncodeSix(table, in + 6 * step, out + 8 * step);
  EncodeThree(table, in + 42, out + 56);
}

// The three bytes of the four characters at `in`, in the low 24 bits in
// memory order, and kOutside set when any of them is outside the alphabet.
inline uint32_t GroupWord(const PlaceTables& tables, const uint8_t* in) {
  return tables.place[0][in[0]] | tables.place[1][in[1]] | tables.place[2][in[2]] | tables.place[3][in[3]];
}

inline void StoreThree(uint32_t word, uint8_t* out) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
}

// The three bytes and one more, which the next group's store covers: one
// store where the processor keeps the low byte first.
inline void StoreThreeOfFour(uint32_t word, uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &word, 4);
#else
  StoreThree(word, out);
#endif
}

// The 45 bytes of the 60 characters at `chars` into `out`, exactly; returns
// the OR of the groups' words, whose kOutside bit tells whether any
// character was outside the alphabet.
inline uint32_t DecodeLineWords(const PlaceTables& tables, const uint8_t* chars, uint8_t* out) {
  uint32_t all = 0;
  for (int g = 0; g < 14; ++g) {
    const uint32_t word = GroupWord(tables, chars + 4 * g);
    all |= word;
    StoreThreeOfFour(word, out + 3 * g);
  }
  const uint32_t last = GroupWord(tables, chars + 56);
  StoreThree(last, out + 42);
  return all | last;
}

}  // namespace quorlin::plain
