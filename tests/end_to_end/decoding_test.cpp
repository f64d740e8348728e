#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base64_reference.h"
#include "decoding_cases.h"
#include "plugin_fixture.h"
#include "random_bytes.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

using DecodingTest = PluginTest;

class TextTest : public PluginTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, FileAndReaderGiveTheSameResults) {
  const TextCase& c = GetParam();
  const std::string path = TempPath("in.uu");
  WriteFile(path, c.text);
  for (const Decoded& d : {DecodeFile(path), DecodeFromReader(c.text, {1, 7, 5960}), DecodeFromReader(c.text, {100000})}) {
    EXPECT_EQ(d.name, FileNameOf(c.field));
    EXPECT_EQ(d.bytes, c.bytes);
    EXPECT_TRUE(d.eof);
    EXPECT_EQ(d.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Quorlin, TextTest, ::testing::ValuesIn(DecodingCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Both forms, a begin block and a begin-base64 one, give the same chunks.
TEST_F(DecodingTest, ChunksOf1023UntilTheEnd) {
  const std::string data = RandomBytes(2000, 1);
  for (const std::string& text : {EncodeToFile(data, "n"), ReferenceBase64Text(data, "n", "\n")}) {
    const std::string path = TempPath("in.txt");
    WriteFile(path, text);
    QuorlinClient q(host());
    q.Construct(Folder(path), Str("ignored"), false, Nil(), Nil());
    EXPECT_EQ(q.FileName(), "n");
    const auto first = q.Read();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 1023u);
    EXPECT_FALSE(q.Eof());
    const auto second = q.Read();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->size(), 977u);
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(*first + *second, data);
    EXPECT_EQ(q.Read(), std::nullopt);
    EXPECT_EQ(q.ErrorValue(), 0);
  }
}

// Readers may hand back answers of any length, far more than was asked for
// among them: each is decoded where it lies, with the chunks a file gives.
TEST_F(DecodingTest, ReaderOfAnyLengthDecodesLikeAFile) {
  const std::string data = RandomBytes(300000, 2);
  const std::string text = EncodeToFile(data, "big.bin");
  const Decoded fromFile = DecodeTextFromFile(text);
  ASSERT_TRUE(SameBytes(fromFile.bytes, data));
  for (const std::vector<size_t>& pieces :
       std::vector<std::vector<size_t>>{{1}, {5759, 5760, 5761}, {5960}, {5961}, {20000}, {text.size()}, {3, 9000}}) {
    const Decoded d = DecodeFromReader(text, pieces);
    EXPECT_TRUE(SameBytes(d.bytes, data)) << "pieces starting " << pieces[0];
    EXPECT_TRUE(d.chunks == fromFile.chunks) << "pieces starting " << pieces[0];
    EXPECT_EQ(d.name, "big.bin");
    EXPECT_EQ(d.error, 0);
  }
}

// A reader that writes each answer into the host's string, given more room
// than was asked for, as the tool reads standard input: the answers decode
// where they lie, with the chunks a file gives.
TEST_F(DecodingTest, ReaderFillingItsAnswersInPlaceDecodesLikeAFile) {
  const std::string data = RandomBytes(300000, 3);
  const std::string text = EncodeToFile(data, "big.bin");
  const Decoded fromFile = DecodeTextFromFile(text);
  for (size_t answerRoom : {size_t{0}, size_t{100}, size_t{65536}}) {
    size_t pos = 0;
    std::vector<size_t> rooms;
    Value reader = host().Reader(answerRoom, [&](char* bytes, size_t room) {
      rooms.push_back(room);
      const size_t take = std::min(room, text.size() - pos);
      std::memcpy(bytes, text.data() + pos, take);
      pos += take;
      return take;
    });
    QuorlinClient q(host());
    q.Construct(Nil(), Nil(), false, reader, Nil());
    Decoded d;
    ReadAll(q, d);
    EXPECT_TRUE(SameBytes(d.bytes, data)) << "room " << answerRoom;
    EXPECT_TRUE(d.chunks == fromFile.chunks) << "room " << answerRoom;
    EXPECT_EQ(d.error, 0) << "room " << answerRoom;
    ASSERT_FALSE(rooms.empty());
    for (size_t room : rooms) EXPECT_EQ(room, std::max<size_t>(5760, answerRoom)) << "room " << answerRoom;
  }
}

TEST_F(DecodingTest, ReaderThatGivesNilEndsTheInput) {
  Value reader = host().Reader([](int32_t) { return std::optional<std::string>(); });
  QuorlinClient q(host());
  q.Construct(Nil(), Nil(), false, reader, Nil());
  EXPECT_EQ(q.FileName(), "");
  EXPECT_EQ(q.Read(), std::nullopt);
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.ErrorValue(), kErrorInputEnded);
}

// Once a reader has answered nil or nothing, the input has ended for good:
// the reader is not asked again, the bytes decoded so far are kept, and
// nothing it would hand over later is taken for more lines (which would give
// bytes that were never encoded). Without a begin line by then, the first
// Read ends the input too.
TEST_F(DecodingTest, ReaderThatEndedIsNotAskedAgain) {
  const std::string data = RandomBytes(20000, 5);
  const std::string text = EncodeToFile(data, "x.bin");
  for (const size_t endAt : {size_t{0}, size_t{1000}, size_t{1000 + 31}}) {
    for (const bool nil : {true, false}) {
      int askedAfterTheEnd = 0;
      size_t turn = 0;
      Value reader = host().Reader([&](int32_t) -> std::optional<std::string> {
        ++turn;
        if (turn == 1) return text.substr(0, endAt);
        if (turn == 2) return nil ? std::nullopt : std::optional<std::string>("");
        ++askedAfterTheEnd;
        return text.substr(endAt);
      });
      if (endAt == 0) turn = 1;  // the first answer is the end
      QuorlinClient q(host());
      q.Construct(Nil(), Nil(), false, reader, Nil());
      Decoded d;
      ReadAll(q, d);
      const std::string label = "the end at " + std::to_string(endAt) + (nil ? ", nil" : ", empty");
      EXPECT_EQ(askedAfterTheEnd, 0) << label;
      EXPECT_TRUE(d.eof) << label;
      EXPECT_EQ(d.error, kErrorInputEnded) << label;
      EXPECT_LT(d.bytes.size(), 1000u) << label;
      // The lines given whole decode as they were (a line cut short is read
      // as if trailing spaces were lost).
      const auto ends = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(endAt), '\r');
      const size_t whole = ends > 1 ? static_cast<size_t>(ends - 1) * 45 : 0;
      ASSERT_GE(d.bytes.size(), whole) << label;
      EXPECT_TRUE(SameBytes(d.bytes.substr(0, whole), data.substr(0, whole))) << label;
    }
  }
}

