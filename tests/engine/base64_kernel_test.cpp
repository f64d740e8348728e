// Every base64 kernel must give exactly what the plain one gives: the same
// characters, the same bytes, the same places to stop, and through the coder
// the same writes and the same chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base64_support.h"
#include "fake_stream.h"
#include "every_group.h"
#include "fenced_bytes.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx512/avx512.h"
#include "kernels/plain/plain.h"
#include "kernels/ssse3/ssse3.h"
#include "kernel_kinds.h"
#include "quorlin/kernels.h"
#include "same_bytes.h"
#include "base64_group.h"

namespace quorlin::test {
namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class Base64KernelTest : public ::testing::TestWithParam<KernelKind> {
 protected:
  void SetUp() override {
    QUORLIN_SKIP_UNLESS_RUNS(GetParam());
  }
  const KernelSet& Tested() const { return *KernelsFor(GetParam()); }
};

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST_P(Base64KernelTest, EncodesLinesLikeThePlainKernel) {
  const std::string input = RandomBytes(45 * 130, 21);
  for (int32_t lines : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 128, 130}) {
    std::vector<uint8_t> expected(61 * lines), actual(61 * lines + 8, 0xEE);
    EncodeBase64LinesPlain(Bytes(input), lines, expected.data());
    Tested().encodeBase64Lines(Bytes(input), lines, actual.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin())) << lines << " lines";
    EXPECT_EQ(actual[61 * lines], 0xEE) << "wrote past the last line";
  }
  // Every six-bit value in every position: bytes whose groups run through
  // all 64 values at each of the four places.
  std::string all;
  for (int v = 0; v < 64 * 15; ++v) {
    const unsigned value = static_cast<unsigned>(v % 64);
    const unsigned bits = value << 18 | ((value + 1) % 64) << 12 | ((value + 2) % 64) << 6 | ((value + 3) % 64);
    all += static_cast<char>(bits >> 16);
    all += static_cast<char>(bits >> 8);
    all += static_cast<char>(bits);
  }
  std::vector<uint8_t> plain(61 * 64), tested(61 * 64);
  EncodeBase64LinesPlain(Bytes(all), 64, plain.data());
  Tested().encodeBase64Lines(Bytes(all), 64, tested.data());
  EXPECT_TRUE(plain == tested);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 8), "ABCDBCDE");
}

// Groups of the alphabet, with characters of every byte value planted among
// them, "=" and line ends included: the kernel decodes the same groups, stops
// at the same one and writes nothing past the groups' bytes.
const LineEnd kLineEnds[] = {LineEnd::kCr, LineEnd::kLf, LineEnd::kCrLf};

TEST(PlainBase64KernelTest, WritesEveryLineEndAsThePluginTextMapped) {
  const std::string input = RandomBytes(45 * 9, 6);
  std::string plugin(61 * 9, '\0');
  EncodeBase64LinesPlain(Bytes(input), 9, reinterpret_cast<uint8_t*>(plugin.data()));
  for (const LineEnd end : kLineEnds) {
    std::string expected;
    for (char c : plugin) expected += c != '\r' ? std::string(1, c) : end == LineEnd::kLf ? "\n" : end == LineEnd::kCrLf ? "\r\n" : "\r";
    std::string actual((60 + LineEndLength(end)) * 9, '\0');
    EncodeStyledBase64LinesPlain(Bytes(input), 9, reinterpret_cast<uint8_t*>(actual.data()), TextStyle{end, true});
    EXPECT_EQ(actual, expected) << int(end);
  }
}

// The plain kernels work by tables; the group coders of base64_group.h are
// what they must agree with. Every three bytes, each at every place of a
// line, and every byte value as each character of a line: its value, or
// where a group outside the alphabet stops the decoders.
TEST(PlainBase64KernelTest, EncodesEveryGroupAsTheGroupCoder) {
  ExpectEveryGroupAsTheGroupCoder(EncodeBase64LinesPlain, 61, 0,
                                  [](const uint8_t* bytes, uint8_t* chars) { EncodeBase64Group(bytes, chars); });
}

