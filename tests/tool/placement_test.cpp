// Output lands only where it must: a temporary file beside the target takes
// the name in one step, never through a link, never over the input, and an
// interruption or a failure leaves the old target as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

#if !defined(_WIN32)
#include "held_run.h"
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace quorlin::test {
namespace {

const std::string kCatText = "begin 644 cat.txt\n#0V%T\n`\nend\n";

TEST_F(ToolTest, ExistingNameInTheFolderIsRefusedWithoutForce) {
  fs::create_directories(In("dir"));
  WriteFile(In("dir") / "cat.txt", "precious");
  WriteFile(In("cat.uu"), kCatText);
  const Outcome outcome = Shell("quorlin decode -d dir cat.uu");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.errors.find("already exists"), std::string::npos) << outcome.errors;
  EXPECT_EQ(ReadFile(In("dir") / "cat.txt"), "precious");
  EXPECT_EQ(Listing(In("dir")), "cat.txt");
}

// -o names a file the user chose: it is replaced, as other decoders do.
TEST_F(ToolTest, NamedOutputIsReplaced) {
  WriteFile(In("out.bin"), "old bytes, longer than the new ones");
  WriteFile(In("cat.uu"), kCatText);
  EXPECT_EQ(Shell("quorlin decode -o out.bin cat.uu").status, 0);
  EXPECT_EQ(ReadFile(In("out.bin")), "Cat");
  WriteFile(In("out.uu"), "old text");
  EXPECT_EQ(Shell("quorlin encode --eol lf -o out.uu out.bin").status, 0);
  EXPECT_EQ(ReadFile(In("out.uu")).rfind("begin ", 0), 0u);
  EXPECT_EQ(Listing(dir_), "cat.uu out.bin out.uu");
}

// The begin line names the input: the decoded file takes its place at the
// end, and the input is read whole, undamaged, until then.
TEST_F(ToolTest, DecodingOverItsOwnInputWithForceGivesTheDecodedFile) {
  const std::string bytes = RandomBytes(3 << 20, 5);
  WriteFile(In("x.uu"), bytes);
  ASSERT_EQ(Shell("quorlin encode -q --eol lf -n x.uu x.uu -o x.text").status, 0);
  fs::rename(In("x.text"), In("x.uu"));
  EXPECT_EQ(Shell("quorlin decode -q -f x.uu").status, 0);
  EXPECT_TRUE(SameBytes(ReadFile(In("x.uu")), bytes));
  EXPECT_EQ(Listing(dir_), "x.uu");
}

TEST_F(ToolTest, EncodingOverItsOwnInputGivesTheText) {
  WriteFile(In("cat.txt"), "Cat");
#if !defined(_WIN32)
  fs::permissions(In("cat.txt"), fs::perms(0644));
#endif
  EXPECT_EQ(Shell("quorlin encode --eol lf -o cat.txt cat.txt").status, 0);
  EXPECT_EQ(ReadFile(In("cat.txt")), "begin 644 cat.txt\n#0V%T\n`\nend\n");
  EXPECT_EQ(Listing(dir_), "cat.txt");
}

// Output written directly onto the input itself is refused before anything
// is written (a larger input would otherwise be read while it grows, without end).
TEST_F(ToolTest, WritingDirectlyOntoTheInputIsRefused) {
  WriteFile(In("cat.uu"), kCatText);
  WriteFile(In("cat.txt"), "Cat");
  std::vector<std::string> commands = {"quorlin decode -o - cat.uu >> cat.uu", "quorlin encode cat.txt >> cat.txt"};
#if !defined(_WIN32)
  // cmd.exe itself opens no file for reading and appending at once.
  commands.push_back("quorlin decode -o - < cat.uu >> cat.uu");
  commands.push_back("quorlin encode -n x < cat.txt >> cat.txt");
  ASSERT_EQ(Shell("ln -s cat.uu link.uu && ln -s cat.txt link.txt").status, 0);
  commands.push_back("quorlin decode -o link.uu cat.uu");
  commands.push_back("quorlin encode -o link.txt cat.txt");
#endif
  for (const std::string& command : commands) {
    const Outcome outcome = Shell(command);
    EXPECT_EQ(outcome.status, 2) << command;
    EXPECT_NE(outcome.errors.find("is the input itself"), std::string::npos) << command << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(In("cat.uu")), kCatText) << command;
    EXPECT_EQ(ReadFile(In("cat.txt")), "Cat") << command;
  }
}

