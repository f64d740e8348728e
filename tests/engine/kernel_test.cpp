// Every kernel must give exactly what the plain kernel gives: the same bytes,
// the same flush points and the same chunk boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fake_stream.h"
#include "every_group.h"
#include "fenced_bytes.h"
#include "kernel_kinds.h"
#include "kernels/neon/neon.h"
#include "kernels/plain/plain.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx512/avx512.h"
#include "kernels/ssse3/ssse3.h"
#include "quorlin/kernels.h"
#include "same_bytes.h"
#include "uu_group.h"

namespace quorlin::test {
namespace {

class KernelTest : public ::testing::TestWithParam<KernelKind> {
 protected:
  void SetUp() override {
    QUORLIN_SKIP_UNLESS_RUNS(GetParam());
  }

  const KernelSet& Tested() const { return *KernelsFor(GetParam()); }

  // Runs `work` on coders of the plain kernels and then on coders of the one
  // under test.
  template <typename Work>
  void Compare(Work work) {
    const auto expected = work(KernelKind::kPlain);
    EXPECT_TRUE(work(GetParam()) == expected);
  }
};

TEST_P(KernelTest, EncodesFullLinesLikeThePlainKernel) {
  const std::string input = RandomBytes(45 * 130, 1);
  for (int32_t lines : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 24, 128, 130}) {
    std::vector<uint8_t> expected(62 * lines), actual(62 * lines + 8, 0xEE);
    EncodeFullLinesPlain(reinterpret_cast<const uint8_t*>(input.data()), lines, expected.data());
    Tested().encodeFullLines(reinterpret_cast<const uint8_t*>(input.data()), lines, actual.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin())) << lines << " lines";
    EXPECT_EQ(actual[62 * lines], 0xEE) << "wrote past the last line";
  }
}

// Every line end and zero character a kernel writes.
const TextStyle kStyles[] = {{LineEnd::kCr, false}, {LineEnd::kCr, true},   {LineEnd::kLf, false},
                             {LineEnd::kLf, true},  {LineEnd::kCrLf, false}, {LineEnd::kCrLf, true}};

// The plug-in's text in `style`: each space "`" when asked, each carriage
// return the style's line end.
std::vector<uint8_t> InStyle(const std::vector<uint8_t>& pluginText, TextStyle style) {
  std::vector<uint8_t> text;
  for (uint8_t c : pluginText) {
    if (c == '\r' && style.lineEnd == LineEnd::kLf) {
      text.push_back('\n');
    } else if (c == '\r' && style.lineEnd == LineEnd::kCrLf) {
      text.push_back('\r');
      text.push_back('\n');
    } else {
      text.push_back(c == ' ' && style.backquoteZero ? '`' : c);
    }
  }
  return text;
}

// Bytes with many zero six-bit values among random ones.
std::string BytesWithZeros(size_t count, unsigned seed) {
  std::string bytes = RandomBytes(count, seed);
  for (size_t i = 0; i < count; i += 7) bytes[i] = static_cast<char>(bytes[i] & 0x03);
  return bytes;
}

TEST(PlainKernelTest, WritesEveryStyleAsThePluginTextMapped) {
  const std::string input = BytesWithZeros(45 * 9, 5);
  std::vector<uint8_t> plugin(62 * 9);
  EncodeFullLinesPlain(reinterpret_cast<const uint8_t*>(input.data()), 9, plugin.data());
  ASSERT_NE(std::find(plugin.begin(), plugin.end(), ' '), plugin.end()) << "the input gives no zero value";
  for (const TextStyle style : kStyles) {
    const int32_t length = 61 + LineEndLength(style.lineEnd);
    std::vector<uint8_t> actual(length * 9);
    EncodeStyledLinesPlain(reinterpret_cast<const uint8_t*>(input.data()), 9, actual.data(), style);
    EXPECT_TRUE(actual == InStyle(plugin, style)) << int(style.lineEnd) << " " << style.backquoteZero;
  }
}

// The plain kernels work by tables; the group coders of uu_group.h, which
// work by shifts, are what they must agree with. Every three bytes, each at
// every place of a line (the table encoder takes six at a time and the last
// group alone), and every byte value as each character of a line.
TEST(PlainKernelTest, EncodesEveryGroupAsTheGroupCoder) {
  ExpectEveryGroupAsTheGroupCoder(EncodeFullLinesPlain, 62, 1,
                                  [](const uint8_t* bytes, uint8_t* chars) { EncodeGroupChars(bytes, chars); });
}

