// The portable UU kernels, by tables (tables.h): a character is 32 plus its
// value ("`" for 0 in that style), and any byte's value is (c - 32) & 63.
#include "kernels/plain/plain.h"

#include <cstring>

#include "kernels/plain/tables.h"
#include "text_style.h"
#include "uu_group.h"

namespace quorlin {

namespace {

// Eight bytes at a time without vector instructions: a byte of `word` is a
// carriage return or a line feed exactly when its byte of the result is set.
// (The classic "has a zero byte" test on the word xor each terminator.)
inline uint64_t LineEndBytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t cr = word ^ (kOnes * '\r');
  const uint64_t lf = word ^ (kOnes * '\n');
  return ((cr - kOnes) & ~cr & kHigh) | ((lf - kOnes) & ~lf & kHigh);
}

inline uint64_t Load8(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

template <bool kBackquote>
inline constexpr plain::PairTable kUuPairs =
    plain::MakePairs([](int v) { return static_cast<uint8_t>(32 + v + (kBackquote && v == 0 ? 64 : 0)); });

inline constexpr plain::PlaceTables kUuPlaces = plain::MakePlaces([](int c) { return (c - 32) & 63; });

// The same, but for the line ends, which no full line holds among its
// characters.
inline constexpr plain::PlaceTables kUuLinePlaces =
    plain::MakePlaces([](int c) { return c == '\r' || c == '\n' ? -1 : (c - 32) & 63; });

// Decoded aside and checked before anything is written: a line that holds a
// line end leaves `out` as it was.
inline bool DecodeWholeLinePlain(const uint8_t* chars, uint8_t* out) {
  uint8_t bytes[kLineBytes];
  if ((plain::DecodeLineWords(kUuLinePlaces, chars, bytes) & plain::kOutside) != 0) return false;
  std::memcpy(out, bytes, kLineBytes);
  return true;
}

template <LineEnd kEnd, bool kBackquote>
void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  for (int32_t line = 0; line < lines; ++line) {
    out[0] = 'M';
    plain::EncodeLineChars(kUuPairs<kBackquote>, in, out + 1);
    PutLineEnd<kEnd>(out + 61);
    in += kLineBytes;
    out += 61 + kEndLength<kEnd>;
  }
}

}  // namespace

void EncodeFullLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr, false>(in, lines, out);
}

void EncodeStyledLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style) {
  QUORLIN_FOR_UU_STYLE(style, EncodeLinesAs, in, lines, out);
}

int32_t DecodeFullLinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  return DecodeFullLinesWith<DecodeWholeLinePlain>(in, length, maxLines, out, consumed);
}

void DecodeLinePlain(const uint8_t* chars, uint8_t* out) {
  plain::DecodeLineWords(kUuPlaces, chars, out);
}

int32_t FindLineEndPlain(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  for (; pos <= length - 8; pos += 8) {
    if (LineEndBytes(Load8(in + pos)) != 0) break;
  }
  while (pos < length && !IsLineEnd(in[pos])) ++pos;
  return pos;
}

}  // namespace quorlin
