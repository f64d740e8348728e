// The base64 form ("begin-base64", "===="): the text the encoder writes, GNU
// uuencode -m's byte for byte once its carriage returns are line feeds, and
// what the decoder reads, good and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base64_support.h"
#include "fake_stream.h"
#include "files.h"
#include "quorlin/coder.h"
#include "random_bytes.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

// A committed GNU text (see gnu_base64/make-fixtures, which made them from
// Pattern's bytes).
std::string ReadFixture(const std::string& name) {
  return ReadFile(std::filesystem::path(QUORLIN_GNU_BASE64_FIXTURES) / name);
}

std::string Replaced(std::string text, char from, const std::string& to) {
  std::string out;
  for (char c : text) out += c == from ? to : std::string(1, c);
  return out;
}

// ---- Encoding ----

TEST(Base64Encoder, WritesTheLinesOfEachLength) {
  struct Case {
    std::string data;
    std::string body;  // between the begin line and "====\r"
  };
  const Case cases[] = {
      {"", ""},
      {"A", "QQ==\r"},
      {"AB", "QUI=\r"},
      {"Cat", "Q2F0\r"},
      {std::string("\xFF\xFE\xFD", 3), "//79\r"},
      {std::string(45, '\0'), std::string(60, 'A') + "\r"},
      {std::string(46, '\0'), std::string(60, 'A') + "\rAA==\r"},
      {std::string(47, '\xFF'), std::string(60, '/') + "\r//8=\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBase64ToText(c.data, "a.txt"), "begin-base64 644 a.txt\r" + c.body + "====\r") << c.body;
  }
}

TEST(Base64Encoder, IsGnuUuencodeByteForByteWithLineFeeds) {
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 90u, 1000u, 5759u, 5760u, 5761u}) {
    cases.emplace_back("pattern-" + std::to_string(size), Pattern(size));
  }
  cases.emplace_back("zeros-100", std::string(100, '\0'));
  for (const auto& [fixture, input] : cases) {
    const std::string gnu = ReadFixture(fixture + ".b64");
    ASSERT_FALSE(gnu.empty()) << fixture;
    for (int32_t blockSize : {1, 100, 5760}) {
      EXPECT_TRUE(SameBytes(Replaced(EncodeBase64ToText(input, "sample.bin", blockSize), '\r', "\n"), gnu)) << fixture;
    }
  }
}

// The text is the reference's for any block size and any pieces, and it is
// handed over where the flush rule puts it: before the group that would bring
// the held text to the block size.
TEST(Base64Encoder, TextAndItsFlushesDependOnlyOnTheBytesAndTheBlockSize) {
  std::mt19937 random(11);
  for (int32_t size : {1, 2, 3, 4, 5, 6, 44, 60, 61, 62, 64, 121, 122, 123, 1000, 5759, 5760, 5958}) {
    const std::string data = RandomBytes(3000 + random() % 9000, random());
    const std::vector<std::string> expected = ReferenceBase64Writes(data, "k", size);
    for (const std::vector<size_t>& pieces :
         std::vector<std::vector<size_t>>{{}, {1}, {44, 46}, {45}, {1 + random() % 7000, 1 + random() % 50}}) {
      auto record = NewRecord();
      FakeStream stream;
      OpenBase64Encoder(*record, stream, "k", size);
      WriteInPieces(*record, data, pieces);
      CoderClose(*record);
      ASSERT_EQ(stream.writes, expected) << "block size " << size;
      EXPECT_EQ(record->errorValue, 0);
    }
  }
}

TEST(Base64Encoder, NameStopsAtALineEndAndAtTheLongestKept) {
  EXPECT_EQ(EncodeBase64ToText("", ""), "begin-base64 644 \r====\r");
  EXPECT_EQ(EncodeBase64ToText("", "a\nb"), "begin-base64 644 a\r====\r");
  const std::string longName(3000, 'n');
  EXPECT_EQ(EncodeBase64ToText("", longName), "begin-base64 644 " + longName.substr(0, 2038) + "\r====\r");
}

