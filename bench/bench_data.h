// The raw data every benchmark codes, the same bytes in every program: 16 MiB
// from a fixed seed, made once.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace quorlin::bench {

inline constexpr size_t kDataSize = 16 << 20;

inline const std::string& Data() {
  static const std::string data = [] {
    std::mt19937 random(1);
    std::string bytes(kDataSize, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
  }();
  return data;
}

}  // namespace quorlin::bench
