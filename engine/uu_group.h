// The UU alphabet: three bytes become four characters of 32 + a six-bit value,
// and any character decodes as (c - 32) & 63, so "`" and space both mean 0.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define QUORLIN_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define QUORLIN_ALWAYS_INLINE inline
#endif

namespace quorlin {

constexpr int32_t kLineBytes = 45;       // input bytes on a full data line
constexpr int32_t kFullLineLength = 62;  // "M", 15 groups, carriage return

inline void EncodeGroupChars(const uint8_t* in, uint8_t* out) {
  const uint32_t b0 = in[0], b1 = in[1], b2 = in[2];
  out[0] = static_cast<uint8_t>(32 + (b0 >> 2));
  out[1] = static_cast<uint8_t>(32 + (((b0 & 3) << 4) | (b1 >> 4)));
  out[2] = static_cast<uint8_t>(32 + (((b1 & 15) << 2) | (b2 >> 6)));
  out[3] = static_cast<uint8_t>(32 + (b2 & 63));
}

inline bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Finds the next full line among the `length` bytes at `in`, counting from
// `*start` and skipping empty lines: "M", 60 characters and a line end, whole
// within `length`. On success `*start` is where it begins; false when the
// next line is anything else.
inline bool NextFullLine(const uint8_t* in, int32_t length, int32_t* start) {
  int32_t pos = *start;
  // Most often the line starts right where the last one ended: no empty
  // lines to skip.
  if (pos < length && in[pos] != 'M') {
    while (pos < length && IsLineEnd(in[pos])) ++pos;
    *start = pos;
  }
  return length - pos >= kFullLineLength && in[pos] == 'M' && IsLineEnd(in[pos + 61]);
}

// The walk over consecutive full lines that every decode kernel of both
// forms shares. `NextLine` finds the next full line from `*start` on, as
// NextFullLine does; its characters start `kSkip` bytes into it (UU's length
// character), and the next line `kLength` bytes on. The kernel's
// `DecodeWholeLine` decodes the 60 characters at `chars` into 45 bytes at
// `out` and returns true, or returns false when the line is not one to
// decode whole (having written nothing beyond those 45 bytes). Always
// inlined: inside a vector kernel's function it takes on that kernel's
// instruction set, so the line decoder and its constants are inlined and
// kept out of the loop.
template <bool (*NextLine)(const uint8_t* in, int32_t length, int32_t* start),
          bool (*DecodeWholeLine)(const uint8_t* chars, uint8_t* out), int32_t kSkip, int32_t kLength>
QUORLIN_ALWAYS_INLINE int32_t DecodeLinesWith(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out,
                                              int32_t* consumed) {
  int32_t pos = 0;
  int32_t lines = 0;
  while (lines < maxLines) {
    int32_t start = pos;
    if (!NextLine(in, length, &start) || !DecodeWholeLine(in + start + kSkip, out)) break;
    out += kLineBytes;
    pos = start + kLength;
    ++lines;
  }
  *consumed = pos;
  return lines;
}

// The walk over UU lines: `DecodeWholeLine` returns false, writing nothing,
// when a line end lies among the characters.
template <bool (*DecodeWholeLine)(const uint8_t* chars, uint8_t* out)>
QUORLIN_ALWAYS_INLINE int32_t DecodeFullLinesWith(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out,
                                                  int32_t* consumed) {
  return DecodeLinesWith<NextFullLine, DecodeWholeLine, 1, kFullLineLength>(in, length, maxLines, out, consumed);
}

inline uint32_t SixBits(uint8_t c) { return (c - 32u) & 63u; }

inline void DecodeGroupBytes(const uint8_t* in, uint8_t* out) {
  const uint32_t v0 = SixBits(in[0]), v1 = SixBits(in[1]), v2 = SixBits(in[2]), v3 = SixBits(in[3]);
  out[0] = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
  out[1] = static_cast<uint8_t>((v1 << 4) | (v2 >> 2));
  out[2] = static_cast<uint8_t>((v2 << 6) | v3);
}

}  // namespace quorlin