// A record reused, as an instance is: the form is the begin function's, and a
// UU run after a base64 one writes UU.
TEST(Base64Encoder, ReusedRecordWritesTheFormOfItsBeginFunction) {
  auto record = NewRecord();
  for (bool base64 : {true, false, true}) {
    FakeStream stream;
    if (base64) {
      OpenBase64Encoder(*record, stream, "n");
    } else {
      OpenEncoder(*record, stream, "n");
    }
    WriteInPieces(*record, "Cat");
    CoderClose(*record);
    EXPECT_EQ(Joined(stream.writes), base64 ? "begin-base64 644 n\rQ2F0\r====\r" : "begin 644 n\r#0V%T\r`\rend\r");
  }
}

// A channel that takes the first `accepted` writes and refuses the rest.
struct RefusingChannel {
  int accepted = 0;
  int writes = 0;
  static bool Write(void* context, const uint8_t*, int32_t) {
    auto& self = *static_cast<RefusingChannel*>(context);
    return self.writes++ < self.accepted;
  }
  static ByteView Read(void*, int32_t) { return {nullptr, 0}; }
  static int32_t Close(void*) { return kErrorNone; }
};

// A write the channel does not take is a failed file, as in the UU form: the
// begin line at once, the data and the end line when the coder closes.
TEST(Base64Encoder, WriteTheChannelRefusesIsAFailedFile) {
  static constexpr ChannelMethods kMethods{RefusingChannel::Write, RefusingChannel::Read, RefusingChannel::Close};
  const std::string data = RandomBytes(20000, 20);
  for (int accepted : {0, 1, 4, 6, 7}) {
    RefusingChannel channel{accepted};
    auto record = NewRecord();
    record->outBufferSize = 5760;
    ResetCoder(*record, true);
    OpenChannel(*record, Channel{&kMethods, &channel});
    BeginEncodingBase64(*record, reinterpret_cast<const uint8_t*>("n"), 1);
    EXPECT_EQ(record->errorValue, accepted == 0 ? kErrorFileFailed : kErrorNone) << accepted;
    CoderWrite(*record, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    CoderClose(*record);
    // 20,000 bytes are 444 full lines and one of 20 bytes, 27,113 characters:
    // the begin line, four flushes, the rest and "====" make seven writes.
    EXPECT_EQ(channel.writes, 7) << accepted;
    EXPECT_EQ(record->errorValue, accepted < 7 ? kErrorFileFailed : kErrorNone) << accepted;
  }
}

// ---- Decoding ----

struct TextCase {
  const char* label;
  std::string text;
  std::string name;
  std::string bytes;
  int32_t error;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

const std::string kBegin = "begin-base64 644 a\r";
const std::string kCatAndA = "Cat" + std::string("A");

const TextCase kTexts[] = {
    {"Plain", kBegin + "Q2F0\r====\r", "a", "Cat", 0},
    {"Lf", "begin-base64 644 a\nQ2F0\n====\n", "a", "Cat", 0},
    {"CrLf", "begin-base64 644 a\r\nQ2F0\r\n====\r\n", "a", "Cat", 0},
    {"LeadingTextAndBlankLines", "From: x\r\n\r\nbegin-base64 600 b\n\nQ2F0\n\n====\n", "b", "Cat", 0},
    {"FolderInName", "begin-base64 644 C:\\in\\a.txt\rQ2F0\r====\r", "a.txt", "Cat", 0},
    {"ModesAsForUu", "begin-base64 0644 y\rQ2F0\r====\r", "y", "Cat", 0},
    {"ThreeCharacterMode", "begin-base64 6x4 y\rQ2F0\r====\r", "y", "Cat", 0},
    {"NoData", kBegin + "====\r", "a", "", 0},
    {"OnePadded", kBegin + "Q2F0QQ==\r====\r", "a", kCatAndA, 0},
    {"TwoPadded", kBegin + "Q2F0QUI=\r====\r", "a", "CatAB", 0},
    {"PaddingBitsIgnored", kBegin + "QR==\r====\r", "a", "A", 0},
    {"ShortLastGroupWithoutPadding", kBegin + "Q2F0QQ\r====\r", "a", kCatAndA, 0},
    {"ThreeCharacterLastGroupWithoutPadding", kBegin + "QUI\r====\r", "a", "AB", 0},
    {"GroupsGoOnInTheNextLine", kBegin + "Q2\rF0Q\rQ=\r=\r====\r", "a", kCatAndA, 0},
    {"LinesOfOneGroup", kBegin + "Q2F0\rQ2F0\r\r\rQ2F0\r====\r", "a", "CatCatCat", 0},
    {"EndLineWithMoreAfterIt", kBegin + "Q2F0\r=====  x\rQ2F0\r", "a", "Cat", 0},
    {"TextAfterTheEndLine", kBegin + "Q2F0\r====\rbegin 644 b\r#0V%T\r`\rend\r", "a", "Cat", 0},
    {"UnterminatedEndLine", kBegin + "Q2F0\r====", "a", "Cat", 0},
    {"LongestLine", kBegin + std::string(5760, 'A') + "\r====\r", "a", std::string(4320, '\0'), 0},
    {"OverlongLineEndsTheData", kBegin + "Q2F0\r" + std::string(5764, 'A') + "\r====\r", "a", "Cat", kErrorInputEnded},
    {"EndsBeforeTheEndLine", kBegin + "Q2F0\r", "a", "Cat", kErrorInputEnded},
    {"EndsAfterThePadding", kBegin + "Q2F0QQ==\r", "a", kCatAndA, kErrorInputEnded},
    {"EndsInsideAGroupKeepsItsBytes", kBegin + "Q2F0QUI", "a", "CatAB", kErrorInputEnded},
    {"OneCharacterGroupAtTheEnd", kBegin + "Q2F0Q\r====\r", "a", "Cat", kErrorInputEnded},
    {"SpaceInALine", kBegin + "Q2F0 Q2F0\r====\r", "a", "Cat", kErrorInputEnded},
    {"TrailingSpace", kBegin + "Q2F0 \r====\r", "a", "Cat", kErrorInputEnded},
    {"CharacterOutsideTheAlphabet", kBegin + "Q2F0Q2!0\r====\r", "a", "Cat", kErrorInputEnded},
    {"ByteAbove127",
     kBegin + "Q2F0Q2\xC6"
              "0\r====\r",
     "a", "Cat", kErrorInputEnded},
    {"UuLineInBase64Data", kBegin + "Q2F0\r#0V%T\r====\r", "a", "Cat", kErrorInputEnded},
    {"PaddingThenMoreInTheLine", kBegin + "Q2E=Q2F0\r====\r", "a", "Ca", kErrorInputEnded},
    {"PaddingThenADataLine", kBegin + "Q2E=\rQ2F0\r====\r", "a", "Ca", kErrorInputEnded},
    {"PaddingAtTheStartOfAGroup", kBegin + "Q2F0=AAA\r====\r", "a", "Cat", kErrorInputEnded},
    {"PaddingAfterOneCharacter", kBegin + "Q2F0Q===\r====\r", "a", "Cat", kErrorInputEnded},
    {"CharacterBetweenTwoPaddings", kBegin + "Q2F0QQ=Q\r====\r", "a", "Cat", kErrorInputEnded},
    {"ShortEndLineIsData", kBegin + "Q2F0\r===\r", "a", "Cat", kErrorInputEnded},
    // A begin line of neither form, or none at all.
    {"EncodedNameFormIsText", "begin-base64-encoded 644 YQ==\rQ2F0\r====\r", "", "", kErrorInputEnded},
    {"UpperCaseIsText", "BEGIN-BASE64 644 a\rQ2F0\r====\r", "", "", kErrorInputEnded},
    {"WithoutNameIsText", "begin-base64 644\rQ2F0\r====\r", "", "", kErrorInputEnded},
};

class Base64TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(Base64TextTest, DecodesTheSameInAnyPieces) {
  const TextCase& c = GetParam();
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {2, 5}, {7, 3, 5960}}) {
    const Decoded d = DecodeText(c.text, pieces);
    EXPECT_EQ(d.name, c.name);
    EXPECT_TRUE(SameBytes(d.bytes, c.bytes));
    EXPECT_TRUE(d.eof);
    EXPECT_EQ(d.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Base64Decoder, Base64TextTest, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Base64Decoder, ReadsGnuUuencodeTexts) {
  for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 90u, 1000u, 5759u, 5760u, 5761u}) {
    const std::string gnu = ReadFixture("pattern-" + std::to_string(size) + ".b64");
    ASSERT_FALSE(gnu.empty()) << size;
    const Decoded d = DecodeText(gnu, {777});
    EXPECT_EQ(d.name, "sample.bin");
    EXPECT_TRUE(SameBytes(d.bytes, Pattern(size))) << size;
    EXPECT_EQ(d.error, 0) << size;
  }
}

