// Drives the built quorlin program as a user would, in child processes
// started through the system's shell, through paths and through pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace quorlin::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The tool is built beside this program.
fs::path ToolPath() {
#if defined(_WIN32)
  char self[MAX_PATH];
  const fs::path program(std::string(self, GetModuleFileNameA(nullptr, self, MAX_PATH)));
#else
  const fs::path program = fs::read_symlink("/proc/self/exe");
#endif
  return program.parent_path() / QUORLIN_TOOL_NAME;
}

// Where these tests run under an emulator, the tool starts through it too.
#if defined(QUORLIN_TOOL_LAUNCHER)
const std::string kLauncher = QUORLIN_TOOL_LAUNCHER " ";
#else
const std::string kLauncher;
#endif

struct Outcome {
  int status;
  std::string errors;  // what went to standard error
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("tool_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  fs::path In(const std::string& name) const { return dir_ / name; }
  static std::string Quote(const fs::path& path) { return "\"" + path.string() + "\""; }

  // Runs `command line` with "quorlin" standing for the tool, in the test's folder.
  Outcome Shell(const std::string& line) {
    std::string command;
    size_t start = 0;
    for (size_t at; (at = line.find("quorlin", start)) != std::string::npos; start = at + 7) {
      command += line.substr(start, at - start) + kLauncher + Quote(ToolPath());
    }
    command += line.substr(start);
    const fs::path errors = In("stderr.txt");
#if defined(_WIN32)
    // cmd.exe takes the outer quotes off a command line that holds several.
    command = "\"cd /d " + Quote(dir_) + " && " + command + " 2> " + Quote(errors) + "\"";
    const int status = std::system(command.c_str());
#else
    command = "cd " + Quote(dir_) + " && " + command + " 2> " + Quote(errors);
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return {status, ReadFile(errors)};
  }

  fs::path dir_;
};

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
    EXPECT_TRUE(SameBytes(ReadFile(In("paths.bin")), sample.bytes)) << what;

    EXPECT_EQ(Shell("quorlin encode -n piped.bin < data.bin | quorlin decode -o - > pipes.bin").status, 0) << what;
    EXPECT_TRUE(SameBytes(ReadFile(In("pipes.bin")), sample.bytes)) << what;

    fs::create_directories(In("named"));
    EXPECT_EQ(Shell("quorlin decode -f -d named < data.uu").status, 0) << what;
    EXPECT_TRUE(SameBytes(ReadFile(In("named") / "data.bin"), sample.bytes)) << what;
  }
}

// Files are written byte for byte: the carriage returns of the text stay
// alone, and line feeds in the data come back unchanged.
TEST_F(ToolTest, NoLineEndTranslation) {
  WriteFile(In("lf.bin"), "a\nb\n\n");
  ASSERT_EQ(Shell("quorlin encode -n lf.bin < lf.bin > lf.uu").status, 0);
  EXPECT_EQ(ReadFile(In("lf.uu")), "begin 644 lf.bin\r%80IB\"@H \r`\rend\r");
  ASSERT_EQ(Shell("quorlin decode -o - < lf.uu > back.bin").status, 0);
  EXPECT_EQ(ReadFile(In("back.bin")), "a\nb\n\n");
}

struct Failure {
  const char* label;
  std::string input;  // given as standard input
  std::string arguments;
  int status;
  std::string message;
};

const std::string kCat = "begin 644 cat.txt\r#0V%T\r";

void PrintTo(const Failure& f, std::ostream* out) { *out << f.label; }

const Failure kFailures[] = {
    {"InputEndsEarly", kCat, "decode -o out.bin", 1, "standard input: input ended before the end of the data"},
    {"EndLineMissing", kCat + "`\rxyz\r", "decode -o out.bin", 1, "standard input: the end line is missing"},
    {"NoBeginLine", "hello\n", "decode -o out.bin", 1, "standard input: no begin line found"},
    {"UnknownCommand", "", "squash", 2, "unknown command 'squash'"},
    {"StandardInputWithoutName", "x", "encode", 2, "needs a name: give one with -n"},
    {"BadBlockSize", "x", "encode -n x -s 0", 2, "block size '0' is not a number from 1 to 5958"},
    {"OutputAndFolder", "", "decode -o a -d b", 2, "-o and -d cannot be used together"},
    {"MissingInputFile", "", "decode absent.uu", 3, "absent.uu: cannot open"},
    {"MissingEncodeInput", "", "encode absent.bin", 3, "absent.bin: cannot open"},
    {"UncreatableOutput", "x", "encode -n x -o no-such-folder/out.uu", 3, "no-such-folder/out.uu: cannot create"},
#if !defined(_WIN32)
    {"FullDevice", "x", "encode -n x -o /dev/full", 3, "/dev/full: cannot write"},
#endif
    {"EmptyName", "begin 644 \r`\rend\r", "decode", 2, "names no file; give the output file with -o"},
    {"DotName", "begin 644 .\r`\rend\r", "decode", 2, "is not a file name; give the output file with -o"},
    {"DotDotName", "begin 644 ..\r`\rend\r", "decode", 2, "is not a file name; give the output file with -o"},
    {"ControlCharacterInName", "begin 644 a\tb\r`\rend\r", "decode", 2, "control character; give the output file with -o"},
};

