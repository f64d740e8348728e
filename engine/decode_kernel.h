#pragma once

#include "kernels.h"

namespace quorlin {

inline int32_t DecodeFullLines(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out,
                               int32_t* consumed) {
  return ActiveKernels().decodeFullLines(in, length, maxLines, out, consumed);
}

inline void DecodeLine(const uint8_t* chars, uint8_t* out) { ActiveKernels().decodeLine(chars, out); }

inline int32_t FindLineEnd(const uint8_t* in, int32_t length) { return ActiveKernels().findLineEnd(in, length); }

}  // namespace quorlin
