// The portable base64 kernels, by tables (tables.h) built from the alphabet
// and its values.
#include "base64_group.h"
#include "kernels/plain/plain.h"
#include "kernels/plain/tables.h"
#include "text_style.h"

namespace quorlin {

namespace {

inline constexpr plain::PairTable kBase64Pairs =
    plain::MakePairs([](int v) { return static_cast<uint8_t>(kBase64Alphabet[v]); });

inline constexpr plain::PlaceTables kBase64Places = plain::MakePlaces(
    [](int c) { return kBase64Values.of[c] == kNotBase64 ? -1 : static_cast<int>(kBase64Values.of[c]); });

// Stores as it goes, as the walk allows, and tells at the end whether any
// character was outside the alphabet.
bool DecodeWholeLinePlain(const uint8_t* chars, uint8_t* out) {
  return (plain::DecodeLineWords(kBase64Places, chars, out) & plain::kOutside) == 0;
}

template <LineEnd kEnd>
void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += kBase64LineChars + kEndLength<kEnd>) {
    plain::EncodeLineChars(kBase64Pairs, in, out);
    PutLineEnd<kEnd>(out + kBase64LineChars);
  }
}

}  // namespace

void EncodeBase64LinesPlain(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr>(in, lines, out);
}

void EncodeStyledBase64LinesPlain(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeLinesAs, in, lines, out);
}

int32_t DecodeBase64LinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLinePlain>(in, length, maxLines, out, consumed);
}

int32_t DecodeBase64GroupsPlain(const uint8_t* chars, int32_t groups, uint8_t* out) {
  int32_t g = 0;
  for (; g < groups; ++g) {
    const uint32_t word = plain::GroupWord(kBase64Places, chars + 4 * g);
    if ((word & plain::kOutside) != 0) break;
    plain::StoreThree(word, out + 3 * g);
  }
  return g;
}

}  // namespace quorlin