TEST(PlainBase64KernelTest, DecodesEveryCharacterAsTheGroupCoder) {
  for (int c = 0; c < 256; ++c) {
    for (int at = 0; at < 60; ++at) {
      uint8_t line[61];
      for (int i = 0; i < 60; ++i) line[i] = static_cast<uint8_t>(kAlphabet[(i * 11 + c) % 64]);
      line[at] = static_cast<uint8_t>(c);
      line[60] = '\r';
      uint8_t expected[45] = {};
      int32_t good = 0;
      while (good < 15 && DecodeBase64Group(line + 4 * good, expected + 3 * good)) ++good;
      uint8_t groups[45];
      std::memset(groups, 0xEE, sizeof groups);
      ASSERT_EQ(DecodeBase64GroupsPlain(line, 15, groups), good) << c << " at " << at;
      EXPECT_EQ(std::memcmp(groups, expected, 3 * static_cast<size_t>(good)), 0) << c << " at " << at;
      EXPECT_TRUE(std::all_of(groups + 3 * good, groups + 45, [](uint8_t b) { return b == 0xEE; }))
          << "wrote for a group it did not decode: " << c << " at " << at;
      uint8_t run[45];
      int32_t used = -1;
      ASSERT_EQ(DecodeBase64LinesPlain(line, 61, 1, run, &used), good == 15 ? 1 : 0) << c << " at " << at;
      if (good == 15) {
        EXPECT_EQ(std::memcmp(run, expected, 45), 0) << c << " at " << at;
      }
    }
  }
}

TEST_P(Base64KernelTest, EncodesEveryLineEndLikeThePlainKernel) {
  const std::string input = RandomBytes(45 * 130, 22);
  for (const LineEnd end : kLineEnds) {
    const int32_t length = 60 + LineEndLength(end);
    for (int32_t lines : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 24, 130}) {
      std::vector<uint8_t> expected(length * lines), actual(length * lines + 8, 0xEE);
      EncodeStyledBase64LinesPlain(Bytes(input), lines, expected.data(), TextStyle{end, false});
      Tested().encodeStyledBase64Lines(Bytes(input), lines, actual.data(), TextStyle{end, false});
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin())) << lines << " lines, " << int(end);
      EXPECT_EQ(actual[length * lines], 0xEE) << "wrote past the last line";
    }
  }
}

// Every byte value at every place of eight lines (vector kernels take eight
// lines as one block, whose places are each stored their own way): 256
// blocks, byte p of block b being p + b, and three lines after them, with
// every line end.
TEST_P(Base64KernelTest, EncodesEveryByteValueAtEveryPlaceOfEightLines) {
  constexpr int32_t kLines = 256 * 8 + 3;
  std::string input = RandomBytes(45 * static_cast<size_t>(kLines), 23);
  for (size_t at = 0; at < 256 * 360; ++at) input[at] = static_cast<char>((at % 360 + at / 360) & 0xff);
  for (const LineEnd end : kLineEnds) {
    const size_t length = static_cast<size_t>(60 + LineEndLength(end));
    std::vector<uint8_t> expected(length * kLines), actual(length * kLines);
    EncodeStyledBase64LinesPlain(Bytes(input), kLines, expected.data(), TextStyle{end, false});
    Tested().encodeStyledBase64Lines(Bytes(input), kLines, actual.data(), TextStyle{end, false});
    const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_EQ(differ.first, expected.end()) << "character " << differ.first - expected.begin() << ", line end "
                                            << int(end);
  }
}

TEST_P(Base64KernelTest, DecodesGroupsLikeThePlainKernel) {
  std::mt19937 random(22);
  for (int round = 0; round < 3000; ++round) {
    const int32_t groups = static_cast<int32_t>(random() % 40);
    std::string chars;
    for (int32_t i = 0; i < 4 * groups; ++i) chars += kAlphabet[random() % 64];
    if (groups > 0 && round % 4 != 0) chars[random() % chars.size()] = static_cast<char>(round % 256);
    std::vector<uint8_t> expected(3 * groups + 40, 0xEE), actual(3 * groups + 40, 0xEE);
    const int32_t plain = DecodeBase64GroupsPlain(Bytes(chars), groups, expected.data());
    const int32_t tested = Tested().decodeBase64Groups(Bytes(chars), groups, actual.data());
    ASSERT_EQ(tested, plain) << "round " << round;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 3 * plain, actual.begin())) << "round " << round;
    EXPECT_TRUE(std::all_of(actual.begin() + 3 * groups, actual.end(), [](uint8_t b) { return b == 0xEE; }))
        << "wrote past the groups, round " << round;
  }
}