TEST(Base64Decoder, KeepsTheModeAndTheForm) {
  auto record = NewRecord();
  FakeStream base64;
  base64.input = "begin-base64 755 run\rQ2F0\r====\r";
  OpenDecoder(*record, base64);
  EXPECT_EQ(record->form, TextForm::kBase64);
  EXPECT_TRUE(record->hasFileMode);
  EXPECT_EQ(record->fileMode, 0755);
  FakeStream uu;
  uu.input = "begin 600 k\r#0V%T\r`\rend\r";
  OpenDecoder(*record, uu);
  EXPECT_EQ(record->form, TextForm::kUu);
  EXPECT_EQ(record->fileMode, 0600);
}

// Lines of other lengths than 60, with groups that go on across lines among
// them: the bytes come back, in chunks of 1021 to 1023 bytes.
TEST(Base64Decoder, ReadsLinesOfAnyLengthInChunksOf1021To1023) {
  std::mt19937 random(12);
  for (size_t lineLength : {1u, 4u, 59u, 60u, 61u, 76u, 1000u, 5760u}) {
    for (const std::string& end : {std::string("\r"), std::string("\n"), std::string("\r\n")}) {
      const std::string data = RandomBytes(5000 + random() % 5000, random());
      const std::string text = Rewrapped(EncodeBase64ToText(data, "n"), lineLength, end);
      const Decoded d = DecodeText(text, {1 + random() % 7000});
      ASSERT_TRUE(SameBytes(d.bytes, data)) << lineLength;
      EXPECT_EQ(d.error, 0);
      for (size_t i = 0; i + 1 < d.chunks.size(); ++i) {
        EXPECT_GE(d.chunks[i].size(), 1021u) << lineLength;
        EXPECT_LE(d.chunks[i].size(), 1023u) << lineLength;
      }
    }
  }
}