TEST(PlainKernelTest, DecodesEveryCharacterAsTheGroupCoder) {
  for (int c = 0; c < 256; ++c) {
    for (int at = 0; at < 60; ++at) {
      uint8_t line[62] = {'M'};
      for (int i = 0; i < 60; ++i) line[1 + i] = static_cast<uint8_t>(32 + (i * 11 + c) % 64);
      line[1 + at] = static_cast<uint8_t>(c);
      line[61] = '\r';
      uint8_t expected[45];
      for (int g = 0; g < 15; ++g) DecodeGroupBytes(line + 1 + 4 * g, expected + 3 * g);
      uint8_t one[64];
      DecodeLinePlain(line + 1, one);
      EXPECT_EQ(std::memcmp(one, expected, 45), 0) << c << " at " << at;
      // The run decoder takes no line that holds a line end, and writes
      // nothing for it.
      uint8_t run[45];
      std::memset(run, 0xEE, sizeof run);
      int32_t used = -1;
      const bool lineEnd = c == '\r' || c == '\n';
      ASSERT_EQ(DecodeFullLinesPlain(line, 62, 1, run, &used), lineEnd ? 0 : 1) << c << " at " << at;
      if (lineEnd) {
        EXPECT_TRUE(std::all_of(run, run + 45, [](uint8_t b) { return b == 0xEE; })) << c << " at " << at;
      } else {
        EXPECT_EQ(std::memcmp(run, expected, 45), 0) << c << " at " << at;
      }
    }
  }
}

TEST_P(KernelTest, EncodesEveryStyleLikeThePlainKernel) {
  const std::string input = BytesWithZeros(45 * 130, 2);
  for (const TextStyle style : kStyles) {
    const int32_t length = 61 + LineEndLength(style.lineEnd);
    for (int32_t lines : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 24, 130}) {
      std::vector<uint8_t> expected(length * lines), actual(length * lines + 8, 0xEE);
      EncodeStyledLinesPlain(reinterpret_cast<const uint8_t*>(input.data()), lines, expected.data(), style);
      Tested().encodeStyledLines(reinterpret_cast<const uint8_t*>(input.data()), lines, actual.data(), style);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin()))
          << lines << " lines, line end " << int(style.lineEnd) << ", backquote " << style.backquoteZero;
      EXPECT_EQ(actual[length * lines], 0xEE) << "wrote past the last line";
    }
  }
}

// Every byte value at every place of eight lines (vector kernels take eight
// lines as one block, whose places are each stored their own way): 256
// blocks, byte p of block b being p + b, and three lines after them, in
// every style.
TEST_P(KernelTest, EncodesEveryByteValueAtEveryPlaceOfEightLines) {
  constexpr int32_t kLines = 256 * 8 + 3;
  std::string input = RandomBytes(45 * static_cast<size_t>(kLines), 3);
  for (size_t at = 0; at < 256 * 360; ++at) input[at] = static_cast<char>((at % 360 + at / 360) & 0xff);
  for (const TextStyle style : kStyles) {
    const size_t length = static_cast<size_t>(61 + LineEndLength(style.lineEnd));
    std::vector<uint8_t> expected(length * kLines), actual(length * kLines);
    EncodeStyledLinesPlain(reinterpret_cast<const uint8_t*>(input.data()), kLines, expected.data(), style);
    Tested().encodeStyledLines(reinterpret_cast<const uint8_t*>(input.data()), kLines, actual.data(), style);
    const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_EQ(differ.first, expected.end()) << "character " << differ.first - expected.begin() << ", line end "
                                            << int(style.lineEnd) << ", backquote " << style.backquoteZero;
  }
}

// Text of full lines with every kind of interruption a kernel must stop at.
// Its characters are any bytes but line ends, or, as an encoder writes them,
// characters of the UU alphabet with a rare control byte among them; kernels
// may take lines of the second kind by a faster path.
std::string MixedText(std::mt19937& random, bool likeEncoded) {
  std::string text;
  auto chars = [&](size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
      char c;
      if (likeEncoded) {
        c = random() % 200 == 0 ? static_cast<char>(random() % 14) : static_cast<char>(32 + random() % 64);
        if (c == '\r' || c == '\n') c = '\t';
      } else {
        do c = static_cast<char>(random() & 0xFF); while (c == '\r' || c == '\n');
      }
      s += c;
    }
    return s;
  };
  const char* const ends[] = {"\r", "\n", "\r\n", "\n\n", "\r\r\n"};
  for (int line = 0; line < 200; ++line) {
    const unsigned kind = random() % 17;
    std::string body;
    if (kind < 10) body = "M" + chars(60);                  // a full line
    else if (kind == 10) body = "M" + chars(random() % 60); // short
    else if (kind == 11) body = "M" + chars(61 + random() % 5);  // long
    else if (kind == 12) body = "m" + chars(60);            // also 45 bytes, another count character
    else if (kind == 13) body = "`";
    else if (kind == 14) body = "e";
    else if (kind == 15) body = std::string(1, static_cast<char>(33 + random() % 60)) + chars(random() % 80);
    else {
      // A short line and the next one, as long together as a full line: the
      // second one's end is where a full line's would be.
      const size_t first = random() % 59;
      body = "M" + chars(first) + ends[random() % 2] + chars(59 - first);
    }
    text += body + ends[random() % 5];
  }
  return text;
}

