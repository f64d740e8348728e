// The checks of names, linked directly: which bytes are control characters on
// this system, what keeps a name from a begin line, and how a long name is
// shown in a message.
#include <gtest/gtest.h>

#include <string>

#include "name_checks.h"
#include "platform.h"

namespace tool {
namespace {

struct Bytes {
  const char* label;
  std::string name;
  bool control;
};

void PrintTo(const Bytes& b, std::ostream* out) { *out << b.label; }

const Bytes kControls[] = {
    {"Plain", "notes.txt", false},
    {"Space", "a b", false},
    {"Tab", "a\tb", true},
    {"Escape", "a\x1b[2J", true},
    {"UnitSeparator", "a\x1f", true},
    {"Delete", "a\x7f", true},
    {"ZeroByte", std::string("a\0b", 3), true},
    {"Utf8Letter", "caf\xc3\xa9", false},
    {"Utf8Euro", "\xe2\x82\xac", false},
    {"Utf8FourBytes", "\xf0\x9f\x98\x80", false},
    {"NoBreakSpaceAfterTheControls", "\xc2\xa0", false},
    {"Latin1Letter", "caf\xe9", false},
    // C1 controls written in UTF-8, on every system.
    {"Utf8ControlSequenceIntroducer", "a\xc2\x9b" "31m", true},
    {"Utf8FirstC1", "\xc2\x80", true},
    {"Utf8LastC1", "\xc2\x9f", true},
    {"Utf8NextLine", "a\xc2\x85", true},
    // What makes a name show as another: the bidirectional embeddings,
    // overrides and isolates, and the line and paragraph separators; not the
    // characters beside them.
    {"RightToLeftOverride", "a\xe2\x80\xaetxt.exe", true},
    {"LeftToRightEmbedding", "a\xe2\x80\xaa" "b", true},
    {"PopDirectionalFormatting", "a\xe2\x80\xac" "b", true},
    {"LineSeparator", "a\xe2\x80\xa8" "b", true},
    {"ParagraphSeparator", "a\xe2\x80\xa9" "b", true},
    {"LeftToRightIsolate", "a\xe2\x81\xa6" "b", true},
    {"PopDirectionalIsolate", "a\xe2\x81\xa9" "b", true},
    {"HyphenationPointBeforeTheSeparators", "a\xe2\x80\xa7" "b", false},
    {"NarrowNoBreakSpaceAfterTheOverrides", "a\xe2\x80\xaf" "b", false},
    {"InvisiblePlusBeforeTheIsolates", "a\xe2\x81\xa4" "b", false},
    {"InhibitSwappingAfterTheIsolates", "a\xe2\x81\xaa" "b", false},
#if !defined(_WIN32)
    // C1 controls as the one byte an 8-bit terminal obeys.
    {"LoneControlSequenceIntroducer", "a\x9b" "31m", true},
    {"LoneFirstC1", "\x80", true},
    {"LoneLastC1", "\x9f", true},
    // Bytes of a sequence cut short, or overlong, stand alone.
    {"CutSequenceBeforeAC1Byte", "\xe2\x82", true},
    {"OverlongSequence", "\xc0\x9b", true},
    {"SurrogateHalf", "\xed\xa0\x80", true},
    {"ContinuationAboveC1", "\xa0\xbf", false},
#else
    // Windows takes such bytes as letters of its code page.
    {"ByteOfTheCodePage", "a\x9b", false},
#endif
};

class ControlCharacterTest : public ::testing::TestWithParam<Bytes> {};

TEST_P(ControlCharacterTest, IsFoundWhereATerminalWouldObeyIt) {
  EXPECT_EQ(NameHoldsControlCharacter(GetParam().name), GetParam().control);
}

INSTANTIATE_TEST_SUITE_P(Names, ControlCharacterTest, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(NameFaultTest, IsWhatDecodingWouldRefuse) {
  struct Case {
    std::string name;
    NameFault fault;
  };
  const Case cases[] = {
      {"notes.txt", NameFault::kNone},
      {"dir/notes.txt", NameFault::kNone},
      {"", NameFault::kEmpty},
      {"a\nb", NameFault::kLineEnd},
      {"a\rb", NameFault::kLineEnd},
      {"a\tb", NameFault::kControlCharacter},
      {"a\xe2\x80\xaetxt.exe", NameFault::kControlCharacter},
      {std::string(2038, 'n'), NameFault::kNone},
      {std::string(2039, 'n'), NameFault::kTooLong},
      {".", NameFault::kNotAFileName},
      {"..", NameFault::kNotAFileName},
      {"dir/..", NameFault::kNotAFileName},
      {"dir/", NameFault::kNotAFileName},
      {"...", NameFault::kNone},
#if !defined(_WIN32)
      {"a:b\\c", NameFault::kNone},
#else
      {"a:", NameFault::kNotAFileName},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultOfNameToWrite(c.name), c.fault) << c.name.substr(0, 20);
  }
}

TEST(BeginPathTest, IsRefusedWhereItLeadsOutOfTheCurrentFolder) {
  struct Case {
    std::string path;
    const char* refusal;  // part of the reason; nullptr: written
  };
  const Case cases[] = {
      {"notes.txt", nullptr},
      {"sub/deeper/notes.txt", nullptr},
      {"./sub/notes.txt", nullptr},
      {"..a", nullptr},
      {"sub/..x/notes.txt", nullptr},
      {"/etc/passwd", "a path from the top folder"},
      {"../notes.txt", "leads up out of the current folder"},
      {"sub/../../notes.txt", "leads up out of the current folder"},
      {"sub/../notes.txt", "leads up out of the current folder"},
      {"sub/..", "leads up out of the current folder"},
      {"..", "leads up out of the current folder"},
      {"sub/", "names no file"},
      {"sub/.", "which is not a file name"},
      {"", "names no file"},
      {"a\x1b[2J/notes.txt", "control character"},
      {"sub/a\xe2\x80\xaetxt.exe", "control character"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> refused = WhyBeginPathIsRefused(c.path);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refused) << c.path << ": " << *refused;
    } else {
      ASSERT_TRUE(refused) << c.path;
      EXPECT_NE(refused->find(c.refusal), std::string::npos) << c.path << ": " << *refused;
    }
  }
}

TEST(ShownNameTest, CutsALongNameBeforeACharacter) {
  EXPECT_EQ(ShownName("notes.txt"), "\"notes.txt\"");
  EXPECT_EQ(ShownName(std::string(64, 'n')), "\"" + std::string(64, 'n') + "\"");
  EXPECT_EQ(ShownName(std::string(65, 'n')), "\"" + std::string(40, 'n') + "...\" (65 bytes)");
  // An e with an acute accent, two bytes, would be cut in two at byte 40.
  const std::string accented = std::string(39, 'n') + "\xc3\xa9" + std::string(100, 'n');
  EXPECT_EQ(ShownName(accented), "\"" + std::string(39, 'n') + "...\" (141 bytes)");
}

}  // namespace
}  // namespace tool
