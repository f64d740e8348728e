#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "encoding_cases.h"
#include "fake_stream.h"
#include "quorlin/coder.h"
#include "reference_coder.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

class ExactTextTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ExactTextTest, IsByteExactWhateverThePieces) {
  const EncodingCase& c = GetParam();
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {7}, {2, 50}, {99, 1, 3}, {100}}) {
    EXPECT_EQ(EncodeToText(c.data, c.name.value_or(""), c.outBufferSize, pieces), c.text) << "pieces starting " << (pieces.empty() ? 0 : pieces[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoder, ExactTextTest, ::testing::ValuesIn(EncodingCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The count characters of the data lines, in order.
std::string LineCounts(const std::string& text) {
  std::string counts;
  size_t start = text.find('\r') + 1;
  while (start < text.size()) {
    const size_t end = text.find('\r', start);
    counts += text[start];
    start = end + 1;
  }
  return counts;
}

TEST(Encoder, EachBlockStartsANewLine) {
  // Blocks of 100: lines of 45, 45 and 10 bytes, then the last 50 as 45 and 5.
  EXPECT_EQ(LineCounts(EncodeToText(RandomBytes(250, 1), "n", 100, {33})), "MM*MM*M%`e");
}

TEST(Encoder, NameIsWrittenAsPassed) {
  EXPECT_EQ(EncodeToText("", "C:\\dir\\x y.txt").substr(0, 25), "begin 644 C:\\dir\\x y.txt\r");
}

// A name must not end the begin line early, nor make it longer than a
// decoder reads: every text decodes, with the name that was written.
TEST(Encoder, NameIsCutAtALineEndAndToWhatADecoderKeeps) {
  struct NameCase {
    std::string name;
    std::string written;
  };
  const std::string data = RandomBytes(100, 3);
  for (const NameCase& c : std::vector<NameCase>{{std::string("a\rM") + std::string(60, '!'), "a"},
                                                 {"a\nb", "a"},
                                                 {"ab\r\ncd", "ab"},
                                                 {"\rx", ""},
                                                 {std::string(6000, 'n'), std::string(2038, 'n')}}) {
    const std::string text = EncodeToText(data, c.name);
    EXPECT_TRUE(SameBytes(text.substr(0, text.find('\r') + 1), "begin 644 " + c.written + "\r"));
    const Decoded d = DecodeText(text);
    EXPECT_EQ(d.name, c.written);
    EXPECT_TRUE(SameBytes(d.bytes, data));
    EXPECT_EQ(d.error, 0);
  }
}

struct FlushCase {
  int32_t outBufferSize;
  int32_t smallest;
  int32_t largest;
};

class FlushTest : public ::testing::TestWithParam<FlushCase> {};

// The writer sees the begin line, flushes of S - 4 to S + 1 characters, the
// rest at close and the end of the data, each as a call of its own, however
// the bytes were divided among writes.
TEST_P(FlushTest, FlushesFallAtTheSamePlacesWhateverThePieces) {
  const FlushCase c = GetParam();
  const std::string data = RandomBytes(40000, 7);
  std::vector<std::string> reference;
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {45}, {13, 5000}}) {
    auto record = NewRecord();
    FakeStream stream;
    OpenEncoder(*record, stream, "n", c.outBufferSize);
    WriteInPieces(*record, data, pieces);
    CoderClose(*record);
    ASSERT_GE(stream.writes.size(), 4u);
    EXPECT_EQ(stream.writes.front(), "begin 644 n\r");
    EXPECT_EQ(stream.writes.back(), "`\rend\r");
    for (size_t i = 1; i + 2 < stream.writes.size(); ++i) {
      EXPECT_GE(static_cast<int32_t>(stream.writes[i].size()), c.smallest) << "flush " << i;
      EXPECT_LE(static_cast<int32_t>(stream.writes[i].size()), c.largest) << "flush " << i;
    }
    if (reference.empty()) reference = stream.writes;
    EXPECT_EQ(stream.writes, reference);
    EXPECT_TRUE(SameBytes(DecodeText(Joined(stream.writes)).bytes, data));
  }
}

INSTANTIATE_TEST_SUITE_P(Encoder, FlushTest,
                         ::testing::Values(FlushCase{1, 1, 6}, FlushCase{4, 1, 6}, FlushCase{5, 1, 6},
                                           FlushCase{7, 3, 8}, FlushCase{100, 96, 101}, FlushCase{5000, 4996, 5001},
                                           FlushCase{5760, 5756, 5758}, FlushCase{5958, 5954, 5959}),
                         [](const auto& info) { return "S" + std::to_string(info.param.outBufferSize); });

// The writes a text must come in: the begin line; then flushes, each before
// the group that would bring the characters held to S (a line's count
// character and its carriage return go in unchecked, and after a flush the
// next group goes in whatever S is); the rest at close; then the end of the
// data.
std::vector<std::string> WritesByTheFlushRule(const std::string& text, int32_t s) {
  const size_t dataStart = text.find('\r') + 1;
  const size_t dataEnd = text.size() - 6;
  std::vector<std::string> writes = {text.substr(0, dataStart)};
  std::string held;
  for (size_t line = dataStart; line < dataEnd;) {
    const size_t lineEnd = text.find('\r', line);
    held += text[line];
    for (size_t group = line + 1; group < lineEnd; group += 4) {
      if (static_cast<int32_t>(held.size()) + 4 >= s) {
        writes.push_back(held);
        held.clear();
      }
      held += text.substr(group, 4);
    }
    held += '\r';
    line = lineEnd + 1;
  }
  if (!held.empty()) writes.push_back(held);
  writes.push_back(text.substr(dataEnd));
  return writes;
}

TEST(Encoder, FlushesFallWhereTheRuleSaysForEveryBlockSize) {
  std::mt19937 random(11);
  for (int32_t s : {1, 2, 3, 4, 5, 7, 44, 45, 46, 61, 62, 63, 64, 65, 100, 123, 124, 125, 126, 1000, 5759, 5760, 5958}) {
    const std::string data = RandomBytes(15000 + random() % 15000, random());
    for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {7000, 3}}) {
      auto record = NewRecord();
      FakeStream stream;
      OpenEncoder(*record, stream, "n", s);
      WriteInPieces(*record, data, pieces);
      CoderClose(*record);
      EXPECT_EQ(stream.writes, WritesByTheFlushRule(Joined(stream.writes), s)) << "S " << s;
    }
  }
}