TEST_P(KernelTest, DecodesRunsLikeThePlainKernel) {
  std::mt19937 random(2);
  for (int round = 0; round < 300; ++round) {
    const std::string text = MixedText(random, round % 2 == 1);
    const int32_t length = static_cast<int32_t>(random() % (text.size() + 1));
    const int32_t maxLines = static_cast<int32_t>(random() % 30);
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<uint8_t> expected(45 * 30 + 16, 0xEE), actual(45 * 30 + 16, 0xEE);
    int32_t expectedConsumed = -1, actualConsumed = -1;
    const int32_t expectedLines = DecodeFullLinesPlain(in, length, maxLines, expected.data(), &expectedConsumed);
    const int32_t actualLines = Tested().decodeFullLines(in, length, maxLines, actual.data(), &actualConsumed);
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
    Tested().decodeLine(reinterpret_cast<const uint8_t*>(chars.data()) + 60 * line, actual);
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
    EXPECT_EQ(Tested().findLineEnd(in, length), FindLineEndPlain(in, length)) << "round " << round;
  }
}

#if !defined(_WIN32)
TEST_P(KernelTest, StaysWithinItsBuffers) {
  const KernelSet& kernels = Tested();
  for (const Fence fence : {Fence::kAfter, Fence::kBefore}) {
    for (int32_t lines : {1, 2, 3, 7, 8, 9, 16, 24}) {
      const std::string data = RandomBytes(45 * static_cast<size_t>(lines), static_cast<unsigned>(lines));
      FencedBytes bytes(data.size(), fence), text(62 * static_cast<size_t>(lines), fence),
          decoded(data.size(), fence);
      ASSERT_NE(bytes.data(), nullptr);
      ASSERT_NE(text.data(), nullptr);
      ASSERT_NE(decoded.data(), nullptr);
      std::memcpy(bytes.data(), data.data(), data.size());
      kernels.encodeFullLines(bytes.data(), lines, text.data());
      std::vector<uint8_t> expected(62 * static_cast<size_t>(lines));
      EncodeFullLinesPlain(bytes.data(), lines, expected.data());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), text.data())) << lines << " lines";

      // The text starts at the fence, or ends with the last line's carriage
      // return right at it.
      int32_t consumed = -1;
      EXPECT_EQ(kernels.decodeFullLines(text.data(), 62 * lines, lines, decoded.data(), &consumed), lines);
      EXPECT_EQ(consumed, 62 * lines);
      EXPECT_EQ(std::memcmp(decoded.data(), data.data(), data.size()), 0) << lines << " lines";
    }
  }
  FencedBytes line(60), lineOut(64);
  ASSERT_NE(line.data(), nullptr);
  ASSERT_NE(lineOut.data(), nullptr);
  const std::string chars = RandomBytes(60, 9);
  std::memcpy(line.data(), chars.data(), 60);
  uint8_t plain[64];
  DecodeLinePlain(line.data(), plain);
  kernels.decodeLine(line.data(), lineOut.data());
  EXPECT_EQ(std::memcmp(lineOut.data(), plain, 45), 0);
  for (int32_t length : {0, 1, 15, 16, 17, 61, 100}) {
    FencedBytes noEnd(static_cast<size_t>(length));
    ASSERT_NE(noEnd.data(), nullptr);
    std::memset(noEnd.data(), 'x', static_cast<size_t>(length));
    EXPECT_EQ(kernels.findLineEnd(noEnd.data(), length), length);
  }
  // The longest run a host string can hold, in pages of zeros never written
  // (so they cost no memory), without a line end: the scan ends at its end.
  if (sizeof(void*) >= 8) {
    constexpr int32_t kLongest = INT32_MAX;
    FencedBytes zeros(static_cast<size_t>(kLongest));
    ASSERT_NE(zeros.data(), nullptr);
    EXPECT_EQ(kernels.findLineEnd(zeros.data(), kLongest), kLongest);
    EXPECT_EQ(FindLineEndPlain(zeros.data(), kLongest), kLongest);
  }
}
#endif