TEST(Base64Decoder, RoundTripsEverySizeAndBlockSize) {
  for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 1022u, 1024u, 5759u, 5760u, 5761u, 100000u}) {
    for (int32_t blockSize : {1, 2, 44, 45, 100, 5760, 5958}) {
      const std::string data = RandomBytes(size, static_cast<unsigned>(size));
      const Decoded d = DecodeText(EncodeBase64ToText(data, "r.bin", blockSize, {size / 3 + 1}), {4000});
      ASSERT_TRUE(SameBytes(d.bytes, data)) << size << " bytes in blocks of " << blockSize;
      EXPECT_EQ(d.error, 0);
      EXPECT_EQ(d.name, "r.bin");
    }
  }
}

// A character of the data replaced by one outside the alphabet, or by "=":
// the bytes of every group before it come back (and those of the group a "="
// completes), and the error says the text is damaged.
TEST(Base64Decoder, DamageKeepsTheBytesOfTheGroupsBeforeIt) {
  const std::string data = RandomBytes(3000, 13);
  const std::string text = EncodeBase64ToText(data, "n");
  const size_t bodyStart = text.find('\r') + 1;
  std::mt19937 random(14);
  for (int round = 0; round < 80; ++round) {
    // Anywhere in the data lines, the last character before "====" included.
    size_t at = bodyStart + random() % (text.size() - bodyStart - 6);
    if (text[at] == '\r') ++at;
    std::string damaged = text;
    const char by = "!=\x80-"[round % 4];
    damaged[at] = by;
    // Characters of the data before the damaged one, line ends left out.
    const size_t before = at - bodyStart - (at - bodyStart) / 61;
    // A "=" as the fourth character of a group pads it: its two bytes count.
    const size_t held = before / 4 * 3 + (by == '=' && before % 4 == 3 ? 2 : 0);
    const Decoded d = DecodeText(damaged, {1 + random() % 6000});
    EXPECT_EQ(d.error, kErrorInputEnded) << at;
    EXPECT_TRUE(d.eof);
    EXPECT_TRUE(SameBytes(d.bytes, data.substr(0, held))) << at;
  }
}

