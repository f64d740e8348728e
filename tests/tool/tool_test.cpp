// The tool end to end: round trips through paths and pipes, its exit
// statuses and messages, damaged input, progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

// The tool is one program: copied alone into an empty folder, under another
// name, it still encodes and decodes.
TEST_F(ToolTest, CopiedAloneIntoAnEmptyFolderRoundTrips) {
  const std::string program = std::string("qtool") + ToolPath().extension().string();
  fs::create_directories(In("alone"));
  fs::copy_file(ToolPath(), In("alone") / program);
  std::vector<std::string> words = ToolCommand();
  words.back() = (fs::path("alone") / program).string();
  std::string copy;
  for (const std::string& word : words) copy += Quote(word) + " ";
  const std::string bytes = RandomBytes(100000, 21);
  WriteFile(In("data.bin"), bytes);
  Outcome outcome = Shell(copy + "encode data.bin -o data.uu");
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  outcome = Shell(copy + "decode data.uu -o back.bin");
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_TRUE(SameBytes(ReadFile(In("back.bin")), bytes));
  EXPECT_EQ(Listing(In("alone")), program);
}

struct Sample {
  const char* label;
  std::string bytes;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  for (size_t size : {0u, 1u, 45u, 46u, 1000000u}) {
    samples.push_back({"binary", RandomBytes(size, static_cast<unsigned>(size))});
    std::string text;
    while (text.size() < size) text += "line of text\r\nand another\n";
    samples.push_back({"text", text.substr(0, size)});
  }
  return samples;
}

TEST_F(ToolTest, RoundTripsThroughPathsAndPipes) {
  for (const Sample& sample : Samples()) {
    const std::string what = std::string(sample.label) + " of " + std::to_string(sample.bytes.size()) + " bytes";
    WriteFile(In("data.bin"), sample.bytes);

    ASSERT_EQ(Shell("quorlin encode -q data.bin -o data.uu").status, 0) << what;
    EXPECT_EQ(Shell("quorlin decode -q data.uu -o paths.bin").status, 0) << what;
    // Reading a missing file gives no bytes too: the empty samples need this.
    EXPECT_TRUE(fs::is_regular_file(In("paths.bin"))) << what;
    EXPECT_TRUE(SameBytes(ReadFile(In("paths.bin")), sample.bytes)) << what;

    EXPECT_EQ(Shell("quorlin encode -n piped.bin < data.bin | quorlin decode -o - > pipes.bin").status, 0) << what;
    EXPECT_TRUE(SameBytes(ReadFile(In("pipes.bin")), sample.bytes)) << what;

    fs::create_directories(In("named"));
    EXPECT_EQ(Shell("quorlin decode -f -d named < data.uu").status, 0) << what;
    EXPECT_TRUE(SameBytes(ReadFile(In("named") / "data.bin"), sample.bytes)) << what;
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(Listing(In("named")), "data.bin") << what;
  }
}

struct Failure {
  const char* label;
  std::string input;  // given as standard input
  std::string arguments;
  int status;
  std::string message;
};

const std::string kCat = "begin 644 cat.txt\n#0V%T\n";
#if defined(_WIN32)
const std::string kNotAFileOnWindows = "which is not a file name on Windows; give the output file with -o";
#endif

void PrintTo(const Failure& f, std::ostream* out) { *out << f.label; }

