#pragma once

#include <cstddef>
#include <string>

namespace quorlin::bench {

struct MemoryStream {
  size_t written = 0;
  std::string input;
  size_t pos = 0;
};

}  // namespace quorlin::bench
