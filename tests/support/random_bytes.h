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

// The bytes the committed GNU fixtures were made from (their make-fixtures
// scripts): byte i is (i * i + 7 * i) mod 251.
inline std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * i + 7 * i) % 251);
  return bytes;
}

}  // namespace quorlin::test
