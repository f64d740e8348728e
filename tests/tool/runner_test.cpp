// The runner itself: a command that did not run fails the test saying so,
// never as a status the tool gave.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tool_runner.h"

namespace quorlin::test {
namespace {

#if defined(_WIN32)
// cmd.exe is the one COMSPEC names, as for std::system: one that is not there
// never starts, however often it is tried, and nothing of the line runs.
TEST_F(ToolTest, AShellThatDoesNotStartFailsTheTestSayingSo) {
  const char* kept = std::getenv("COMSPEC");
  const std::string comspec = kept != nullptr ? kept : "";
  ASSERT_EQ(_putenv_s("COMSPEC", "C:\\no-such-folder\\cmd.exe"), 0);
  Outcome outcome{};
  EXPECT_NONFATAL_FAILURE(outcome = Shell("quorlin --version > out.txt"),
                          "did not run, which says nothing of the tool: cannot start C:\\no-such-folder\\cmd.exe");
  bool works = true;
  EXPECT_NONFATAL_FAILURE(works = CommandWorks("ver"), "cannot find out whether `ver` works: cannot start");
  ASSERT_EQ(_putenv_s("COMSPEC", comspec.c_str()), 0);
  EXPECT_FALSE(works);
  EXPECT_EQ(outcome.status, -1);
  EXPECT_NE(outcome.errors.find("cannot start C:\\no-such-folder\\cmd.exe"), std::string::npos) << outcome.errors;
  EXPECT_FALSE(fs::exists(In("out.txt")));
}

// A program cmd.exe cannot start fails the test as one that did not start; a
// line of several commands is not run again, since some of them ran.
TEST_F(ToolTest, AProgramThatDoesNotStartFailsTheTestSayingSo) {
  struct Case {
    const char* line;
    const char* logged;  // what the line's first command left in log.txt
  };
  const Case cases[] = {
      {"no-such-program.exe --version >> log.txt", ""},
      {"quorlin --version >> log.txt && no-such-program.exe", "quorlin (quorlin) 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(In("log.txt"));
    Outcome outcome{};
    EXPECT_NONFATAL_FAILURE(outcome = Shell(c.line), "cmd.exe could not start a program of the line");
    EXPECT_EQ(outcome.status, -1);
    const std::string log = ReadFile(In("log.txt"));
    EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
    // Run once only: one version line at most.
    EXPECT_EQ(log.find("quorlin (quorlin) 1.", 1), std::string::npos) << log;
  }
}
#endif

}  // namespace
}  // namespace quorlin::test
