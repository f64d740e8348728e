// What every encode kernel uses to write a TextStyle: its line end, and the
// UU character of the value 0. Each kernel is built once for each style, the
// style a template argument, so that its loop tests nothing; its entry point
// chooses the instance.
#pragma once

#include <cstdint>

#include "quorlin/kernels.h"
#include "uu_group.h"

namespace quorlin {

template <LineEnd kEnd>
inline constexpr int32_t kEndLength = LineEndLength(kEnd);

template <LineEnd kEnd>
QUORLIN_ALWAYS_INLINE void PutLineEnd(uint8_t* at) {
  if constexpr (kEnd == LineEnd::kLf) {
    at[0] = '\n';
  } else {
    at[0] = '\r';
    if constexpr (kEnd == LineEnd::kCrLf) at[1] = '\n';
  }
}

// A UU character of the six-bit value `v`: 32 + v, and "`" for 0 when asked.
template <bool kBackquote>
QUORLIN_ALWAYS_INLINE uint8_t UuChar(uint32_t v) {
  if constexpr (kBackquote) return static_cast<uint8_t>(32 + v + (v == 0 ? 64 : 0));
  return static_cast<uint8_t>(32 + v);
}

template <bool kBackquote>
QUORLIN_ALWAYS_INLINE void EncodeGroupCharsAs(const uint8_t* in, uint8_t* out) {
  const uint32_t b0 = in[0], b1 = in[1], b2 = in[2];
  out[0] = UuChar<kBackquote>(b0 >> 2);
  out[1] = UuChar<kBackquote>(((b0 & 3) << 4) | (b1 >> 4));
  out[2] = UuChar<kBackquote>(((b1 & 15) << 2) | (b2 >> 6));
  out[3] = UuChar<kBackquote>(b2 & 63);
}

}  // namespace quorlin

// Calls Fn<kEnd, kBackquote>(args...) for the style `style` (a UU encoder).
#define QUORLIN_FOR_UU_STYLE(style, Fn, ...)                                 \
  do {                                                                       \
    switch ((style).lineEnd) {                                               \
      case ::quorlin::LineEnd::kLf:                                          \
        if ((style).backquoteZero) {                                         \
          Fn<::quorlin::LineEnd::kLf, true>(__VA_ARGS__);                    \
        } else {                                                             \
          Fn<::quorlin::LineEnd::kLf, false>(__VA_ARGS__);                   \
        }                                                                    \
        break;                                                               \
      case ::quorlin::LineEnd::kCrLf:                                        \
        if ((style).backquoteZero) {                                         \
          Fn<::quorlin::LineEnd::kCrLf, true>(__VA_ARGS__);                  \
        } else {                                                             \
          Fn<::quorlin::LineEnd::kCrLf, false>(__VA_ARGS__);                 \
        }                                                                    \
        break;                                                               \
      default:                                                               \
        if ((style).backquoteZero) {                                         \
          Fn<::quorlin::LineEnd::kCr, true>(__VA_ARGS__);                    \
        } else {                                                             \
          Fn<::quorlin::LineEnd::kCr, false>(__VA_ARGS__);                   \
        }                                                                    \
        break;                                                               \
    }                                                                        \
  } while (0)

// Calls Fn<kEnd>(args...) for the line end of `style` (a base64 encoder).
#define QUORLIN_FOR_BASE64_STYLE(style, Fn, ...)                             \
  do {                                                                       \
    switch ((style).lineEnd) {                                               \
      case ::quorlin::LineEnd::kLf: Fn<::quorlin::LineEnd::kLf>(__VA_ARGS__); break;     \
      case ::quorlin::LineEnd::kCrLf: Fn<::quorlin::LineEnd::kCrLf>(__VA_ARGS__); break; \
      default: Fn<::quorlin::LineEnd::kCr>(__VA_ARGS__); break;              \
    }                                                                        \
  } while (0)
