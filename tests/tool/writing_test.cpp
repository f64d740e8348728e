// How a file comes to be, seen from outside while the tool is held in the
// middle of its work (Linux): the new file has its final mode from the start
// and no name anybody could open until it is done; a signal of any kind, at
// any stage, leaves nothing behind. Where the tests start the tool directly,
// each case runs also with the named temporary file the tool falls back to
// where the file system makes no unnamed files (a preloaded library takes
// them away).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

#if defined(__linux__)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "held_run.h"
#endif

namespace quorlin::test {
namespace {

#if defined(__linux__)

unsigned ModeOf(const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()) & 07777u; }

// The environment that takes unnamed files away, or nothing.
std::vector<std::pair<std::string, std::string>> Environment(bool named) {
#if defined(QUORLIN_NO_UNNAMED_FILES)
  if (!named) return {};
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The sanitizers' runtime would otherwise refuse to come after the library.
  return {{"LD_PRELOAD", QUORLIN_NO_UNNAMED_FILES},
          {"QUORLIN_NO_UNNAMED_FILES", "1"},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
#else
  (void)named;
  return {};
#endif
}

// Whether the cases run with the named temporary file too.
std::vector<bool> Namings() {
#if defined(QUORLIN_NO_UNNAMED_FILES)
  return {false, true};
#else
  return {false};
#endif
}

// The names in `folder` that hold a temporary file's prefix.
std::vector<fs::path> TemporaryNames(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".quorlin-", 0) == 0) names.push_back(entry.path());
  }
  return names;
}

class HeldWritingTest : public ToolTest {
 protected:
  // UU text of 4 MiB of random bytes under the name held.bin, its begin line
  // giving `mode`; fed by halves, so that the tool is held with a part written.
  std::string Text(const std::string& mode) {
    WriteFile(In("held.bin"), RandomBytes(4 << 20, 31));
    EXPECT_EQ(Shell("quorlin encode -q --eol lf held.bin -o held.uu").status, 0);
    std::string text = ReadFile(In("held.uu"));
    fs::remove(In("held.bin"));
    fs::remove(In("held.uu"));
    const size_t lineEnd = text.find('\n');
    return "begin " + mode + " held.bin" + text.substr(lineEnd);
  }
};

// The mode the new file has while the run is held, and when it is done.
struct HeldMode {
  const char* label;
  const char* beginMode;  // the begin line's mode field; nullptr: an encoding run
  bool intoFolder;        // decoded under the begin line's name, or else to -o out
  unsigned existing;      // the mode of an existing out; 0: none
  unsigned umask;
  unsigned expected;
};

const HeldMode kHeldModes[] = {
    {"BeginLineModeIntoFolder", "640", true, 0, 022, 0640},
    {"PrivateBeginLineIntoFolder", "600", true, 0, 022, 0600},
    {"BeginLineModeUnderTheUmask", "777", true, 0, 077, 0700},
    {"NewOutput", "644", false, 0, 022, 0644},
    {"ExistingPrivateOutputStaysPrivate", "644", false, 0600, 022, 0600},
    {"ExistingOutputKeepsItsModeOverTheBeginLines", "600", false, 0640, 022, 0640},
    {"NewEncodedOutput", nullptr, false, 0, 022, 0644},
    {"ExistingPrivateEncodedOutput", nullptr, false, 0600, 022, 0600},
};

class HeldModeTest : public HeldWritingTest, public ::testing::WithParamInterface<std::tuple<HeldMode, bool>> {};

