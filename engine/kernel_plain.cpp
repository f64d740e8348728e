/*
 * Portable UU kernels, one group of three bytes and four characters at a time: a full line is "M",
 * 60 characters for 45 bytes, and one line-end character.
 */
#include "kernel_plain.h"

#include "uu_group.h"

namespace quorlin {

void EncodeFullLinesPlain(const uint8_t* in, int32_t lines, uint8_t* out) {
  for (int32_t line = 0; line < lines; ++line) {
    *out++ = 'M';
    for (int32_t g = 0; g < 15; ++g, in += 3, out += 4) EncodeGroupChars(in, out);
    *out++ = '\r';
  }
}

int32_t DecodeFullLinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed) {
  int32_t pos = 0;
  int32_t lines = 0;
  while (lines < maxLines) {
    // Line ends skipped here count as consumed only once a whole line follows, because pos moves
    // only after a decode; the "\n" of a "\r\n" is passed this way.
    int32_t start = pos;
    while (start < length && (in[start] == '\r' || in[start] == '\n')) ++start;
    if (length - start < kFullLineLength || in[start] != 'M') break;
    const uint8_t* chars = in + start + 1;
    // Checked before decoding, so a line cut short by an early line end writes nothing to out.
    bool plain = in[start + 61] == '\r' || in[start + 61] == '\n';
    for (int32_t i = 0; i < 60 && plain; ++i) plain = chars[i] != '\r' && chars[i] != '\n';
    if (!plain) break;
    for (int32_t g = 0; g < 15; ++g) DecodeGroupBytes(chars + 4 * g, out + 3 * g);
    out += 45;
    pos = start + kFullLineLength;
    ++lines;
  }
  *consumed = pos;
  return lines;
}

void DecodeLinePlain(const uint8_t* chars, uint8_t* out) {
  for (int32_t g = 0; g < 15; ++g) DecodeGroupBytes(chars + 4 * g, out + 3 * g);
}

// Gives length when there is no line end.
int32_t FindLineEndPlain(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  while (pos < length && in[pos] != '\r' && in[pos] != '\n') ++pos;
  return pos;
}

}  // namespace quorlin