// One long write encodes its whole blocks where they stand, up to 256 blocks
// in a run when a block is a whole number of lines, with the flushes in
// between; 1.6 MB take more than one such run at 2250 and 5760. The writer
// gets the same calls as when the bytes come one at a time, each block then
// passing through the block buffer, and each where the flush rule puts it.
TEST(Encoder, LongWriteGivesTheCallsOfSingleBytes) {
  const std::string data = RandomBytes(1600000, 5);
  for (int32_t s : {124, 2250, 5760}) {
    std::vector<std::string> writes[2];
    for (int way = 0; way < 2; ++way) {
      auto record = NewRecord();
      FakeStream stream;
      OpenEncoder(*record, stream, "n", s);
      WriteInPieces(*record, data, way == 0 ? std::vector<size_t>{} : std::vector<size_t>{1});
      CoderClose(*record);
      writes[way] = stream.writes;
    }
    EXPECT_EQ(writes[0], writes[1]) << "S " << s;
    EXPECT_EQ(writes[0], WritesByTheFlushRule(Joined(writes[0]), s)) << "S " << s;
  }
}

// At the largest block sizes a line's text passes the end of the output
// buffer's block size by nearly a line. A short last block still takes its
// filler bytes from the block before it, as if nothing but that block had
// been in the block buffer.
TEST(Encoder, ShortBlockTakesTheFillerOfTheBlockBeforeAtTheLargestSizes) {
  for (int32_t s : {5899, 5900, 5931, 5957, 5958}) {
    for (size_t blocks = 1; blocks <= 24; ++blocks) {
      const std::string data = RandomBytes(blocks * static_cast<size_t>(s) + 1, static_cast<unsigned>(blocks));
      ReferenceEncoder reference("n", s, std::make_shared<std::vector<uint8_t>>(kBufferSize, 0));
      reference.Write(data);
      EXPECT_TRUE(SameBytes(EncodeToText(data, "n", s, {1000}), reference.Close())) << "S " << s << ", " << blocks << " blocks";
    }
  }
}

TEST(Encoder, OutBufferSizeOutsideTheBuffersIsClamped) {
  const std::string data = RandomBytes(20000, 3);
  const std::string smallest = EncodeToText(data, "n", 1);
  const std::string largest = EncodeToText(data, "n", 5958);
  for (int32_t size : {0, -1, INT32_MIN}) EXPECT_TRUE(SameBytes(EncodeToText(data, "n", size), smallest)) << size;
  for (int32_t size : {5959, 5960, 100000, INT32_MAX}) EXPECT_TRUE(SameBytes(EncodeToText(data, "n", size), largest)) << size;
}

TEST(Encoder, WritesAfterCloseOrToADecoderAreIgnored) {
  auto record = NewRecord();
  FakeStream stream;
  OpenEncoder(*record, stream, "n");
  CoderClose(*record);
  const size_t calls = stream.writes.size();
  WriteInPieces(*record, RandomBytes(10000, 2));
  CoderClose(*record);
  EXPECT_EQ(stream.writes.size(), calls);
  EXPECT_EQ(record->errorValue, 0);

  auto decoder = NewRecord();
  FakeStream input;
  ResetCoder(*decoder, false);
  OpenChannel(*decoder, ChannelOf(input));
  decoder->outBufferSize = 5760;
  WriteInPieces(*decoder, RandomBytes(10000, 2));
  CoderClose(*decoder);
  EXPECT_TRUE(input.writes.empty());
  EXPECT_EQ(decoder->blockCount, 0);
}

}  // namespace
}  // namespace quorlin::test