TEST_P(HeldModeTest, IsTheFinalModeFromTheStart) {
  const auto& [c, named] = GetParam();
  const bool decoding = c.beginMode != nullptr;
  const std::string text = decoding ? Text(c.beginMode) : RandomBytes(2 << 20, 32);
  if (c.existing != 0) {
    WriteFile(In("out"), "old");
    fs::permissions(In("out"), fs::perms(c.existing));
  }
  const std::string before = Listing(dir_);
  std::vector<std::string> arguments = {decoding ? "decode" : "encode", "-q"};
  if (!decoding) arguments.insert(arguments.end(), {"-n", "held.bin"});
  for (const char* word : c.intoFolder ? std::vector<const char*>{"-d", "."} : std::vector<const char*>{"-o", "out"}) {
    arguments.push_back(word);
  }
  const mode_t umaskBefore = umask(c.umask);
  HeldRun run(arguments, dir_, In("stderr.txt"), Environment(named));
  umask(umaskBefore);
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(run.Feed(std::string_view(text).substr(0, text.size() / 2)));

  const fs::path held = FileBeingWritten(run.pid(), dir_, 1);
  ASSERT_FALSE(held.empty()) << ReadFile(In("stderr.txt"));
  EXPECT_EQ(ModeOf(held), c.expected) << "while held";
  const std::vector<fs::path> temporary = TemporaryNames(dir_);
  if (named) {
    // What anybody listing the folder finds, and could try to open.
    ASSERT_EQ(temporary.size(), 1u) << Listing(dir_);
    EXPECT_EQ(ModeOf(temporary[0]), c.expected) << temporary[0];
  } else {
    EXPECT_TRUE(temporary.empty()) << Listing(dir_);
    EXPECT_EQ(Listing(dir_), before);
  }

  ASSERT_TRUE(run.Feed(std::string_view(text).substr(text.size() / 2)));
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadFile(In("stderr.txt"));
  const fs::path result = In(c.intoFolder ? "held.bin" : "out");
  EXPECT_EQ(ModeOf(result), c.expected) << "when done";
  EXPECT_TRUE(TemporaryNames(dir_).empty()) << Listing(dir_);
}

INSTANTIATE_TEST_SUITE_P(Tool, HeldModeTest,
                         ::testing::Combine(::testing::ValuesIn(kHeldModes), ::testing::ValuesIn(Namings())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "_NamedTemporaryFile" : "_UnnamedFile");
                         });

// A signal at each stage of a run: the output opened with nothing in it yet,
// and the output holding part of the work.
enum class Stage { kOpened, kWriting };
enum class Run { kDecodeOverATarget, kDecodeIntoTheFolder, kEncodeOverATarget };

struct Kill {
  int signal;
  Stage stage;
  Run run;
  bool named;
};

std::string SignalName(int signal) {
  switch (signal) {
    case SIGKILL: return "Kill";
    case SIGQUIT: return "Quit";
    case SIGXFSZ: return "FileSizeLimit";
    case SIGINT: return "Interrupt";
    case SIGTERM: return "Terminate";
    case SIGHUP: return "Hangup";
    default: return std::to_string(signal);
  }
}

void PrintTo(const Kill& k, std::ostream* out) { *out << SignalName(k.signal); }