const Failure kFailures[] = {
    {"InputEndsEarly", kCat, "decode -o out.bin", 1, "standard input: input ended before the end of the data"},
    {"EndLineMissing", kCat + "`\nxyz\n", "decode -o out.bin", 1, "standard input: the end line is missing"},
    {"NoBeginLine", "hello\n", "decode -o out.bin", 1, "standard input: no begin line found"},
    // A begin line and nothing after it: the text ended early, it did not lack a begin line.
    {"BeginLineAlone", "begin 644 cat.txt\n", "decode -o out.bin", 1,
     "standard input: input ended before the end of the data"},
    // Both commands give the system's own words for a missing file.
    {"MissingInputFile", "", "decode absent.uu", 3, "absent.uu: cannot open: No such file or directory"},
    {"MissingEncodeInput", "", "encode absent.bin", 3, "absent.bin: cannot open: No such file or directory"},
    // A path from the top folder starts with a slash, on Windows too (the top
    // folder of the current drive), and is never taken for an option.
    {"MissingInputFromTheTop", "", "decode /no-such-folder/absent.uu", 3,
     "/no-such-folder/absent.uu: cannot open: No such file or directory"},
    {"MissingEncodeInputFromTheTop", "", "encode /no-such-folder/absent.bin", 3,
     "/no-such-folder/absent.bin: cannot open: No such file or directory"},
    {"UncreatableOutput", "x", "encode -n x -o no-such-folder/out.uu", 3,
     "no-such-folder/out.uu: cannot create: No such file or directory"},
    {"UncreatableDecodeOutput", kCat + "`\nend\n", "decode -o no-such-folder/out.bin", 3,
     "no-such-folder/out.bin: cannot create: No such file or directory"},
    {"FolderAsEncodeOutput", "x", "encode -n x -o .", 3, ".: cannot create: Is a directory"},
    {"FolderAsDecodeOutput", kCat + "`\nend\n", "decode -o .", 3, ".: cannot create: Is a directory"},
#if !defined(_WIN32)
    {"FullDevice", "x", "encode -n x -o /dev/full", 3, "/dev/full: cannot write: No space left on device"},
    {"FullDeviceDecoding", kCat + "`\nend\n", "decode -o /dev/full", 3,
     "/dev/full: cannot write: No space left on device"},
    {"FolderToEncode", "", "encode -o out.uu .", 3, ".: cannot read: Is a directory"},
    {"FolderToDecode", "", "decode -o out.bin .", 3, ".: cannot read: Is a directory"},
    // A file whose reads fail (here from its first byte): not a short text.
    {"ReadErrorEncoding", "", "encode -o out.uu /proc/self/mem", 3, "/proc/self/mem: cannot read: Input/output error"},
    {"ReadErrorDecoding", "", "decode -o out.bin /proc/self/mem", 3,
     "/proc/self/mem: cannot read: Input/output error"},
#else
    // Windows opens no folder as a file, and says only "Permission denied".
    {"FolderToEncode", "", "encode -o out.uu .", 3, ".: cannot open: Is a directory"},
    {"FolderToDecode", "", "decode -o out.bin .", 3, ".: cannot open: Is a directory"},
    {"FolderEndingInSeparator", "", "decode -o out.bin .\\", 3, ".\\: cannot open: Is a directory"},
#endif
    {"EmptyName", "begin 644 \n`\nend\n", "decode", 2, "names no file; give the output file with -o"},
    {"DotName", "begin 644 .\n`\nend\n", "decode", 2, "is not a file name; give the output file with -o"},
    {"DotDotName", "begin 644 ..\n`\nend\n", "decode", 2, "is not a file name; give the output file with -o"},
    {"ControlCharacterInName", "begin 644 a\tb\n`\nend\n", "decode", 2,
     "control character; give the output file with -o"},
    {"UnitSeparatorInName", "begin 644 a\x1f" "b\n`\nend\n", "decode", 2,
     "control character; give the output file with -o"},
    {"DeleteCharacterInName", "begin 644 a\x7f" "b\n`\nend\n", "decode", 2,
     "control character; give the output file with -o"},
#if defined(_WIN32)
    // Names Windows gives no file in a folder: refused before anything is
    // decoded, not found out when the decoded file is to take its name.
    {"DeviceName", "begin 644 CON\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"DeviceNameInSmallLetters", "begin 644 nul\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"DeviceNameWithExtension", "begin 644 aux.tar.gz\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"DeviceNameAndSpacesBeforeExtension", "begin 644 prn .txt\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"NumberedDeviceName", "begin 644 COM1\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"ConsoleBufferName", "begin 644 CONOUT$\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"ReservedCharacterInName", "begin 644 what?.txt\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"QuoteInName", "begin 644 say \"hi\"\n`\nend\n", "decode", 2, kNotAFileOnWindows},
    {"DotsAndSpacesOnly", "begin 644 . .\n`\nend\n", "decode", 2, kNotAFileOnWindows},
#endif
};

class ToolFailureTest : public ToolTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(ToolFailureTest, ExitsWithItsStatusAndSaysWhy) {
  const Failure& f = GetParam();
  WriteFile(In("input"), f.input);
  const Outcome outcome = Shell("quorlin " + f.arguments + " < input > stdout.txt");
  EXPECT_EQ(outcome.status, f.status);
  EXPECT_NE(outcome.errors.find(f.message), std::string::npos) << outcome.errors;
  EXPECT_EQ(outcome.errors.rfind("quorlin: ", 0), 0u) << outcome.errors;
  // One message, on one line.
  EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
  if (f.status != 1) {
    EXPECT_FALSE(fs::exists(In("out.uu")));
    EXPECT_FALSE(fs::exists(In("out.bin")));
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, ToolFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.label); });

