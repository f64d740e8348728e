// Runs the built quorlin program as a user would, in child processes started
// through the system's shell, each test in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

namespace quorlin::test {

namespace fs = std::filesystem;

fs::path ToolPath();  // the tool is built beside the test program
// The words that start the tool: its path, behind the emulator's command
// where the tests themselves run under one.
std::vector<std::string> ToolCommand();
// Messages as standard error shows them: with CR LF line ends on Windows.
std::string Said(const std::string& lines);
// A name in a folder as the tool's messages join them: with "\" on Windows.
std::string InFolder(const std::string& folder, const std::string& name);
// Whether `command` runs here (a peer decoder, a system utility). A shell
// that does not start is started again, a few times, and then fails the test.
bool CommandWorks(const std::string& command);

struct Outcome {
  int status;
  std::string errors;  // what went to standard error
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;

  fs::path In(const std::string& name) const { return dir_ / name; }
  static std::string Quote(const fs::path& path) { return "\"" + path.string() + "\""; }
  // Runs `line` in the test's folder, with the word "quorlin" standing for
  // the tool; standard error is collected in the folder's stderr.txt. A line
  // whose shell did not start, or (on Windows) a line of one command whose
  // program did not start, is run again, a few times; a line that still did
  // not run, or one of several commands one of which did not start, fails the
  // test with that said, and gives status -1.
  Outcome Shell(const std::string& line);
  // Names in the test's folder, sorted, but for stderr.txt.
  std::string Listing(const fs::path& folder) const;

  fs::path dir_;
};

#if !defined(_WIN32)
// Long work on a terminal, which `script` gives the tool: big.bin, of 64 MiB
// and a byte, is there to encode.
class TerminalTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (!CommandWorks("script -qec true /dev/null")) GTEST_SKIP() << "no script(1), or no pseudo-terminal for it, here";
    WriteFile(In("big.bin"), std::string((64 << 20) + 1, 'x'));
  }
  // What the terminal showed for `command`.
  std::string OnTerminal(const std::string& command) {
    Shell("script -qec '" + command + "' /dev/null > tty.txt");
    return ReadFile(In("tty.txt"));
  }
};
#endif

}  // namespace quorlin::test
