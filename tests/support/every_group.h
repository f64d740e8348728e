// Every one of the 2^24 groups of three bytes, each at every place of a line,
// through a line encoder, held to the group coder it must agree with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quorlin::test {

// `encodeLines(bytes, lines, text)` writes lines of `lineLength` characters
// whose groups start `groupsAt` characters into the line; `encodeGroup(bytes,
// chars)` is the group coder.
template <typename EncodeLines, typename EncodeGroup>
void ExpectEveryGroupAsTheGroupCoder(EncodeLines encodeLines, size_t lineLength, size_t groupsAt,
                                     EncodeGroup encodeGroup) {
  constexpr uint32_t kGroups = 1u << 24;
  constexpr uint32_t kLinesAtOnce = 4096;
  std::vector<uint8_t> bytes(kLinesAtOnce * 45), text(kLinesAtOnce * lineLength);
  uint8_t expected[4];
  uint32_t value = 0;
  for (uint32_t first = 0; first < kGroups; first += kLinesAtOnce * 15) {
    for (uint32_t g = 0; g < kLinesAtOnce * 15; ++g) {
      const uint32_t v = (first + g) % kGroups;
      bytes[3 * g] = static_cast<uint8_t>(v >> 16);
      bytes[3 * g + 1] = static_cast<uint8_t>(v >> 8);
      bytes[3 * g + 2] = static_cast<uint8_t>(v);
    }
    encodeLines(bytes.data(), static_cast<int32_t>(kLinesAtOnce), text.data());
    for (uint32_t g = 0; g < kLinesAtOnce * 15; ++g, ++value) {
      encodeGroup(&bytes[3 * g], expected);
      const uint8_t* actual = &text[lineLength * (g / 15) + groupsAt + 4 * (g % 15)];
      ASSERT_EQ(std::memcmp(actual, expected, 4), 0) << "group " << value % kGroups << " at place " << g % 15;
    }
  }
}

}  // namespace quorlin::test
