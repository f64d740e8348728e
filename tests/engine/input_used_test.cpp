// Once a decoder's data has ended it says how much of its input it used, so
// that a caller can take up the rest: another block, or whatever follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_stream.h"
#include "quorlin/coder.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

std::string WithLineEnds(const std::string& crText, const std::string& end) {
  std::string text;
  for (char c : crText) text += c == '\r' ? end : std::string(1, c);
  return text;
}

// Decodes the first block of `text` and returns the input that follows it, as
// DecoderUnusedInput and the rest of the stream give it; checks that the count
// of used bytes agrees.
std::string RestAfterFirstBlock(const std::string& text, const std::vector<size_t>& pieces, std::string* bytes) {
  auto record = NewRecord();
  FakeStream stream;
  stream.input = text;
  stream.pieceSizes = pieces;
  OpenDecoder(*record, stream);
  Decoded d;
  ReadToEnd(*record, d);
  *bytes = d.bytes;
  const ByteView unused = DecoderUnusedInput(*record);
  std::string rest(reinterpret_cast<const char*>(unused.data), static_cast<size_t>(unused.length));
  rest += text.substr(stream.inputPos);
  EXPECT_EQ(DecoderInputUsed(*record) + rest.size(), text.size());
  return rest;
}

TEST(InputUsed, EndsRightAfterTheEndLine) {
  const std::string first = RandomBytes(10000, 31);
  const std::string crText = EncodeToText(first, "one");
  for (const std::string end : {"\r", "\n", "\r\n"}) {
    const std::string block = WithLineEnds(crText, end);
    const std::string after = "trailing words" + end + "more" + end;
    for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {61}, {4096}, {7, 300}}) {
      std::string bytes;
      const std::string rest = RestAfterFirstBlock(block + after, pieces, &bytes);
      const std::string label = "line end " + std::to_string(end.size()) + ", pieces " +
                                std::to_string(pieces.empty() ? 0 : pieces[0]);
      EXPECT_TRUE(SameBytes(bytes, first)) << label;
      // A CR LF text leaves the LF of its end line: an empty line to whoever reads on.
      EXPECT_EQ(rest, (end == "\r\n" ? "\n" : "") + after) << label;
    }
  }
}

// A text of two files: a second decoder takes up the input where the first
// left it, and finds the second file.
TEST(InputUsed, SecondBlockDecodesFromWhereTheFirstEnded) {
  const std::string one = RandomBytes(7000, 32), two = RandomBytes(3000, 33);
  const std::string text = "From: someone\r\n\r\n" + EncodeToText(one, "one.bin") + "\r\n-- \r\n" +
                           EncodeToText(two, "two.bin") + "\r\n";
  for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{}, {1}, {100}, {5760}}) {
    std::string bytes;
    const std::string rest = RestAfterFirstBlock(text, pieces, &bytes);
    EXPECT_TRUE(SameBytes(bytes, one));
    const Decoded second = DecodeText(rest, pieces);
    EXPECT_EQ(second.name, "two.bin");
    EXPECT_EQ(second.error, kErrorNone);
    EXPECT_TRUE(SameBytes(second.bytes, two));
  }
}

// Input that ends before the data does is used up.
TEST(InputUsed, DamagedTextUsesEverything) {
  const std::string text = EncodeToText(RandomBytes(5000, 34), "cut");
  for (size_t cut : {20u, 100u, 3000u}) {
    std::string bytes;
    EXPECT_EQ(RestAfterFirstBlock(text.substr(0, cut), {}, &bytes), "") << cut;
  }
  std::string bytes;
  EXPECT_EQ(RestAfterFirstBlock("no begin line here\r\n", {}, &bytes), "");
}

}  // namespace
}  // namespace quorlin::test