TEST_F(DecodingTest, WriterGivenForDecodingIsIgnored) {
  const std::string path = TempPath("in.uu");
  WriteFile(path, "begin 644 a\r#0V%T\r`\rend\r");
  int writes = 0;
  Value writer = host().Writer([&](std::string_view) { ++writes; });
  QuorlinClient q(host());
  q.Construct(Folder(path), Nil(), false, Nil(), writer);
  q.Write("ignored");
  EXPECT_EQ(q.Read(), "Cat");
  EXPECT_EQ(writes, 0);
}

TEST_F(DecodingTest, MissingSourceFile) {
  QuorlinClient q(host());
  q.Construct(Folder(TempPath("absent.uu")), Nil(), false, Nil(), Nil());
  EXPECT_EQ(q.ErrorValue(), kErrorFileFailed);
  EXPECT_EQ(q.FileName(), std::nullopt);
  EXPECT_EQ(q.Read(), std::nullopt);
  EXPECT_FALSE(q.Eof());
}

TEST_F(DecodingTest, CloseKeepsTheDecodingError) {
  const std::string path = TempPath("in.uu");
  WriteFile(path, "begin 644 a\r#0V%T\r`\rxyz\r");
  QuorlinClient q(host());
  q.Construct(Folder(path), Nil(), false, Nil(), Nil());
  EXPECT_EQ(q.Read(), "Cat");
  EXPECT_EQ(q.ErrorValue(), kErrorEndLineMissing);
  q.Close();
  EXPECT_EQ(q.ErrorValue(), kErrorEndLineMissing);
}

TEST_F(DecodingTest, StreamDecoderClosedEarlyReadsOn) {
  const std::string data = RandomBytes(5000, 3);
  const std::string text = EncodeToFile(data, "n");
  size_t pos = 0;
  Value reader = host().Reader([&](int32_t count) -> std::optional<std::string> {
    const std::string piece = text.substr(pos, static_cast<size_t>(count));
    pos += piece.size();
    return piece;
  });
  QuorlinClient q(host());
  q.Construct(Nil(), Nil(), false, reader, Nil());
  std::string got = q.Read().value_or("");
  q.Close();
  while (!q.Eof()) got += q.Read().value_or("");
  EXPECT_TRUE(SameBytes(got, data));
  EXPECT_EQ(q.ErrorValue(), 0);
}

}  // namespace
}  // namespace quorlin::test
