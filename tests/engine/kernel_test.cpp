// Every kernel must give exactly what the plain kernel gives: the same bytes,
// the same flush points and the same chunk boundaries.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fake_stream.h"
#include "kernel_plain.h"
#include "kernel_x86.h"
#include "kernels.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

class KernelTest : public ::testing::TestWithParam<KernelKind> {
 protected:
  void SetUp() override {
    if (!KernelAvailable(GetParam())) GTEST_SKIP() << KernelName(GetParam()) << " is not available here";
    saved_ = ActiveKernels().kind;
  }
  void TearDown() override { UseKernels(saved_); }

  // Runs `work` with the plain kernels and then with the one under test.
  template <typename Work>
  void Compare(Work work) {
    ASSERT_TRUE(UseKernels(KernelKind::kPlain));
    const auto expected = work();
    ASSERT_TRUE(UseKernels(GetParam()));
    EXPECT_TRUE(work() == expected);
  }

  KernelKind saved_ = KernelKind::kPlain;
};

TEST_P(KernelTest, EncodesFullLinesLikeThePlainKernel) {
  const std::string input = RandomBytes(45 * 130, 1);
  for (int32_t lines : {1, 2, 3, 17, 128, 130}) {
    std::vector<uint8_t> expected(62 * lines), actual(62 * lines + 8, 0xEE);
    EncodeFullLinesPlain(reinterpret_cast<const uint8_t*>(input.data()), lines, expected.data());
    ActiveKernels();
    ASSERT_TRUE(UseKernels(GetParam()));
    ActiveKernels().encodeFullLines(reinterpret_cast<const uint8_t*>(input.data()), lines, actual.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin())) << lines << " lines";
    EXPECT_EQ(actual[62 * lines], 0xEE) << "wrote past the last line";
  }
}

// Text of full lines with every kind of interruption a kernel must stop at.
std::string MixedText(std::mt19937& random) {
  std::string text;
  auto chars = [&](size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
      char c;
      do c = static_cast<char>(random() & 0xFF); while (c == '\r' || c == '\n');
      s += c;
    }
    return s;
  };
  const char* const ends[] = {"\r", "\n", "\r\n", "\n\n", "\r\r\n"};
  for (int line = 0; line < 200; ++line) {
    const unsigned kind = random() % 16;
    std::string body;
    if (kind < 10) body = "M" + chars(60);                  // a full line
    else if (kind == 10) body = "M" + chars(random() % 60); // short
    else if (kind == 11) body = "M" + chars(61 + random() % 5);  // long
    else if (kind == 12) body = "m" + chars(60);            // also 45 bytes, another count character
    else if (kind == 13) body = "`";
    else if (kind == 14) body = "e";
    else body = std::string(1, static_cast<char>(33 + random() % 60)) + chars(random() % 80);
    text += body + ends[random() % 5];
  }
  return text;
}

TEST_P(KernelTest, DecodesRunsLikeThePlainKernel) {
  std::mt19937 random(2);
  for (int round = 0; round < 300; ++round) {
    const std::string text = MixedText(random);
    const int32_t length = static_cast<int32_t>(random() % (text.size() + 1));
    const int32_t maxLines = static_cast<int32_t>(random() % 30);
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<uint8_t> expected(45 * 30 + 16, 0xEE), actual(45 * 30 + 16, 0xEE);
    int32_t expectedConsumed = -1, actualConsumed = -1;
    const int32_t expectedLines = DecodeFullLinesPlain(in, length, maxLines, expected.data(), &expectedConsumed);
    ASSERT_TRUE(UseKernels(GetParam()));
    const int32_t actualLines = ActiveKernels().decodeFullLines(in, length, maxLines, actual.data(), &actualConsumed);
    ASSERT_EQ(actualLines, expectedLines) << "round " << round;
    ASSERT_EQ(actualConsumed, expectedConsumed) << "round " << round;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 45 * expectedLines, actual.begin()));
    EXPECT_EQ(actual[45 * actualLines], 0xEE) << "wrote past the last line";
  }
}