// Each byte value at each place of a group, and of a whole line.
TEST_P(Base64KernelTest, TellsEveryByteValueAsThePlainKernelDoes) {
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 60; ++at) {
      std::string line(60, 'A');
      for (size_t i = 0; i < 60; ++i) line[i] = kAlphabet[(i * 7 + static_cast<size_t>(value)) % 64];
      line[at] = static_cast<char>(value);
      uint8_t expected[48] = {}, actual[48] = {};
      const int32_t plain = DecodeBase64GroupsPlain(Bytes(line), 15, expected);
      ASSERT_EQ(Tested().decodeBase64Groups(Bytes(line), 15, actual), plain) << value << " at " << at;
      EXPECT_EQ(plain,
                kAlphabet.find(static_cast<char>(value)) != std::string::npos ? 15 : static_cast<int32_t>(at / 4));
      EXPECT_EQ(std::memcmp(expected, actual, 3 * static_cast<size_t>(plain)), 0);
      const std::string text = line + "\r";
      int32_t plainUsed = -1, testedUsed = -1;
      EXPECT_EQ(Tested().decodeBase64Lines(Bytes(text), 61, 1, actual, &testedUsed),
                DecodeBase64LinesPlain(Bytes(text), 61, 1, expected, &plainUsed));
      EXPECT_EQ(testedUsed, plainUsed);
    }
  }
}

// Text of full lines with every kind of interruption a line kernel must stop
// at: a character outside the alphabet, padding, a line shorter or longer, a
// line end where a full line's would not be.
std::string MixedText(std::mt19937& random) {
  auto chars = [&](size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += kAlphabet[random() % 64];
    return s;
  };
  const char* const ends[] = {"\r", "\n", "\r\n", "\n\n", "\r\r\n"};
  std::string text;
  for (int line = 0; line < 200; ++line) {
    const unsigned kind = random() % 16;
    std::string body;
    if (kind < 9)
      body = chars(60);
    else if (kind == 9)
      body = chars(random() % 60);
    else if (kind == 10)
      body = chars(61 + random() % 20);
    else if (kind == 11)
      body = chars(56) + "QQ==";
    else if (kind == 12)
      body = "====";
    else if (kind == 13) {
      body = chars(60);
      body[random() % 60] = static_cast<char>(random() % 256);
      if (body.find_first_of("\r\n") != std::string::npos) body = chars(60);
    } else if (kind == 14) {
      const size_t first = random() % 59;
      body = chars(first) + ends[random() % 2] + chars(59 - first);
    } else {
      body = chars(76);
    }
    text += body + ends[random() % 5];
  }
  return text;
}

TEST_P(Base64KernelTest, DecodesLineRunsLikeThePlainKernel) {
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    const std::string text = MixedText(random);
    const int32_t length = static_cast<int32_t>(random() % (text.size() + 1));
    const int32_t maxLines = static_cast<int32_t>(random() % 30);
    std::vector<uint8_t> expected(45 * 30 + 16, 0xEE), actual(45 * 30 + 16, 0xEE);
    int32_t expectedUsed = -1, actualUsed = -1;
    const int32_t expectedLines = DecodeBase64LinesPlain(Bytes(text), length, maxLines, expected.data(), &expectedUsed);
    const int32_t actualLines = Tested().decodeBase64Lines(Bytes(text), length, maxLines, actual.data(), &actualUsed);
    ASSERT_EQ(actualLines, expectedLines) << "round " << round;
    ASSERT_EQ(actualUsed, expectedUsed) << "round " << round;
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 45 * expectedLines, actual.begin()));
    // A line it stops at may have been written, but nothing after it.
    EXPECT_TRUE(
        std::all_of(actual.begin() + 45 * (actualLines + 1), actual.end(), [](uint8_t b) { return b == 0xEE; }));
  }
}