// A named temporary file cannot outlive SIGKILL: no handler runs. Every other
// case leaves nothing.
std::vector<Kill> Kills() {
  std::vector<Kill> kills;
  for (bool named : Namings()) {
    for (int signal : {SIGKILL, SIGQUIT, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
      if (named && signal == SIGKILL) continue;
      for (Stage stage : {Stage::kOpened, Stage::kWriting}) {
        for (Run run : {Run::kDecodeOverATarget, Run::kDecodeIntoTheFolder, Run::kEncodeOverATarget}) {
          kills.push_back({signal, stage, run, named});
        }
      }
    }
  }
  return kills;
}

class KillTest : public HeldWritingTest, public ::testing::WithParamInterface<Kill> {};

TEST_P(KillTest, LeavesNothingBehind) {
  const Kill& k = GetParam();
  const bool decoding = k.run != Run::kEncodeOverATarget;
  const std::string input = decoding ? Text("644") : RandomBytes(2 << 20, 33);
  if (k.run != Run::kDecodeIntoTheFolder) WriteFile(In("target"), "old");
  const std::string before = Listing(dir_);
  std::vector<std::string> arguments;
  switch (k.run) {
    case Run::kDecodeOverATarget: arguments = {"decode", "-q", "-o", "target"}; break;
    case Run::kDecodeIntoTheFolder: arguments = {"decode", "-q", "-d", "."}; break;
    case Run::kEncodeOverATarget: arguments = {"encode", "-q", "-n", "held.bin", "-o", "target"}; break;
  }
  HeldRun run(arguments, dir_, In("stderr.txt"), Environment(k.named));
  ASSERT_GT(run.pid(), 0);
  if (k.stage == Stage::kOpened) {
    // A decoder opens its output once it has the begin line; an encoder at once.
    if (decoding) {
      ASSERT_TRUE(run.Feed(input.substr(0, input.find('\n') + 1)));
    }
    ASSERT_FALSE(FileBeingWritten(run.pid(), dir_, 0).empty()) << ReadFile(In("stderr.txt"));
  } else {
    ASSERT_TRUE(run.Feed(std::string_view(input).substr(0, input.size() / 2)));
    ASSERT_FALSE(FileBeingWritten(run.pid(), dir_, 1).empty()) << ReadFile(In("stderr.txt"));
  }
  run.Signal(k.signal);
  const int status = run.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == k.signal) << status;
  EXPECT_EQ(Listing(dir_), before);
  if (k.run != Run::kDecodeIntoTheFolder) {
    EXPECT_EQ(ReadFile(In("target")), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, KillTest, ::testing::ValuesIn(Kills()), [](const auto& info) {
  const Kill& k = info.param;
  const char* run = k.run == Run::kDecodeOverATarget     ? "DecodeOverATarget"
                    : k.run == Run::kDecodeIntoTheFolder ? "DecodeIntoTheFolder"
                                                         : "EncodeOverATarget";
  return SignalName(k.signal) + (k.stage == Stage::kOpened ? "_Opened_" : "_Writing_") + run +
         (k.named ? "_NamedTemporaryFile" : "_UnnamedFile");
});

// A write beyond the file size limit (`ulimit -f`) ends the run by SIGXFSZ,
// which, not ignored, leaves nothing behind either.
TEST_F(ToolTest, FileSizeLimitLeavesNothingBehind) {
  WriteFile(In("big.bin"), RandomBytes(1 << 20, 34));
  ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
  WriteFile(In("target"), "old");
  for (bool named : Namings()) {
    std::string environment;
    for (const auto& [name, value] : Environment(named)) environment += name + "=" + Quote(value) + " ";
    for (const char* command : {"quorlin decode -o target big.uu", "quorlin encode -o target big.bin"}) {
      const Outcome outcome = Shell("ulimit -f 64; " + environment + command);
      EXPECT_EQ(outcome.status, 128 + SIGXFSZ) << command << (named ? ", named" : "") << ": " << outcome.errors;
      EXPECT_EQ(ReadFile(In("target")), "old") << command;
      EXPECT_EQ(Listing(dir_), "big.bin big.uu target") << command << (named ? ", named" : "");
    }
  }
}

#if defined(QUORLIN_NO_UNNAMED_FILES)
// Where the tool may not link a file by its descriptor (most kernels allow
// it to privileged callers only), it links it through /proc/self/fd; the
// file takes its name all the same, over an existing one too.
TEST_F(ToolTest, UnnamedFileTakesItsNameWithoutLinkingByDescriptor) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string environment = std::string("LD_PRELOAD=") + QUORLIN_NO_UNNAMED_FILES +
                                  " QUORLIN_NO_LINK_BY_DESCRIPTOR=1 ASAN_OPTIONS=\"" + (asan ? asan : "") +
                                  ":verify_asan_link_order=0\" ";
  WriteFile(In("cat.uu"), "begin 640 cat.txt\n#0V%T\n`\nend\n");
  WriteFile(In("over.bin"), "old");
  fs::permissions(In("over.bin"), fs::perms(0600));
  for (const char* command : {"quorlin decode cat.uu", "quorlin decode -o new.bin cat.uu",
                              "quorlin decode -o over.bin cat.uu"}) {
    const Outcome outcome = Shell("umask 022; " + environment + command);
    EXPECT_EQ(outcome.status, 0) << command << ": " << outcome.errors;
  }
  EXPECT_EQ(ReadFile(In("cat.txt")), "Cat");
  EXPECT_EQ(ModeOf(In("cat.txt")), 0640u);
  EXPECT_EQ(ReadFile(In("new.bin")), "Cat");
  EXPECT_EQ(ModeOf(In("new.bin")), 0640u);
  EXPECT_EQ(ReadFile(In("over.bin")), "Cat");
  EXPECT_EQ(ModeOf(In("over.bin")), 0600u);
  EXPECT_EQ(Listing(dir_), "cat.txt cat.uu new.bin over.bin");
}
#endif

#endif

}  // namespace
}  // namespace quorlin::test
