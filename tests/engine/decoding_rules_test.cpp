// The rules a decoder can be given beyond the plug-in's: lines of any length,
// and a begin line that ends the block it comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64_reference.h"
#include "fake_stream.h"
#include "quorlin/coder.h"
#include "random_bytes.h"
#include "same_bytes.h"

namespace quorlin::test {
namespace {

const std::vector<std::vector<size_t>> kPieces = {{}, {1}, {7, 300}, {5760}, {6001}};

struct Outcome {
  std::string field;
  std::string bytes;
  int32_t error = 0;
  std::string rest;  // the input the decoder left, as the next block's decoder is to read it
};

Outcome DecodeFirstBlock(const std::string& text, DecodingRules rules, const std::vector<size_t>& pieces) {
  auto record = NewRecord();
  record->rules = rules;
  FakeStream stream;
  stream.input = text;
  stream.pieceSizes = pieces;
  const ByteView field = OpenDecoder(*record, stream);
  Outcome outcome;
  outcome.field.assign(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length));
  Decoded d;
  ReadToEnd(*record, d);
  outcome.bytes = d.bytes;
  outcome.error = d.error;
  for (const ByteView left : {DecoderUnreadLine(*record), DecoderUnusedInput(*record)}) {
    outcome.rest.append(reinterpret_cast<const char*>(left.data), static_cast<size_t>(left.length));
  }
  outcome.rest += text.substr(stream.inputPos);
  EXPECT_EQ(DecoderInputUsed(*record) + outcome.rest.size(), text.size());
  return outcome;
}

// Full UU lines of a text, each followed by characters its count leaves out.
std::string WithJunkAfterEachLine(const std::string& uuText, size_t junk) {
  std::string out;
  size_t at = 0;
  while (at < uuText.size()) {
    const size_t end = uuText.find('\r', at);
    const std::string line = uuText.substr(at, end - at);
    out += line;
    if (!line.empty() && line[0] == 'M') out += std::string(junk, 'j');
    out += '\n';
    at = end + 1;
  }
  return out;
}

// Lines longer than the plug-in reads: a base64 line is data however long,
// a UU line's count says how much of it is, and a begin line gives its name.
TEST(DecodingRules, LinesOfAnyLengthAreRead) {
  const std::string data = RandomBytes(30000, 71);
  std::string oneLine = ReferenceBase64Lines(data, "");
  struct Case {
    const char* label;
    std::string text;
    std::string field;
  };
  const std::string longName(6000, 'n');
  const Case cases[] = {
      {"Base64OnOneLine", "begin-base64 644 one\n" + oneLine + "\n====\n", "one"},
      {"Base64LongLinesBrokenAnywhere",
       "begin-base64 644 two\n" + oneLine.substr(0, 11111) + "\n" + oneLine.substr(11111) + "\n====\n", "two"},
      {"UuLinesWithJunk", WithJunkAfterEachLine(EncodeToText(data, "three"), 7000), "three"},
      {"LongBeginLine", "begin 644 " + longName + "\n" + EncodeToText(data, "x").substr(12), longName.substr(0, 2038)},
  };
  for (const Case& c : cases) {
    for (const std::vector<size_t>& pieces : kPieces) {
      const std::string label = std::string(c.label) + ", pieces of " + std::to_string(pieces.empty() ? 0 : pieces[0]);
      const Outcome any = DecodeFirstBlock(c.text + "after\n", DecodingRules{true, false}, pieces);
      EXPECT_EQ(any.field, c.field) << label;
      EXPECT_TRUE(SameBytes(any.bytes, data)) << label;
      EXPECT_EQ(any.error, kErrorNone) << label;
      EXPECT_EQ(any.rest, "after\n") << label;
      // The plug-in's rule: such a line ends decoding as an early end.
      const Outcome limited = DecodeFirstBlock(c.text, DecodingRules{}, pieces);
      EXPECT_NE(limited.error, kErrorNone) << label;
      EXPECT_LT(limited.bytes.size(), data.size()) << label;
    }
  }
}

// A begin line inside a block ends it: what was decoded is kept, and the
// line is left for the next block, wherever the input's pieces cut it.
TEST(DecodingRules, BeginLineEndsTheBlockItComesIn) {
  const std::string one = RandomBytes(4500, 72), two = RandomBytes(700, 73);
  const std::string uuText = EncodeToText(one, "one");
  const std::string cutUu = uuText.substr(0, 14 + 32 * 62);  // "begin 644 one\r" and 32 full lines
  const std::string next = ReferenceBase64Text(two, "two", "\n");
  struct Case {
    const char* label;
    std::string block;
    std::string bytes;
    int32_t error;
  };
  const Case cases[] = {
      {"UuCutShort", cutUu, one.substr(0, 32 * 45), kErrorNextBlockBegan},
      // Its lines would otherwise be UU data, and one that starts with "e" its end.
      // "((((" is the group of the bytes 20 82 08.
      {"UuCutShortAfterAShortLine", cutUu + "%((((((((\r", one.substr(0, 32 * 45) + "\x20\x82\x08\x20\x82",
       kErrorNextBlockBegan},
      {"Base64CutWithAShortGroup", "begin-base64 644 a\nQ2F0Q2F\n", "CatCa", kErrorNextBlockBegan},
      {"UuEndLineMissing", "begin 644 a\r#0V%T\r`\r", "Cat", kErrorEndLineMissing},
  };
  for (const Case& c : cases) {
    for (const std::vector<size_t>& pieces : kPieces) {
      const std::string label = std::string(c.label) + ", pieces of " + std::to_string(pieces.empty() ? 0 : pieces[0]);
      const Outcome first = DecodeFirstBlock(c.block + next, DecodingRules{true, true}, pieces);
      EXPECT_TRUE(SameBytes(first.bytes, c.bytes)) << label;
      EXPECT_EQ(first.error, c.error) << label;
      EXPECT_EQ(first.rest, next) << label;
      const Outcome second = DecodeFirstBlock(first.rest, DecodingRules{true, true}, pieces);
      EXPECT_EQ(second.field, "two") << label;
      EXPECT_TRUE(SameBytes(second.bytes, two)) << label;
      EXPECT_EQ(second.error, kErrorNone) << label;
      // Without the rule the block reads on through the next begin line.
      const Outcome plugin = DecodeFirstBlock(c.block + next, DecodingRules{}, pieces);
      EXPECT_NE(plugin.rest, next) << label;
    }
  }
}

}  // namespace
}  // namespace quorlin::test