TEST_P(KernelTest, DecodesOneLineLikeThePlainKernel) {
  const std::string chars = RandomBytes(60 * 50, 6);
  for (int line = 0; line < 50; ++line) {
    uint8_t expected[64] = {}, actual[64] = {};
    DecodeLinePlain(reinterpret_cast<const uint8_t*>(chars.data()) + 60 * line, expected);
    ASSERT_TRUE(UseKernels(GetParam()));
    ActiveKernels().decodeLine(reinterpret_cast<const uint8_t*>(chars.data()) + 60 * line, actual);
    EXPECT_TRUE(std::equal(expected, expected + 45, actual)) << "line " << line;
  }
}

TEST_P(KernelTest, FindsLineEndsLikeThePlainKernel) {
  std::mt19937 random(5);
  for (int round = 0; round < 500; ++round) {
    std::string text = RandomBytes(random() % 200, random());
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = 'x';
    }
    if (!text.empty() && random() % 4 != 0) text[random() % text.size()] = random() % 2 ? '\r' : '\n';
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(random() % (text.size() + 1));
    ASSERT_TRUE(UseKernels(GetParam()));
    EXPECT_EQ(ActiveKernels().findLineEnd(in, length), FindLineEndPlain(in, length)) << "round " << round;
  }
}

TEST_P(KernelTest, EncoderWritesTheSameCallsForEveryBlockSize) {
  std::mt19937 random(3);
  for (int32_t size : {1, 3, 4, 5, 44, 45, 46, 100, 1000, 5759, 5760, 5958}) {
    const std::string data = RandomBytes(20000 + random() % 20000, random());
    const std::vector<size_t> pieces = {1 + random() % 7000, 1 + random() % 50, 1 + random() % 9000};
    Compare([&] {
      auto record = NewRecord();
      FakeStream stream;
      OpenEncoder(*record, stream, "k", size);
      WriteInPieces(*record, data, pieces);
      CoderClose(*record);
      return stream.writes;
    });
  }
}

TEST_P(KernelTest, DecoderReturnsTheSameChunks) {
  std::mt19937 random(4);
  auto convert = [](std::string text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\r' ? end : std::string(1, c);
    return out;
  };
  for (int round = 0; round < 24; ++round) {
    const std::string data = RandomBytes(30000 + random() % 30000, random());
    std::string text = EncodeToText(data, "k", round % 3 == 0 ? 5760 : 1 + static_cast<int32_t>(random() % 5958));
    if (round % 4 == 1) text = convert(text, "\n");
    if (round % 4 == 2) text = convert(text, "\r\n");
    if (round % 4 == 3) text.insert(text.size() / 2, "M" + std::string(70, 'x') + "\r\n\r\nshort\r");
    if (round % 6 == 5) text.resize(text.size() * 2 / 3);
    const std::vector<size_t> pieces = {1 + random() % 6000, 1 + random() % 100};
    Compare([&] {
      const Decoded d = DecodeText(text, pieces);
      return std::make_tuple(d.chunks, d.error, d.name, d.reads);
    });
  }
}

// Tells, once per run, which kernels this build and processor offer, so that a
// run on a machine without them shows why their tests were skipped.
class OfferedKernels : public ::testing::Environment {
 public:
  void SetUp() override {
    std::cout << "[ kernels  ] offered here:";
    for (KernelKind kind : {KernelKind::kPlain, KernelKind::kSsse3, KernelKind::kAvx2}) {
      if (KernelAvailable(kind)) std::cout << ' ' << KernelName(kind);
    }
    std::cout << "; in use: " << KernelName(ActiveKernels().kind) << std::endl;
  }
};
const auto* const kOfferedKernels = ::testing::AddGlobalTestEnvironment(new OfferedKernels);

// Every x86 build, the 32-bit ones included, must carry the vector kernels and
// offer each one the processor can run.
TEST(KernelChoice, OffersTheVectorKernelsTheProcessorHas) {
  EXPECT_TRUE(KernelAvailable(KernelKind::kPlain));
#if defined(__x86_64__) || defined(__i386__)
#if !defined(QUORLIN_X86_KERNELS)
  FAIL() << "an x86 build without its vector kernels";
#endif
  EXPECT_EQ(KernelAvailable(KernelKind::kSsse3), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(KernelAvailable(KernelKind::kAvx2), __builtin_cpu_supports("avx2") != 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest, ::testing::Values(KernelKind::kSsse3, KernelKind::kAvx2),
                         [](const auto& info) { return std::string(KernelName(info.param)); });

}  // namespace
}  // namespace quorlin::test
