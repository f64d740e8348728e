// Each form of the portable-text mapping, forced by kernel kind, maps every
// byte exactly as a byte-at-a-time mapping does, at every length and offset.
#include <gtest/gtest.h>

#include <string>

#include "kernel_kind_printer.h"
#include "random_bytes.h"
#include "same_bytes.h"
#include "text_mapping.h"

namespace quorlin::test {
namespace {

std::string MappedByteByByte(const std::string& in, bool lineFeeds) {
  std::string out = in;
  for (char& c : out) {
    if (c == ' ') c = '`';
    if (lineFeeds && c == '\r') c = '\n';
  }
  return out;
}

// Every byte value, and the two mapped ones far more often than at random.
std::string TextLike(size_t size, unsigned seed) {
  std::string text = RandomBytes(size, seed);
  for (size_t i = 0; i < size; i += 3) text[i] = i % 2 ? ' ' : '\r';
  return text;
}

class TextMappingTest : public ::testing::TestWithParam<KernelKind> {};

TEST_P(TextMappingTest, MapsLikeTheByteByByteMapping) {
  if (!KernelAvailable(GetParam())) GTEST_SKIP() << KernelName(GetParam()) << " is not available here";
  const tool::MapTextFn map = tool::MappingFor(GetParam());
  const std::string text = TextLike(4096 + 64, 5);
  for (bool lineFeeds : {false, true}) {
    for (size_t offset : {0u, 1u, 7u, 31u}) {
      for (size_t size : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 62u, 64u, 127u, 128u, 129u, 300u, 4096u}) {
        const std::string in = text.substr(offset, size);
        std::string out(size + 16, '\xEE');
        map(in.data(), size, out.data(), lineFeeds);
        const std::string label = "size " + std::to_string(size) + ", offset " + std::to_string(offset) +
                                  (lineFeeds ? ", line feeds" : "");
        EXPECT_TRUE(SameBytes(out.substr(0, size), MappedByteByByte(in, lineFeeds))) << label;
        EXPECT_EQ(out.substr(size), std::string(16, '\xEE')) << label << ": wrote past the end";
      }
    }
  }
}

// Every value of a byte stays what it is unless it is mapped.
TEST_P(TextMappingTest, LeavesEveryOtherByteValue) {
  if (!KernelAvailable(GetParam())) GTEST_SKIP() << KernelName(GetParam()) << " is not available here";
  std::string all;
  for (int round = 0; round < 2; ++round) {
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  }
  for (bool lineFeeds : {false, true}) {
    std::string out(all.size(), '\0');
    tool::MappingFor(GetParam())(all.data(), all.size(), out.data(), lineFeeds);
    EXPECT_TRUE(SameBytes(out, MappedByteByByte(all, lineFeeds))) << (lineFeeds ? "line feeds" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextMappingTest,
                         ::testing::Values(KernelKind::kPlain, KernelKind::kSsse3, KernelKind::kAvx2, KernelKind::kNeon),
                         [](const auto& info) { return std::string(KernelName(info.param)); });

}  // namespace
}  // namespace quorlin::test
