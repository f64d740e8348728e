// The smaller things a new user meets, each as other Unix tools have it: a
// closed standard output, a decimal SIZE, an unknown option named, nothing
// beside --version, a reader that goes away, an empty FILE.
#include <gtest/gtest.h>

#include <string>

#include "random_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

#if !defined(_WIN32)

struct Edge {
  const char* label;
  const char* line;  // a shell line, in a folder holding cat.txt, twenty.bin, cat.uu and big.uu
  int status;
  const char* errors;  // all of standard error, or, ending in "*", how it starts
  const char* output;  // how what went to out.txt starts, when it is checked
};

const Edge kEdges[] = {
    {"ClosedStandardOutputEncoding", "quorlin encode cat.txt >&-", 3,
     "quorlin: standard output: cannot write: Bad file descriptor\n", nullptr},
    {"ClosedStandardOutputDecoding", "quorlin decode -o - cat.uu >&-", 3,
     "quorlin: standard output: cannot write: Bad file descriptor\n", nullptr},
    // Ten bytes a block: a short line of ten ("*") after every block, not of eight.
    {"SizeWithALeadingZeroIsDecimal", "quorlin encode --eol lf -s 010 -n x twenty.bin > out.txt", 0, "",
     "begin 644 x\n*"},
    {"SizeInHexadecimalIsNotANumber", "quorlin encode -s 0x10 -n x cat.txt > out.txt", 2,
     "quorlin: --size: 0x10 is not a number; see 'quorlin encode --help'\n", ""},
    {"SizeInWordsIsNotANumber", "quorlin encode -s abc -n x cat.txt > out.txt", 2,
     "quorlin: --size: abc is not a number; see 'quorlin encode --help'\n", ""},
    {"NegativeSizeIsOutOfRange", "quorlin encode --size=-5 -n x cat.txt > out.txt", 2,
     "quorlin: --size: -5 is not from 1 to 5958; see 'quorlin encode --help'\n", ""},
    {"UnknownShortOptionAlone", "quorlin -V > out.txt", 2,
     "quorlin: unknown option '-V'; see 'quorlin --help'\n", ""},
    {"UnknownLongOptionAlone", "quorlin --bogus > out.txt", 2,
     "quorlin: unknown option '--bogus'; see 'quorlin --help'\n", ""},
    {"NothingAtAll", "quorlin > out.txt", 2, "quorlin: a command is needed: encode or decode; see 'quorlin --help'\n", ""},
    {"VersionWithAnOperand", "quorlin --version extra > out.txt", 2,
     "quorlin: --version takes nothing beside it, not 'extra'; see 'quorlin --help'\n", ""},
    {"VersionAlone", "quorlin --version > out.txt", 0, "", "quorlin (quorlin) 1."},
    // The status a broken pipe gives, 128 + 13, as cat and the peers end.
    {"ReaderGoesAwayWhileDecoding",
     "{ quorlin decode -o - big.uu; echo $? > status.txt; } | head -c 10 > /dev/null; exit $(cat status.txt)", 141, "",
     nullptr},
    {"ReaderGoesAwayWhileEncoding",
     "{ quorlin encode big.uu; echo $? > status.txt; } | head -c 10 > /dev/null; exit $(cat status.txt)", 141, "",
     nullptr},
    {"ReaderGoesAwayBeforeTheHelp",
     "{ sleep 0.2; quorlin --help; echo $? > status.txt; } | true; exit $(cat status.txt)", 141, "", nullptr},
    // Where the signal is ignored from the start, the write fails and says so.
    {"ReaderGoesAwayWithTheSignalIgnored",
     "trap '' PIPE; { quorlin decode -o - big.uu; echo $? > status.txt; } | head -c 10 > /dev/null; "
     "exit $(cat status.txt)",
     3, "quorlin: standard output: cannot write: Broken pipe\n", nullptr},
    {"EmptyFileToEncode", "quorlin encode '' > out.txt", 2,
     "quorlin: FILE: the name is empty; see 'quorlin encode --help'\n", ""},
    {"EmptyFileToDecode", "quorlin decode '' > out.txt", 2,
     "quorlin: FILE: the name is empty; see 'quorlin decode --help'\n", ""},
};

void PrintTo(const Edge& e, std::ostream* out) { *out << e.label; }

class RoughEdgeTest : public ToolTest, public ::testing::WithParamInterface<Edge> {};

TEST_P(RoughEdgeTest, IsAsUnixToolsHaveIt) {
  const Edge& e = GetParam();
  WriteFile(In("cat.txt"), "Cat");
  WriteFile(In("twenty.bin"), std::string(20, 'x'));
  fs::permissions(In("twenty.bin"), fs::perms(0644));
  WriteFile(In("cat.uu"), "begin 644 cat.txt\n#0V%T\n`\nend\n");
  WriteFile(In("big.bin"), RandomBytes(1 << 20, 41));
  ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
  const Outcome outcome = Shell(e.line);
  EXPECT_EQ(outcome.status, e.status);
  const std::string errors = e.errors;
  if (!errors.empty() && errors.back() == '*') {
    EXPECT_EQ(outcome.errors.rfind(errors.substr(0, errors.size() - 1), 0), 0u) << outcome.errors;
  } else {
    EXPECT_EQ(outcome.errors, errors);
  }
  if (e.output != nullptr) {
    EXPECT_EQ(ReadFile(In("out.txt")).rfind(e.output, 0), 0u) << ReadFile(In("out.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, RoughEdgeTest, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string(info.param.label); });

// A run that a signal ends, or whose reader goes away, ends its progress
// line first: what comes next on the terminal starts on a line of its own.
// `script` gives the tool a terminal.
class EndedProgressTest : public TerminalTest {};

TEST_F(EndedProgressTest, EndsTheLineBeforeTheRunEnds) {
  ASSERT_EQ(Shell("mkfifo held.fifo").status, 0);
  const char* const commands[] = {
      // Held on a pipe that the shell holds open and never reads, then
      // ended (SIGTERM: a job in the background ignores SIGINT). Some
      // shells (dash) report the signal themselves; that goes elsewhere.
      "exec 3<>held.fifo; quorlin encode big.bin -o held.fifo & sleep 1; kill -TERM $!; wait $! 2>/dev/null; "
      "exec 3<&-; "
      "echo after",
      // The reader goes away.
      "quorlin encode big.bin | head -c 300000 > /dev/null; echo after",
  };
  for (const char* command : commands) {
    const std::string shown = OnTerminal(command);
    // The display, its line ended, and nothing more from the tool.
    const std::string end = "%\r\nafter\r\n";
    ASSERT_GE(shown.size(), end.size()) << command << ": " << shown;
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << command << ": " << shown;
    EXPECT_EQ(shown.rfind("\rencoding big.bin: ", 0), 0u) << command << ": " << shown;
  }
}

#endif

}  // namespace
}  // namespace quorlin::test
