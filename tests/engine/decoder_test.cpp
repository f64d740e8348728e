#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "decoding_cases.h"
#include "fake_stream.h"
#include "quorlin/coder.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, DecodesTheSameInAnyPieces) {
  const TextCase& c = GetParam();
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {2, 5}, {5960}}) {
    const Decoded d = DecodeText(c.text, pieces);
    EXPECT_EQ(d.field, c.field);
    EXPECT_EQ(d.name, FileNameOf(c.field));
    EXPECT_EQ(d.bytes, c.bytes);
    EXPECT_TRUE(d.eof);
    EXPECT_EQ(d.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Decoder, TextTest, ::testing::ValuesIn(DecodingCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A line that spans a reader's answers and goes on in an answer about as long
// as a host string can be (pages of zeros never written, so they cost no
// memory) is overlong like any other.
TEST(Decoder, LineGoingOnInTheLongestAnswersIsOverlong) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit process has no room for the longest host string";
  struct Span {
    size_t begun;   // characters of the line in the first answer
    size_t answer;  // the length of the next answer, which holds no line end
  };
  const size_t longest = static_cast<size_t>(INT32_MAX);
  std::unique_ptr<uint8_t, decltype(&std::free)> zeros(static_cast<uint8_t*>(std::calloc(longest, 1)), &std::free);
  ASSERT_NE(zeros, nullptr);
  for (const Span& c : {Span{1, longest - 32}, Span{700, longest - 600}, Span{5760, longest - 5000}}) {
    FakeStream stream;
    stream.input = "begin 644 a\r" + kCat + std::string(c.begun, 'x');
    stream.more = zeros.get();
    stream.moreSize = c.answer;
    stream.pieceSizes = {stream.input.size(), longest};
    const Decoded d = DecodeFromStream(stream);
    EXPECT_EQ(d.bytes, "Cat") << c.begun;
    EXPECT_EQ(d.error, kErrorInputEnded) << c.begun;
    EXPECT_TRUE(d.eof);
  }
}

TEST(Decoder, NameFieldIsKeptToPosition2047) {
  for (size_t length : {254u, 255u, 256u, 300u, 2038u, 3000u}) {
    const std::string name(length, 'q');
    const Decoded d = DecodeText("begin 644 " + name + "\r" + kCat + "`\rend\r");
    EXPECT_EQ(d.name, name.substr(0, 2038)) << length;
    EXPECT_EQ(d.bytes, "Cat");
  }
  const std::string folders = "begin 644 " + std::string(300, 'd') + "\\tail.txt\r`\rend\r";
  EXPECT_EQ(DecodeText(folders).name, "tail.txt");
}

// The mode other encoders write goes to the decoded file; three characters
// that are not all octal still make a begin line, without a mode. The record
// is reused, as an instance is: a run without a begin line has no mode.
TEST(Decoder, BeginLineModeIsKeptWhenOctal) {
  struct ModeCase {
    const char* beginLine;
    bool octal;
    int32_t mode;
  };
  auto record = NewRecord();
  for (const ModeCase& c : std::vector<ModeCase>{{"begin 600 k", true, 0600},
                                                 {"begin 4755 k", true, 04755},
                                                 {"begin 100644 k", true, 0644},
                                                 {"begin  755 k", true, 0755},
                                                 {"begin 1234567012 k", true, 07012},
                                                 {"begin 44 k", true, 044},
                                                 {"begin 0 k", true, 0},
                                                 {"begin 7 k", true, 07},
                                                 {"begin 6x4 k", false, 0},
                                                 {"begin 1 2 k", false, 0},
                                                 {"begin 600 k", true, 0600},
                                                 {"no begin line", false, 0}}) {
    FakeStream stream;
    stream.input = std::string(c.beginLine) + "\r" + kCat + "`\rend\r";
    OpenDecoder(*record, stream);
    EXPECT_EQ(record->hasFileMode, c.octal) << c.beginLine;
    if (c.octal) {
      EXPECT_EQ(record->fileMode, c.mode) << c.beginLine;
    }
  }
}

TEST(Decoder, ChunksHold1021To1023Bytes) {
  const Decoded two = DecodeText(EncodeToText(RandomBytes(2000, 5), "n"));
  ASSERT_EQ(two.chunks.size(), 2u);
  EXPECT_EQ(two.chunks[0].size(), 1023u);
  EXPECT_EQ(two.chunks[1].size(), 977u);

  const Decoded exact = DecodeText(EncodeToText(RandomBytes(1023, 5), "n"));
  EXPECT_EQ(exact.reads, 1);
  ASSERT_EQ(exact.chunks.size(), 1u);
  EXPECT_EQ(exact.chunks[0].size(), 1023u);

  // Blocks of 100 leave short lines, so chunks are cut inside lines.
  const std::string data = RandomBytes(30000, 6);
  const Decoded cut = DecodeText(EncodeToText(data, "n", 100), {777});
  EXPECT_TRUE(SameBytes(cut.bytes, data));
  for (size_t i = 0; i + 1 < cut.chunks.size(); ++i) {
    EXPECT_GE(cut.chunks[i].size(), 1021u);
    EXPECT_LE(cut.chunks[i].size(), 1023u);
  }
}

TEST(Decoder, RoundTripsEverySizeAndBlockSize) {
  for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 1022u, 1024u, 5759u, 5760u, 5761u, 100000u}) {
    for (int32_t blockSize : {1, 2, 44, 45, 100, 5760, 5958}) {
      const std::string data = RandomBytes(size, static_cast<unsigned>(size));
      const Decoded d = DecodeText(EncodeToText(data, "r.bin", blockSize, {size / 3 + 1}), {4000});
      ASSERT_TRUE(SameBytes(d.bytes, data)) << size << " bytes in blocks of " << blockSize;
      EXPECT_EQ(d.error, 0);
      EXPECT_EQ(d.name, "r.bin");
    }
  }
}