#if !defined(_WIN32)
TEST_F(ToolTest, UnreadableInputGivesTheSystemsReason) {
  WriteFile(In("secret.bin"), "x");
  WriteFile(In("secret.uu"), kCat + "`\nend\n");
  fs::permissions(In("secret.bin"), fs::perms::none);
  fs::permissions(In("secret.uu"), fs::perms::none);
  // Root reads everything: the tool runs as nobody then.
  std::string as = "";
  if (CommandWorks("test \"$(id -u)\" -eq 0")) {
    if (!CommandWorks("setpriv --reuid=nobody --regid=nogroup --clear-groups true")) {
      GTEST_SKIP() << "running as root without setpriv(1)";
    }
    as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    fs::permissions(dir_, fs::perms::all);
  }
  for (const char* command : {"encode secret.bin", "decode -o - secret.uu"}) {
    const Outcome outcome = Shell(as + "quorlin " + command + " > out.txt");
    EXPECT_EQ(outcome.status, 3) << command;
    EXPECT_NE(outcome.errors.find("cannot open: Permission denied"), std::string::npos) << outcome.errors;
    EXPECT_EQ(ReadFile(In("out.txt")), "") << command;
  }
}

// A reader that goes away ends the run quietly, by the broken pipe's signal,
// as other tools end; where the signal is ignored from the start, the failed
// write is reported.
TEST_F(ToolTest, ClosedPipeIsReported) {
  WriteFile(In("data.bin"), RandomBytes(4 << 20, 9));
  ASSERT_EQ(Shell("quorlin encode -q data.bin -o data.uu").status, 0);
  for (const char* command : {"encode data.bin", "decode -o - data.uu"}) {
    Shell(std::string("{ quorlin ") + command + " 2> errors.txt; echo $? > status.txt; } | head -c 1 > /dev/null");
    EXPECT_EQ(ReadFile(In("status.txt")), "141\n") << command;
    EXPECT_EQ(ReadFile(In("errors.txt")), "") << command;
    Shell(std::string("trap '' PIPE; { quorlin ") + command +
          " 2> errors.txt; echo $? > status.txt; } | head -c 1 > /dev/null");
    EXPECT_EQ(ReadFile(In("status.txt")), "3\n") << command;
    EXPECT_EQ(ReadFile(In("errors.txt")), "quorlin: standard output: cannot write: Broken pipe\n") << command;
  }
}
#endif

#if !defined(_WIN32)
// A pipe named as FILE is opened once and read to its end, however slowly
// its writer writes.
// A writer still waiting for a reader is stopped once the tool has ended, so
// that a tool that never opens the pipe fails the test instead of hanging it.
TEST_F(ToolTest, PipeAsInputIsReadOnce) {
  ASSERT_EQ(Shell("mkfifo text.fifo bytes.fifo").status, 0);
  const Outcome decoded = Shell(
      "{ printf 'begin 644 cat.txt\\n'; sleep 0.3; printf '#0V%%T\\n`\\nend\\n'; } > text.fifo & "
      "timeout 60 quorlin decode -o out.bin text.fifo; status=$?; kill $! 2>/dev/null; wait; exit $status");
  EXPECT_EQ(decoded.status, 0) << decoded.errors;
  EXPECT_EQ(ReadFile(In("out.bin")), "Cat");
  const Outcome encoded = Shell(
      "{ printf C; sleep 0.3; printf at; } > bytes.fifo & "
      "timeout 60 quorlin encode --eol lf -n cat.txt -o out.uu bytes.fifo; status=$?; kill $! 2>/dev/null; wait; exit $status");
  EXPECT_EQ(encoded.status, 0) << encoded.errors;
  EXPECT_EQ(ReadFile(In("out.uu")), kCat + "`\nend\n");
}
#endif

#if defined(_WIN32)
// Names that only look like a device's, or hold a dot or a space among other
// characters, are files like any other.
TEST_F(ToolTest, NamesNearDeviceNamesAreDecodedIntoTheFolder) {
  for (const char* name : {"COM0", "LPT10", "console.txt", "x.nul", "nul-notes", ".con", "a b.c"}) {
    WriteFile(In("near.uu"), std::string("begin 644 ") + name + "\n#0V%T\n`\nend\n");
    fs::remove_all(In("folder"));
    fs::create_directories(In("folder"));
    const Outcome outcome = Shell("quorlin decode -d folder near.uu");
    EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(In("folder") / name), "Cat") << name;
    EXPECT_EQ(Listing(In("folder")), name);
  }
}
#endif

