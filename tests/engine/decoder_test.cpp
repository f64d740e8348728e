#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quorlin/coder.h"
#include "fake_stream.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

struct TextCase {
  const char* label;
  std::string text;
  std::string name;
  std::string bytes;
  int32_t error;
};

const std::string kCat = "#0V%T\r";

const TextCase kTexts[] = {
    {"Plain", "begin 644 a.txt\r" + kCat + "`\rend\r", "a.txt", "Cat", 0},
    {"CrLf", "begin 644 a.txt\r\n#0V%T\r\n`\r\nend\r\n", "a.txt", "Cat", 0},
    {"Lf", "begin 644 a.txt\n#0V%T\n`\nend\n", "a.txt", "Cat", 0},
    {"FolderInName", "begin 644 C:\\dir\\a.txt\r" + kCat + "`\rend\r", "a.txt", "Cat", 0},
    {"SlashIsASeparatorToo", "begin 644 ../../etc/passwd\r" + kCat + "`\rend\r", "passwd", "Cat", 0},
    {"ModeNotExamined", "begin 6x4 b\r" + kCat + "`\rend\r", "b", "Cat", 0},
    {"FourDigitMode", "begin 0644 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
    {"TwoDigitMode", "begin 44 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
    {"OneDigitMode", "begin 0 y\r" + kCat + "`\rend\r", "y", "Cat", 0},
    {"FiveDigitModeIsText", "begin 01234 y\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
    {"NonOctalShortModeIsText", "begin 08 y\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
    {"NonOctalDigitBeforeAnOctalOneIsText", "begin 84 y\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
    // The line read before leaves a space where a name would start: a begin
    // line without a name must not take it for one.
    {"BeginLineWithoutNameIsText", "Received: x\rbegin 644\rbegin 64\rbegin 644 a\r" + kCat + "`\rend\r", "a", "Cat",
     0},
    {"LeadingTextAndBlankLines", "From: x\r\n\r\nSubject: y\n\n\nbegin 644 b\n\n" + kCat + "\n`\nend\n", "b", "Cat", 0},
    {"UpperCaseBeginIsText", "Begin 644 b\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
    {"NoSpaceBeforeName", "begin 644b\r" + kCat + "`\rend\r", "", "", kErrorInputEnded},
    {"EmptyNameBeginLine", "begin 644 \r" + kCat + "`\rend\r", "", "Cat", 0},
    {"NoBeginLine", "hello\rworld\r", "", "", kErrorInputEnded},
    {"Empty", "", "", "", kErrorInputEnded},
    {"EndsEarlyKeepsWhatWasDecoded", "begin 644 a.txt\r" + kCat, "a.txt", "Cat", kErrorInputEnded},
    {"UnterminatedLastLine", "begin 644 a\r#0V%T\r`\rend", "a", "Cat", 0},
    {"UnterminatedDataLineAtTheEnd", "begin 644 a\r#0V%T", "a", "Cat", kErrorInputEnded},
    {"UnterminatedWrongEndLine", "begin 644 a\r" + kCat + "`\rxyz", "a", "Cat", kErrorEndLineMissing},
    {"WrongEndLine", "begin 644 a\r" + kCat + "`\rxyz\r", "a", "Cat", kErrorEndLineMissing},
    {"EndLineWithTrailingBlank", "begin 644 a\r" + kCat + "`\rend \r", "a", "Cat", kErrorEndLineMissing},
    {"ShortEndLine", "begin 644 a\r" + kCat + "`\ren\r", "a", "Cat", kErrorEndLineMissing},
    {"EndLineWithAWrongLastLetter", "begin 644 a\r" + kCat + "`\renx\r", "a", "Cat", kErrorEndLineMissing},
    {"EndLineWithAWrongMiddleLetter", "begin 644 a\r" + kCat + "`\rexd\r", "a", "Cat", kErrorEndLineMissing},
    {"EndLineInAnyCase", "begin 644 a\r" + kCat + "`\rxEnD\r", "a", "Cat", 0},
    {"ZeroCountThenEndOfInput", "begin 644 a\r" + kCat + "`\r", "a", "Cat", 0},
    {"SpaceAsZeroCount", "begin 644 a\r" + kCat + " \rend\r", "a", "Cat", 0},
    {"EInPlaceOfZeroLine", "begin 644 a\r" + kCat + "end\r", "a", "Cat", 0},
    {"EInPlaceOfZeroLineThenText", "begin 644 a\r" + kCat + "end\rSigned: x\r", "a", "Cat", 0},
    {"UpperCaseEndIsData", "begin 644 a\rEND\r`\rend\r", "a", std::string("\xBA\x40", 2) + std::string(35, '\0'), 0},
    {"StrippedTrailingSpaces", "begin 644 a\r" + kCat + "#\r`\rend\r", "a", std::string("Cat\0\0\0", 6), 0},
    {"CharactersAfterLastGroupIgnored", "begin 644 a\r#0V%Tjunk\r`\rend\r", "a", "Cat", 0},
    // Leading lines of any length are skipped whole; one of 5,761 to 11,520
    // characters once split into two lines, a longer one ended the search.
    {"LeadingLineOneOverTheLongestSkipped", std::string(5761, 'x') + "\rbegin 644 a\r" + kCat + "`\rend\r", "a",
     "Cat", 0},
    {"LongLeadingLineSkipped", std::string(6000, 'x') + "\rbegin 644 a\r" + kCat + "`\rend\r", "a", "Cat", 0},
    {"VeryLongLeadingLineSkipped", std::string(20000, 'x') + "\r\nbegin 644 a\r\n" + kCat + "`\rend\r", "a", "Cat",
     0},
    {"BeginInTheTailOfALongLineIsText", std::string(5760, 'x') + "begin 644 b\rbegin 644 a\r" + kCat + "`\rend\r", "a",
     "Cat", 0},
    {"LongBeginLikeLineSkipped", "begin 644 " + std::string(6000, 'n') + "\rbegin 644 a\r" + kCat + "`\rend\r", "a",
     "Cat", 0},
    {"LongLeadingLineThenNothing", std::string(12000, 'x'), "", "", kErrorInputEnded},
    {"LongestLineIsData", "begin 644 a\r#0V%T" + std::string(5755, 'x') + "\r`\rend\r", "a", "Cat", 0},
    {"OverlongLineEndsTheData", "begin 644 a\r" + kCat + std::string(5761, 'M') + "\r`\rend\r", "a", "Cat",
     kErrorInputEnded},
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, DecodesTheSameInAnyPieces) {
  const TextCase& c = GetParam();
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {2, 5}, {5960}}) {
    const Decoded d = DecodeText(c.text, pieces);
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.bytes, c.bytes);
    EXPECT_TRUE(d.eof);
    EXPECT_EQ(d.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Decoder, TextTest, ::testing::ValuesIn(kTexts),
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