#if !defined(_WIN32)
// A link in the folder under the begin line's name: without -f it stops the
// decoding, dangling or not; with -f the link itself is replaced and what it
// points at is never written.
TEST_F(ToolTest, LinkUnderTheNameIsNeverWrittenThrough) {
  fs::create_directories(In("dir"));
  fs::create_directories(In("outside"));
  WriteFile(In("cat.uu"), kCatText);
  fs::create_symlink("../outside/cat.txt", In("dir") / "cat.txt");  // dangling

  const Outcome dangling = Shell("quorlin decode -d dir cat.uu");
  EXPECT_EQ(dangling.status, 2);
  EXPECT_NE(dangling.errors.find("dir/cat.txt: already exists"), std::string::npos) << dangling.errors;
  EXPECT_FALSE(fs::exists(In("outside") / "cat.txt"));
  EXPECT_TRUE(fs::is_symlink(In("dir") / "cat.txt"));

  WriteFile(In("outside") / "cat.txt", "precious");
  EXPECT_EQ(Shell("quorlin decode -d dir cat.uu").status, 2);
  EXPECT_EQ(ReadFile(In("outside") / "cat.txt"), "precious");

  EXPECT_EQ(Shell("quorlin decode -f -d dir cat.uu").status, 0);
  EXPECT_FALSE(fs::is_symlink(In("dir") / "cat.txt"));
  EXPECT_EQ(ReadFile(In("dir") / "cat.txt"), "Cat");
  EXPECT_EQ(ReadFile(In("outside") / "cat.txt"), "precious");
  EXPECT_EQ(Listing(In("dir")), "cat.txt");
}

// A link named with -o is written through, as a device is: what it points at
// holds the new bytes alone, and a dangling link gets a new file there.
TEST_F(ToolTest, NamedLinkIsWrittenThrough) {
  fs::create_directories(In("elsewhere"));
  WriteFile(In("elsewhere") / "old.bin", "old bytes, longer than the new ones");
  fs::create_symlink("elsewhere/old.bin", In("link.bin"));
  fs::create_symlink("elsewhere/new.bin", In("dangling.bin"));
  WriteFile(In("cat.uu"), kCatText);
  EXPECT_EQ(Shell("umask 022; quorlin decode -o link.bin cat.uu").status, 0);
  EXPECT_EQ(Shell("umask 022; quorlin decode -o dangling.bin cat.uu").status, 0);
  EXPECT_TRUE(fs::is_symlink(In("link.bin")));
  EXPECT_TRUE(fs::is_symlink(In("dangling.bin")));
  EXPECT_EQ(ReadFile(In("elsewhere") / "old.bin"), "Cat");
  EXPECT_EQ(ReadFile(In("elsewhere") / "new.bin"), "Cat");
  EXPECT_EQ(fs::status(In("elsewhere") / "new.bin").permissions(), fs::perms(0644));
  EXPECT_EQ(Listing(In("elsewhere")), "new.bin old.bin");
}

// A write that fails (here: beyond the file size limit) removes the
// temporary file; the old target stays.
TEST_F(ToolTest, FailedWriteLeavesTheOldTarget) {
  WriteFile(In("big.bin"), RandomBytes(1 << 20, 3));
  ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
  WriteFile(In("target"), "old");
  const char* const commands[] = {"quorlin decode -o target big.uu", "quorlin encode -o target big.bin"};
  for (const char* command : commands) {
    // Ignored, SIGXFSZ stays ignored in the tool; the write then fails.
    const Outcome outcome = Shell(std::string("trap '' XFSZ; ulimit -f 64; ") + command);
    EXPECT_EQ(outcome.status, 3) << command;
    EXPECT_NE(outcome.errors.find("target: cannot write: File too large"), std::string::npos) << outcome.errors;
    EXPECT_EQ(ReadFile(In("target")), "old") << command;
    EXPECT_EQ(Listing(dir_), "big.bin big.uu target") << command;
  }
}

// The tool decoding the text of `bytes`, from a socket (a tool that dies
// early then fails the test's send instead of ending it), with `arguments`:
// it has been given half the text and is writing its temporary file in the
// test's folder; its messages go to stderr.txt there.
class HalfFedTest : public ToolTest {
 protected:
  void Start(const std::string& bytes, const std::vector<std::string>& arguments, bool hangupIgnored = false) {
    WriteFile(In("big.bin"), bytes);
    ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
    text_ = ReadFile(In("big.uu"));
    fs::remove(In("big.bin"));
    int pipeEnds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds), 0);
    std::vector<std::string> words = ToolCommand();
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string errors = In("stderr.txt").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(pipeEnds[0], 0);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      const int errorsFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errorsFile >= 0) dup2(errorsFile, 2);
      if (hangupIgnored) std::signal(SIGHUP, SIG_IGN);
      for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    child_ = child;
    close(pipeEnds[0]);
    feed_ = pipeEnds[1];
    Feed(0, text_.size() / 2);
    // The new file, with or without a name, through the tool's descriptor.
    temporary_ = FileBeingWritten(child_, dir_, 1);
    ASSERT_FALSE(temporary_.empty());
  }
  void FeedTheRest() {
    Feed(text_.size() / 2, text_.size());
    close(std::exchange(feed_, -1));
  }
  // The child's status, as waitpid gives it. The text ends here at the
  // latest, so that a tool a signal failed to stop ends all the same.
  int Wait() {
    if (feed_ >= 0) close(std::exchange(feed_, -1));
    if (child_ <= 0) return -1;
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    return status;
  }

  std::vector<std::pair<std::string, std::string>> environment_;  // set in the tool's, before Start
  pid_t child_ = 0;  // set once the child runs
  fs::path temporary_;

 private:
  void Feed(size_t from, size_t to) {
    for (size_t done = from; done < to;) {
      const ssize_t wrote = send(feed_, text_.data() + done, to - done, MSG_NOSIGNAL);
      ASSERT_GT(wrote, 0);
      done += static_cast<size_t>(wrote);
    }
  }

  std::string text_;
  int feed_ = -1;
};