// The text cut at every place before its end line: what the characters before
// the cut hold comes back (a group of two or three characters gives its one or
// two bytes), and the error says the text ended early.
TEST(Base64Decoder, CutAnywhereKeepsWhatTheCharactersHold) {
  for (size_t size : {0u, 1u, 2u, 3u, 46u, 47u, 100u}) {
    const std::string data = RandomBytes(size, static_cast<unsigned>(size) + 15);
    const std::string text = EncodeBase64ToText(data, "n");
    const size_t bodyStart = text.find('\r') + 1;
    const size_t endLine = text.size() - 5;
    for (size_t cut = bodyStart; cut < endLine + 4; ++cut) {
      const Decoded d = DecodeText(text.substr(0, cut));
      size_t chars = 0;
      for (size_t i = bodyStart; i < std::min(cut, endLine); ++i) chars += text[i] != '\r' && text[i] != '=' ? 1 : 0;
      const size_t held = std::min(size, chars / 4 * 3 + (chars % 4 > 1 ? chars % 4 - 1 : 0));
      EXPECT_EQ(d.error, kErrorInputEnded) << size << " bytes cut at " << cut;
      EXPECT_TRUE(SameBytes(d.bytes, data.substr(0, held))) << size << " bytes cut at " << cut;
    }
    EXPECT_EQ(DecodeText(text.substr(0, endLine + 4)).error, 0) << "the end line without its line end";
  }
}

// Blocks back to back, as a mail of two attachments holds them: a decoder
// ends right after the end line of its block, the input used says so, and a
// decoder given what is left decodes the next block.
TEST(Base64Decoder, InputUsedEndsWithItsBlock) {
  const std::string first = RandomBytes(5000, 16);
  const std::string second = RandomBytes(3000, 17);
  const std::string uuText = EncodeToText(second, "second");
  for (const std::string& end : {std::string("\r"), std::string("\r\n")}) {
    const std::string base64Text = Replaced(EncodeBase64ToText(first, "first"), '\r', end);
    for (const std::string& between : {std::string(""), std::string("--boundary\r\n\r\n")}) {
      FakeStream stream;
      stream.input = base64Text + between + uuText;
      stream.pieceSizes = {stream.input.size()};  // one answer: what follows the block lies in it
      auto record = NewRecord();
      Decoded d;
      OpenDecoder(*record, stream);
      ReadToEnd(*record, d);
      ASSERT_TRUE(SameBytes(d.bytes, first));
      ASSERT_EQ(d.error, 0);
      // "====" and its carriage return; the LF of a CR LF is left.
      const size_t used = base64Text.size() - (end.size() - 1);
      EXPECT_EQ(DecoderInputUsed(*record), used);
      const ByteView rest = DecoderUnusedInput(*record);
      const std::string left(reinterpret_cast<const char*>(rest.data), static_cast<size_t>(rest.length));
      EXPECT_EQ(left, stream.input.substr(used));
      const Decoded next = DecodeText(left);
      EXPECT_EQ(next.name, "second");
      EXPECT_TRUE(SameBytes(next.bytes, second));
    }
  }
}

// A damaged block ends where the damage is; the blocks after it are still
// there for the next decoder.
TEST(Base64Decoder, DamagedBlockLeavesTheNextBlocks) {
  const std::string second = RandomBytes(2000, 18);
  FakeStream stream;
  stream.input = kBegin + "Q2F0\rQ2!0\rQ2F0\r====\r" + EncodeBase64ToText(second, "second");
  stream.pieceSizes = {stream.input.size()};
  auto record = NewRecord();
  Decoded d;
  OpenDecoder(*record, stream);
  ReadToEnd(*record, d);
  EXPECT_EQ(d.bytes, "Cat");
  EXPECT_EQ(d.error, kErrorInputEnded);
  EXPECT_EQ(DecoderInputUsed(*record), kBegin.size() + 10);  // through the damaged line
  const ByteView rest = DecoderUnusedInput(*record);
  const Decoded next =
      DecodeText(std::string(reinterpret_cast<const char*>(rest.data), static_cast<size_t>(rest.length)));
  EXPECT_EQ(next.name, "second");
  EXPECT_TRUE(SameBytes(next.bytes, second));
}

// A reader's answers may end anywhere, also in the middle of a group or a
// long line that spans chunks: the chunks are those of the whole text at once.
TEST(Base64Decoder, ChunksDoNotDependOnTheReadersAnswers) {
  const std::string data = RandomBytes(40000, 19);
  const std::string text = Rewrapped(EncodeBase64ToText(data, "n"), 5000, "\r\n");
  const Decoded whole = DecodeText(text);
  ASSERT_TRUE(SameBytes(whole.bytes, data));
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{1}, {3, 1000}, {4999}, {5760, 7}}) {
    EXPECT_EQ(DecodeText(text, pieces).chunks, whole.chunks);
  }
}

}  // namespace
}  // namespace quorlin::test