TEST_P(KernelTest, EncoderWritesTheSameCallsForEveryBlockSize) {
  std::mt19937 random(3);
  for (int32_t size : {1, 3, 4, 5, 44, 45, 46, 100, 1000, 5759, 5760, 5958}) {
    const std::string data = RandomBytes(20000 + random() % 20000, random());
    const std::vector<size_t> pieces = {1 + random() % 7000, 1 + random() % 50, 1 + random() % 9000};
    Compare([&](KernelKind kind) {
      auto record = NewRecord();
      FakeStream stream;
      stream.kernels = kind;
      OpenEncoder(*record, stream, "k", size);
      EXPECT_EQ(record->kernels->kind, kind);  // else the kernels would be compared with themselves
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
    Compare([&](KernelKind kind) {
      const Decoded d = DecodeText(text, pieces, kind);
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
    for (KernelKind kind : kKernelKinds) {
      if (KernelAvailable(kind)) std::cout << ' ' << KernelName(kind);
    }
    std::cout << "; chosen: " << KernelName(FastestKernels().kind) << std::endl;
  }
};
const auto* const kOfferedKernels = ::testing::AddGlobalTestEnvironment(new OfferedKernels);

// Every x86 build, the 32-bit ones included, must carry the vector kernels and
// offer each one the processor can run; every 64-bit ARM build the NEON
// kernels, which every such processor runs.
TEST(KernelChoice, OffersTheVectorKernelsTheProcessorHas) {
  EXPECT_TRUE(KernelAvailable(KernelKind::kPlain));
#if defined(__x86_64__) || defined(__i386__)
#if !defined(QUORLIN_X86_KERNELS)
  FAIL() << "an x86 build without its vector kernels";
#endif
  EXPECT_EQ(KernelAvailable(KernelKind::kSsse3), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(KernelAvailable(KernelKind::kAvx2), __builtin_cpu_supports("avx2") != 0);
  // GCC's own test of these features also asks whether the system saves
  // the registers.
  EXPECT_EQ(KernelAvailable(KernelKind::kAvx512), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                                      __builtin_cpu_supports("avx512vl") &&
                                                      __builtin_cpu_supports("avx512vbmi"));
#endif
#if defined(__aarch64__)
#if !defined(QUORLIN_NEON_KERNELS)
  FAIL() << "a 64-bit ARM build without its NEON kernels";
#endif
  EXPECT_TRUE(KernelAvailable(KernelKind::kNeon));
#endif
}

// Unless told otherwise, the coder uses the widest kernels on offer, but for
// the AVX-512 ones, which are used only when forced until a processor that
// runs them has measured them faster than AVX2's.
TEST(KernelChoice, StartsWithTheWidestKernelsOffered) {
  KernelKind widest = KernelKind::kPlain;
  // kKernelKinds runs from the narrowest to the widest.
  for (KernelKind kind : kKernelKinds) {
    if (KernelAvailable(kind) && kind != KernelKind::kAvx512) widest = kind;
  }
  EXPECT_EQ(std::string(KernelName(FastestKernels().kind)), KernelName(widest));
  auto record = NewRecord();
  ResetCoder(*record, false);
  EXPECT_EQ(record->kernels->kind, widest);
}

// A kind is chosen for one coder alone, and only when it can run here.
TEST(KernelChoice, IsPerCoder) {
  auto plain = NewRecord();
  auto other = NewRecord();
  ResetCoder(*plain, true);
  ResetCoder(*other, true);
  ASSERT_TRUE(ChooseKernels(*plain, KernelKind::kPlain));
  EXPECT_EQ(plain->kernels->kind, KernelKind::kPlain);
  EXPECT_EQ(other->kernels, &FastestKernels());
  for (KernelKind kind : VectorKernelKinds()) {
    if (KernelAvailable(kind)) continue;
    EXPECT_FALSE(ChooseKernels(*plain, kind)) << KernelName(kind);
    EXPECT_EQ(plain->kernels->kind, KernelKind::kPlain) << KernelName(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest, ::testing::ValuesIn(VectorKernelKinds()), KindTestName);

}  // namespace
}  // namespace quorlin::test