#if !defined(_WIN32)
TEST_P(Base64KernelTest, StaysWithinItsBuffers) {
  const KernelSet& kernels = Tested();
  for (const Fence fence : {Fence::kAfter, Fence::kBefore}) {
    for (int32_t lines : {1, 2, 3, 4, 5, 7, 8, 9, 16, 24}) {
      const std::string data = RandomBytes(45 * static_cast<size_t>(lines), static_cast<unsigned>(lines) + 24);
      FencedBytes bytes(data.size(), fence), text(61 * static_cast<size_t>(lines), fence),
          decoded(data.size(), fence);
      ASSERT_NE(bytes.data(), nullptr);
      ASSERT_NE(text.data(), nullptr);
      ASSERT_NE(decoded.data(), nullptr);
      std::memcpy(bytes.data(), data.data(), data.size());
      kernels.encodeBase64Lines(bytes.data(), lines, text.data());
      std::vector<uint8_t> expected(61 * static_cast<size_t>(lines));
      EncodeBase64LinesPlain(bytes.data(), lines, expected.data());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), text.data())) << lines << " lines";
      // The text starts at the fence, or ends with the last line's carriage
      // return right at it.
      int32_t used = -1;
      EXPECT_EQ(kernels.decodeBase64Lines(text.data(), 61 * lines, lines, decoded.data(), &used), lines);
      EXPECT_EQ(used, 61 * lines);
      EXPECT_EQ(std::memcmp(decoded.data(), data.data(), data.size()), 0) << lines << " lines";
    }
  }
  for (const Fence fence : {Fence::kAfter, Fence::kBefore}) {
    for (int32_t groups = 0; groups < 40; ++groups) {
      const std::string data = RandomBytes(3 * static_cast<size_t>(groups), static_cast<unsigned>(groups) + 25);
      const std::string lines = ReferenceBase64Lines(data);
      std::string chars;
      for (char c : lines) {
        if (c != '\r') chars += c;
      }
      FencedBytes in(chars.size(), fence), out(data.size(), fence);
      ASSERT_NE(in.data(), nullptr);
      ASSERT_NE(out.data(), nullptr);
      std::memcpy(in.data(), chars.data(), chars.size());
      EXPECT_EQ(kernels.decodeBase64Groups(in.data(), groups, out.data()), groups);
      EXPECT_EQ(std::memcmp(out.data(), data.data(), data.size()), 0) << groups << " groups";
    }
  }
}
#endif

TEST_P(Base64KernelTest, EncoderWritesTheSameCallsForEveryBlockSize) {
  std::mt19937 random(26);
  for (int32_t size : {1, 4, 5, 60, 61, 122, 123, 1000, 5760, 5958}) {
    const std::string data = RandomBytes(20000 + random() % 20000, random());
    const std::vector<size_t> pieces = {1 + random() % 7000, 1 + random() % 50, 1 + random() % 9000};
    std::vector<std::string> writes[2];
    const KernelKind kinds[2] = {KernelKind::kPlain, GetParam()};
    for (int i = 0; i < 2; ++i) {
      const KernelKind kind = kinds[i];
      auto record = NewRecord();
      FakeStream stream;
      stream.kernels = kind;
      OpenBase64Encoder(*record, stream, "k", size);
      ASSERT_EQ(record->kernels->kind, kind);
      WriteInPieces(*record, data, pieces);
      CoderClose(*record);
      writes[i] = stream.writes;
    }
    EXPECT_TRUE(writes[0] == writes[1]) << "block size " << size;
  }
}

TEST_P(Base64KernelTest, DecoderReturnsTheSameChunks) {
  std::mt19937 random(27);
  for (int round = 0; round < 24; ++round) {
    const std::string data = RandomBytes(30000 + random() % 30000, random());
    std::string text = EncodeBase64ToText(data, "k");
    if (round % 4 == 1) text = Rewrapped(text, 76, "\n");
    if (round % 4 == 2) text = Rewrapped(text, 60, "\r\n");
    if (round % 4 == 3) text = Rewrapped(text, 1 + random() % 200, "\r\n");
    if (round % 6 == 5) text.insert(text.size() / 2, "Q!");
    if (round % 5 == 4) text.resize(text.size() * 2 / 3);
    const std::vector<size_t> pieces = {1 + random() % 6000, 1 + random() % 100};
    const Decoded plain = DecodeText(text, pieces, KernelKind::kPlain);
    const Decoded tested = DecodeText(text, pieces, GetParam());
    EXPECT_TRUE(std::tie(plain.chunks, plain.error, plain.name, plain.reads) ==
                std::tie(tested.chunks, tested.error, tested.name, tested.reads))
        << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Base64KernelTest, ::testing::ValuesIn(kKernelKinds), KindTestName);

}  // namespace
}  // namespace quorlin::test
