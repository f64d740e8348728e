// What the tool reads of a text as other decoders do: lines of any length
// (a base64 text on one line; UU lines with characters past their count), and
// begin lines with a whole st_mode or fields parted by several spaces.
#include <gtest/gtest.h>

#include <string>

#include "base64_reference.h"
#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

class LineReadingTest : public ToolTest {};

std::string GnuUudecode() { return CommandWorks("uudecode --version | grep -q GNU") ? "uudecode" : ""; }

TEST_F(LineReadingTest, LinesOfAnyLengthAreData) {
  const std::string data = RandomBytes(30000, 81);
  WriteFile(In("data.bin"), data);
  ASSERT_EQ(Shell("quorlin encode -q --eol lf -n data.bin data.bin -o lines.uu").status, 0);
  const std::string text = ReadFile(In("lines.uu"));
  std::string junk;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    junk += line + (line[0] == 'M' ? std::string(6000, 'j') : "") + "\n";
  }
  struct Case {
    const char* label;
    std::string text;
  };
  const Case cases[] = {
      {"Base64OnOneLine", "begin-base64 644 data.bin\n" + ReferenceBase64Lines(data, "") + "\n====\n"},
      {"Base64OnOneCrLfLine", "begin-base64 644 data.bin\r\n" + ReferenceBase64Lines(data, "") + "\r\n====\r\n"},
      {"UuLinesWithCharactersPastTheirCount", junk},
  };
  const std::string gnu = GnuUudecode();
  for (const Case& c : cases) {
    WriteFile(In("long.txt"), c.text + "trailing words\n");
    fs::remove(In("data.bin"));
    const Outcome outcome = Shell("quorlin decode -q long.txt");
    EXPECT_EQ(outcome.status, 0) << c.label << ": " << outcome.errors;
    EXPECT_TRUE(SameBytes(ReadFile(In("data.bin")), data)) << c.label;
    if (gnu.empty() || std::string(c.label).find("CrLf") != std::string::npos) continue;
    fs::remove(In("data.bin"));
    EXPECT_EQ(Shell(gnu + " long.txt").status, 0) << c.label;
    EXPECT_TRUE(SameBytes(ReadFile(In("data.bin")), data)) << "GNU, " << c.label;
  }
}

#if !defined(_WIN32)
TEST_F(LineReadingTest, BeginLinesAsGnuReadsThem) {
  struct Case {
    const char* line;
    const char* name;
    unsigned mode;  // under umask 022
  };
  const Case cases[] = {
      {"begin 100644 a", "a", 0644},      {"begin 100755 b", "b", 0755},
      {"begin 07777 c", "c", 0755},       {"begin  644 d", "d", 0644},
      {"begin   600   e", "e", 0600},     {"begin-base64 100600 f", "f", 0600},
      {"begin-base64  640  g", "g", 0640}, {"begin 644  h", "h", 0644},
  };
  const std::string gnu = GnuUudecode();
  for (const Case& c : cases) {
    const bool base64 = std::string(c.line).rfind("begin-base64", 0) == 0;
    WriteFile(In("t.uu"), std::string(c.line) + "\n" + (base64 ? "Q2F0\n====\n" : "#0V%T\n`\nend\n"));
    const Outcome outcome = Shell("umask 022 && quorlin decode -q t.uu");
    EXPECT_EQ(outcome.status, 0) << c.line << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(In(c.name)), "Cat") << c.line;
    EXPECT_EQ(static_cast<unsigned>(fs::status(In(c.name)).permissions()) & 0777u, c.mode) << c.line;
    fs::remove(In(c.name));
    if (gnu.empty()) continue;
    EXPECT_EQ(Shell(gnu + " t.uu").status, 0) << "GNU, " << c.line;
    EXPECT_EQ(ReadFile(In(c.name)), "Cat") << "GNU, " << c.line;
    fs::remove(In(c.name));
  }
}
#endif

}  // namespace
}  // namespace quorlin::test
