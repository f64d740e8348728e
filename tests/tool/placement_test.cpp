// Output lands only where it must: a temporary file beside the target takes
// the name in one step, never through a link, never over the input, and an
// interruption or a failure leaves the old target as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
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

// Signals that end a run take the temporary file with them.
class InterruptTest : public ToolTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptTest, LeavesTheOldTargetAndNoTemporaryFile) {
  const int signal = GetParam();
  WriteFile(In("big.bin"), RandomBytes(4 << 20, 11));
  ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
  const std::string text = ReadFile(In("big.uu"));
  WriteFile(In("target"), "old");
  fs::remove(In("big.bin"));

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string target = In("target").string();
  std::vector<std::string> words = ToolCommand();
  for (const char* word : {"decode", "-q", "-o"}) words.push_back(word);
  words.push_back(target);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[0], 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[0]);
  // Half the text, then a wait: the tool is decoding into its temporary file.
  const size_t half = text.size() / 2;
  for (size_t done = 0; done < half;) {
    const ssize_t wrote = write(pipeEnds[1], text.data() + done, half - done);
    ASSERT_GT(wrote, 0);
    done += static_cast<size_t>(wrote);
  }
  bool temporarySeen = false;
  for (int wait = 0; wait < 500 && !temporarySeen; ++wait) {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      temporarySeen |= entry.path().filename().string().rfind(".quorlin-", 0) == 0 && fs::file_size(entry) > 0;
    }
    if (!temporarySeen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(temporarySeen);
  kill(child, signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(pipeEnds[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  EXPECT_EQ(ReadFile(In("target")), "old");
  EXPECT_EQ(Listing(dir_), "big.uu target");
}

INSTANTIATE_TEST_SUITE_P(Tool, InterruptTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return std::string(info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "Hangup");
});
#endif

}  // namespace
}  // namespace quorlin::test