TEST(Decoder, ReadsNothingBeforeDecodingBeganOrAfterTheEnd) {
  auto record = NewRecord();
  uint8_t chunk[kDecodedBufferSize];
  EXPECT_EQ(CoderRead(*record, chunk), kNoChunk);
  EXPECT_FALSE(record->eof);

  FakeStream stream;
  stream.input = "begin 644 a\r" + kCat + "`\rend\r";
  OpenDecoder(*record, stream);
  EXPECT_EQ(CoderRead(*record, chunk), 3);
  EXPECT_TRUE(record->eof);
  const int reads = stream.reads;
  EXPECT_EQ(CoderRead(*record, chunk), kNoChunk);
  EXPECT_EQ(stream.reads, reads);
}

// A record reused for encoding keeps the line reader of its decoding run, but
// reads nothing: the writer is not asked for input and no error appears.
TEST(Decoder, ReadsNothingOnceTheRecordEncodes) {
  auto record = NewRecord();
  FakeStream input;
  input.input = "begin 644 a\r" + kCat + "`\rend\r";
  OpenDecoder(*record, input);
  Decoded first;
  ReadToEnd(*record, first);
  ASSERT_EQ(first.bytes, "Cat");

  FakeStream output;
  OpenEncoder(*record, output, "n");
  uint8_t chunk[kDecodedBufferSize];
  EXPECT_EQ(CoderRead(*record, chunk), kNoChunk);
  EXPECT_EQ(output.reads, 0);
  EXPECT_FALSE(record->eof);
  EXPECT_EQ(record->errorValue, 0);
}

TEST(StreamDecoder, ClosedStreamDecoderReadsOn) {
  const std::string data = RandomBytes(20000, 9);
  auto record = NewRecord();
  FakeStream stream;
  stream.input = EncodeToText(data, "n");
  OpenDecoder(*record, stream);
  uint8_t chunk[kDecodedBufferSize];
  ASSERT_EQ(CoderRead(*record, chunk), 1023);
  CoderClose(*record);
  Decoded d;
  ReadToEnd(*record, d);
  EXPECT_TRUE(SameBytes(std::string(reinterpret_cast<char*>(chunk), 1023) + d.bytes, data));
  EXPECT_EQ(d.error, 0);
}

}  // namespace
}  // namespace quorlin::test
