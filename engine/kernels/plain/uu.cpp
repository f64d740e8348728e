#include "kernels/plain/plain.h"

#include <cstring>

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

// Whether the 60 characters at `chars` hold no line end.
inline bool NoLineEndIn60(const uint8_t* chars) {
  uint64_t any = LineEndBytes(Load8(chars + 52));
  for (int i = 0; i < 52; i += 8) any |= LineEndBytes(Load8(chars + i));
  return any == 0;
}

inline bool DecodeWholeLinePlain(const uint8_t* chars, uint8_t* out) {
  if (!NoLineEndIn60(chars)) return false;
  DecodeLinePlain(chars, out);
  return true;
}

template <LineEnd kEnd, bool kBackquote>
void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  for (int32_t line = 0; line < lines; ++line) {
    *out++ = 'M';
    for (int32_t g = 0; g < 15; ++g, in += 3, out += 4) EncodeGroupCharsAs<kBackquote>(in, out);
    PutLineEnd<kEnd>(out);
    out += kEndLength<kEnd>;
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
  for (int32_t g = 0; g < 15; ++g) DecodeGroupBytes(chars + 4 * g, out + 3 * g);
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
