#pragma once

#include <random>
#include <string>

namespace quorlin::test {

inline std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace quorlin::test
