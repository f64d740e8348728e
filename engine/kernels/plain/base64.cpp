// The portable base64 kernels: a group at a time, through the alphabet and
// its table of values.
#include "base64_group.h"
#include "kernels/plain/plain.h"
#include "text_style.h"

namespace quorlin {

namespace {

bool DecodeWholeLinePlain(const uint8_t* chars, uint8_t* out) {
  return DecodeBase64GroupsOneByOne(chars, kLineBytes / 3, out) == kLineBytes / 3;
}

template <LineEnd kEnd>
void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  for (int32_t line = 0; line < lines; ++line) {
    for (int32_t g = 0; g < kLineBytes / 3; ++g, in += 3, out += 4) EncodeBase64Group(in, out);
    PutLineEnd<kEnd>(out);
    out += kEndLength<kEnd>;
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
  return DecodeBase64GroupsOneByOne(chars, groups, out);
}

}  // namespace quorlin
