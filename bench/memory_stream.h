#pragma once

#include <cstddef>
#include <string>

#include "quorlin/coder.h"

namespace quorlin::bench {

struct MemoryStream {
  size_t written = 0;
  std::string input;
  size_t pos = 0;
};

// Encoded text goes to a counting sink, UU text comes from memory.
Channel ChannelOf(MemoryStream& stream);

}  // namespace quorlin::bench
