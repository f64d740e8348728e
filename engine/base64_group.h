// The base64 alphabet of MIME and of POSIX uuencode -m: three bytes become
// four characters, each standing for six bits, "A" to "Z", "a" to "z", "0" to
// "9", "+" and "/" for 0 to 63. "=" pads the last group of the data.
#pragma once

#include <cstdint>

#include "uu_group.h"

namespace quorlin {

constexpr int32_t kBase64LineChars = 60;   // characters of a full line: 15 groups
constexpr int32_t kBase64LineLength = 61;  // and its carriage return

constexpr char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits each character stands for, or kNotBase64 for any other byte.
constexpr uint8_t kNotBase64 = 0xFF;

struct Base64Values {
  uint8_t of[256];
};

constexpr Base64Values MakeBase64Values() {
  Base64Values values{};
  for (int c = 0; c < 256; ++c) values.of[c] = kNotBase64;
  for (int v = 0; v < 64; ++v) values.of[static_cast<uint8_t>(kBase64Alphabet[v])] = static_cast<uint8_t>(v);
  return values;
}

inline constexpr Base64Values kBase64Values = MakeBase64Values();

inline void EncodeBase64Group(const uint8_t* in, uint8_t* out) {
  const uint32_t bits = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
  out[0] = static_cast<uint8_t>(kBase64Alphabet[bits >> 18]);
  out[1] = static_cast<uint8_t>(kBase64Alphabet[(bits >> 12) & 63]);
  out[2] = static_cast<uint8_t>(kBase64Alphabet[(bits >> 6) & 63]);
  out[3] = static_cast<uint8_t>(kBase64Alphabet[bits & 63]);
}

// Decodes one group into three bytes; false, with nothing written, when one
// of its characters is not of the alphabet.
inline bool DecodeBase64Group(const uint8_t* in, uint8_t* out) {
  const uint32_t v0 = kBase64Values.of[in[0]], v1 = kBase64Values.of[in[1]];
  const uint32_t v2 = kBase64Values.of[in[2]], v3 = kBase64Values.of[in[3]];
  if (((v0 | v1 | v2 | v3) & 0x80) != 0) return false;
  const uint32_t bits = v0 << 18 | v1 << 12 | v2 << 6 | v3;
  out[0] = static_cast<uint8_t>(bits >> 16);
  out[1] = static_cast<uint8_t>(bits >> 8);
  out[2] = static_cast<uint8_t>(bits);
  return true;
}

// The groups before the first that holds a character outside the alphabet,
// decoded one at a time: the plain kernel, and the tail of the vector ones.
inline int32_t DecodeBase64GroupsOneByOne(const uint8_t* chars, int32_t groups, uint8_t* out) {
  int32_t g = 0;
  while (g < groups && DecodeBase64Group(chars + 4 * g, out + 3 * g)) ++g;
  return g;
}

// Finds the next full base64 line among the `length` bytes at `in`, counting
// from `*start` and skipping empty lines: 60 characters and a line end, whole
// within `length`. Whether the characters are of the alphabet is the line
// decoder's to tell. On success `*start` is where it begins.
inline bool NextBase64Line(const uint8_t* in, int32_t length, int32_t* start) {
  int32_t pos = *start;
  while (pos < length && IsLineEnd(in[pos])) ++pos;
  *start = pos;
  return length - pos >= kBase64LineLength && IsLineEnd(in[pos + kBase64LineChars]);
}

// The walk over base64 lines: `DecodeWholeLine` returns false when any of
// the characters is not of the alphabet (a line end included), having
// written anything within the line's 45 bytes.
template <bool (*DecodeWholeLine)(const uint8_t* chars, uint8_t* out)>
QUORLIN_ALWAYS_INLINE int32_t DecodeBase64LinesWith(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out,
                                                    int32_t* consumed) {
  return DecodeLinesWith<NextBase64Line, DecodeWholeLine, 0, kBase64LineLength>(in, length, maxLines, out, consumed);
}

}  // namespace quorlin
