// A run of bytes that someone else owns: a host string's, a file buffer's.
#pragma once

#include <cstdint>

namespace quorlin {

struct ByteView {
  const uint8_t* data;
  int32_t length;
};

}  // namespace quorlin