class ToolFailureTest : public ToolTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(ToolFailureTest, ExitsWithItsStatusAndSaysWhy) {
  const Failure& f = GetParam();
  WriteFile(In("input"), f.input);
  const Outcome outcome = Shell("quorlin " + f.arguments + " < input > stdout.txt");
  EXPECT_EQ(outcome.status, f.status);
  EXPECT_NE(outcome.errors.find(f.message), std::string::npos) << outcome.errors;
  EXPECT_EQ(outcome.errors.rfind("quorlin: ", 0), 0u) << outcome.errors;
}

#if !defined(_WIN32)
// Quorlin deletes an existing destination file; a device named as the output
// must survive that.
TEST_F(ToolTest, DeviceAsOutputIsWrittenNotReplaced) {
  WriteFile(In("data.bin"), "Cat");
  EXPECT_EQ(Shell("quorlin encode data.bin -o /dev/null").status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  Shell("quorlin encode data.bin -o /dev/full");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}
#endif

#if !defined(_WIN32)
// Long work shows progress when standard error is a terminal; `script` gives
// the tool one.
TEST_F(ToolTest, LongWorkShowsProgressOnATerminal) {
  if (std::system("script -qec true /dev/null > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no script(1), or no pseudo-terminal for it, here";
  }
  WriteFile(In("big.bin"), std::string((64 << 20) + 1, 'x'));
  ASSERT_EQ(Shell("script -qec 'quorlin encode big.bin -o big.uu' /dev/null > tty.txt").status, 0);
  EXPECT_NE(ReadFile(In("tty.txt")).find("encoding big.bin: 100%"), std::string::npos) << ReadFile(In("tty.txt"));
  ASSERT_EQ(Shell("script -qec 'quorlin encode -q big.bin -o quiet.uu' /dev/null > quiet.txt").status, 0);
  EXPECT_EQ(ReadFile(In("quiet.txt")).find('%'), std::string::npos);
  // Not on a terminal, nothing is shown.
  EXPECT_EQ(Shell("quorlin decode big.uu -o big.out").errors, "");
  EXPECT_EQ(fs::file_size(In("big.out")), (64u << 20) + 1);
}
#endif

INSTANTIATE_TEST_SUITE_P(Tool, ToolFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ToolTest, DamagedInputKeepsWhatWasDecoded) {
  WriteFile(In("cut.uu"), kCat);
  EXPECT_EQ(Shell("quorlin decode cut.uu -o out.bin").status, 1);
  EXPECT_EQ(ReadFile(In("out.bin")), "Cat");
}

TEST_F(ToolTest, ExistingFileIsOverwrittenOnlyWithForce) {
  WriteFile(In("cat.txt"), "precious");
  WriteFile(In("cat.uu"), kCat + "`\rend\r");
  const Outcome refused = Shell("quorlin decode cat.uu");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("already exists; give -f"), std::string::npos) << refused.errors;
  EXPECT_EQ(ReadFile(In("cat.txt")), "precious");
  EXPECT_EQ(Shell("quorlin decode -f cat.uu").status, 0);
  EXPECT_EQ(ReadFile(In("cat.txt")), "Cat");
}

TEST_F(ToolTest, HelpAndVersion) {
  EXPECT_EQ(Shell("quorlin --help > help.txt").status, 0);
  EXPECT_NE(ReadFile(In("help.txt")).find("usage: quorlin encode"), std::string::npos);
  EXPECT_EQ(Shell("quorlin --version > version.txt").status, 0);
  EXPECT_EQ(ReadFile(In("version.txt")).rfind("quorlin ", 0), 0u);
}

}  // namespace
}  // namespace quorlin::test