// Signals that end a run take the temporary file with them.
class InterruptTest : public HalfFedTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptTest, LeavesTheOldTargetAndNoTemporaryFile) {
  const int signal = GetParam();
  WriteFile(In("target"), "old");
  ASSERT_NO_FATAL_FAILURE(Start(RandomBytes(4 << 20, 11), {"decode", "-q", "-o", In("target").string()}));
  // Until it takes its name, the new file has the target's mode, never more.
  EXPECT_EQ(fs::status(temporary_).permissions(), fs::status(In("target")).permissions());
  kill(child_, signal);
  const int status = Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  EXPECT_EQ(ReadFile(In("target")), "old");
  EXPECT_EQ(Listing(dir_), "big.uu target");
}

// Started with hangups ignored (as under nohup), the tool keeps them ignored
// and finishes its work.
TEST_F(HalfFedTest, IgnoredHangupLeavesTheWorkToFinish) {
  const std::string bytes = RandomBytes(4 << 20, 12);
  WriteFile(In("target"), "old");
  ASSERT_NO_FATAL_FAILURE(Start(bytes, {"decode", "-q", "-o", In("target").string()}, true));
  kill(child_, SIGHUP);
  FeedTheRest();
  const int status = Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(SameBytes(ReadFile(In("target")), bytes));
  EXPECT_EQ(Listing(dir_), "big.uu target");
}

// A name that appears in the folder while the tool decodes is kept without
// -f: the move into place checks again, in the same step.
TEST_F(HalfFedTest, NameTakenWhileDecodingIsKeptWithoutForce) {
  ASSERT_NO_FATAL_FAILURE(Start(RandomBytes(4 << 20, 13), {"decode", "-q", "-d", dir_.string()}));
  WriteFile(In("big.bin"), "precious");
  FeedTheRest();
  const int status = Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_NE(ReadFile(In("stderr.txt")).find("big.bin: already exists"), std::string::npos) << ReadFile(In("stderr.txt"));
  EXPECT_EQ(ReadFile(In("big.bin")), "precious");
  EXPECT_EQ(Listing(dir_), "big.bin big.uu");
}

#if defined(QUORLIN_UNSUPPORTED_MOVES)
// On file systems that cannot rename without replacing, a hard link takes the
// name instead; where there are no hard links either, the name is looked at
// first. The parameter says whether hard links are missing too.
class UnsupportedMoveTest : public HalfFedTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    HalfFedTest::SetUp();
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizers' runtime would otherwise refuse to come after the library.
    // Without unnamed files too, the temporary file has a name to move.
    environment_ = {{"LD_PRELOAD", QUORLIN_UNSUPPORTED_MOVES " " QUORLIN_NO_UNNAMED_FILES},
                    {"QUORLIN_NO_UNNAMED_FILES", "1"},
                    {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    if (GetParam()) environment_.emplace_back("QUORLIN_NO_HARD_LINKS", "1");
  }
  std::string Environment() const {
    std::string words;
    for (const auto& [name, value] : environment_) words += name + "=" + Quote(value) + " ";
    return words;
  }
};

TEST_P(UnsupportedMoveTest, DecodedFileTakesAFreeName) {
  fs::create_directories(In("dir"));
  WriteFile(In("cat.uu"), kCatText);
  const Outcome outcome = Shell(Environment() + "quorlin decode -d dir cat.uu");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("dir") / "cat.txt"), "Cat");
  EXPECT_EQ(Listing(In("dir")), "cat.txt");
}

TEST_P(UnsupportedMoveTest, NameTakenWhileDecodingIsKept) {
  ASSERT_NO_FATAL_FAILURE(Start(RandomBytes(4 << 20, 14), {"decode", "-q", "-d", dir_.string()}));
  WriteFile(In("big.bin"), "precious");
  FeedTheRest();
  const int status = Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << " " << ReadFile(In("stderr.txt"));
  EXPECT_NE(ReadFile(In("stderr.txt")).find("big.bin: already exists"), std::string::npos) << ReadFile(In("stderr.txt"));
  EXPECT_EQ(ReadFile(In("big.bin")), "precious");
  EXPECT_EQ(Listing(dir_), "big.bin big.uu");
}

INSTANTIATE_TEST_SUITE_P(Tool, UnsupportedMoveTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "NoHardLinksEither" : "HardLinks");
});
#endif

INSTANTIATE_TEST_SUITE_P(Tool, InterruptTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return std::string(info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "Hangup");
});
#endif

}  // namespace
}  // namespace quorlin::test
