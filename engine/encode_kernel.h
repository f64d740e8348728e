#pragma once

#include "kernels.h"

namespace quorlin {

inline void EncodeFullLines(const uint8_t* in, int32_t lines, uint8_t* out) {
  ActiveKernels().encodeFullLines(in, lines, out);
}

}  // namespace quorlin