TEST_F(ToolTest, DamagedInputKeepsWhatWasDecoded) {
  WriteFile(In("cut.uu"), kCat);
  EXPECT_EQ(Shell("quorlin decode cut.uu -o out.bin").status, 1);
  EXPECT_EQ(ReadFile(In("out.bin")), "Cat");
  fs::create_directories(In("folder"));
  EXPECT_EQ(Shell("quorlin decode cut.uu -d folder").status, 1);
  EXPECT_EQ(ReadFile(In("folder") / "cat.txt"), "Cat");
  EXPECT_EQ(Listing(In("folder")), "cat.txt");
}

#if !defined(_WIN32)
// Long work shows progress when standard error is a terminal; `script` gives
// the tool one.
class ProgressTest : public TerminalTest {};

TEST_F(ProgressTest, EndsAtHundredPercentOnALineOfItsOwn) {
  struct Case {
    const char* command;
    const char* last;  // the display's last state
  };
  const Case cases[] = {
      {"quorlin encode big.bin -o big.uu", "\rencoding big.bin: 100%\r\n"},
      {"quorlin decode big.uu -o big.out", "\rdecoding big.uu: 100%\r\n"},
      // Standard input that is a regular file has a size too.
      {"quorlin encode -n big.bin < big.bin > piped.uu", "\rencoding standard input: 100%\r\n"},
      {"quorlin decode -o piped.out < piped.uu", "\rdecoding standard input: 100%\r\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = OnTerminal(c.command);
    const size_t last = shown.size() - std::string(c.last).size();
    const std::string tail = shown.substr(shown.size() - std::min<size_t>(200, shown.size()));
    EXPECT_EQ(shown.find(c.last), last) << c.command << ": " << tail;
    // Each percentage is drawn once, however many pieces it spans.
    const size_t half = shown.find(":  50%");
    EXPECT_NE(half, std::string::npos) << c.command;
    EXPECT_EQ(shown.find(":  50%", half + 1), std::string::npos) << c.command;
  }
  EXPECT_EQ(fs::file_size(In("big.out")), (64u << 20) + 1);
  EXPECT_EQ(fs::file_size(In("piped.out")), (64u << 20) + 1);
  EXPECT_EQ(OnTerminal("quorlin encode -q big.bin -o quiet.uu").find('%'), std::string::npos);
  // Not on a terminal, nothing is shown.
  EXPECT_EQ(Shell("quorlin decode big.uu -o big.out").errors, "");
}

// 64 MiB is not yet long work.
TEST_F(ProgressTest, NotShownUpTo64MiB) {
  WriteFile(In("edge.bin"), std::string(64 << 20, 'x'));
  EXPECT_EQ(OnTerminal("quorlin encode edge.bin -o edge.uu").find('%'), std::string::npos);
}

TEST_F(ProgressTest, IsClearedBeforeAMessage) {
  ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
  Shell("head -c 80000000 big.uu > cut.uu");
  const std::string shown = OnTerminal("quorlin decode cut.uu -o cut.out");
  const size_t message = shown.find("quorlin: cut.uu: input ended before the end of the data\r\n");
  ASSERT_NE(message, std::string::npos) << shown;
  // The display's line was blanked, all of "decoding cut.uu: NNN%", and the
  // message starts at its beginning.
  const std::string blank = "\r" + std::string(std::string("decoding cut.uu: 100%").size(), ' ') + "\r";
  ASSERT_GE(message, blank.size());
  EXPECT_EQ(shown.substr(message - blank.size(), blank.size()), blank);
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "a blank or extra line";
}
#endif

TEST_F(ToolTest, ExistingFileIsReplacedOnlyWithForce) {
  WriteFile(In("cat.txt"), "precious");
  WriteFile(In("cat.uu"), kCat + "`\nend\n");
  const Outcome refused = Shell("quorlin decode cat.uu");
  EXPECT_EQ(refused.status, 2);
  const std::string message = "quorlin: cat.txt: already exists; give -f to replace it, or -o to choose another file";
  EXPECT_EQ(refused.errors.rfind(message, 0), 0u) << refused.errors;
  EXPECT_EQ(ReadFile(In("cat.txt")), "precious");
  EXPECT_EQ(Shell("quorlin decode -f cat.uu").status, 0);
  EXPECT_EQ(ReadFile(In("cat.txt")), "Cat");
  EXPECT_EQ(Listing(dir_), "cat.txt cat.uu");
}

}  // namespace
}  // namespace quorlin::test
