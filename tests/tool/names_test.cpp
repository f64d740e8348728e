// Names on Linux and other Unix systems: only "/" separates folders, so a
// name with ":" or "\" goes through encoding and decoding whole; every fault
// of a begin line's name is found before a byte is decoded, and every fault
// of NAME before a byte is encoded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include "held_run.h"
#endif

namespace quorlin::test {
namespace {

#if !defined(_WIN32)

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// The longest name a file in `folder` may have (255 bytes on most file systems).
size_t LongestName(const fs::path& folder) { return static_cast<size_t>(pathconf(folder.c_str(), _PC_NAME_MAX)); }

TEST_F(ToolTest, NamesWithColonsAndBackslashesRoundTrip) {
  for (const std::string name : {"12:30 notes.txt", "back\\slash", "x10:", "C:\\dir\\file.txt", ":", "\\"}) {
    fs::remove_all(In("out"));
    fs::create_directories(In("out"));
    WriteFile(In(name), "Cat");
    fs::permissions(In(name), fs::perms(0644));
    const Outcome encoded = Shell("quorlin encode --eol lf -o text.uu " + Quoted(name));
    EXPECT_EQ(encoded.status, 0) << name << ": " << encoded.errors;
    EXPECT_EQ(ReadFile(In("text.uu")), "begin 644 " + name + "\n#0V%T\n`\nend\n") << name;
    const Outcome decoded = Shell("quorlin decode -d out text.uu");
    EXPECT_EQ(decoded.status, 0) << name << ": " << decoded.errors;
    EXPECT_EQ(ReadFile(In("out") / name), "Cat") << name;
    EXPECT_EQ(Listing(In("out")), name);
    fs::remove(In(name));
  }
}

// What precedes the last "/" is a folder, and is left out, both ways.
TEST_F(ToolTest, SlashStillSeparatesFolders) {
  fs::create_directories(In("sub"));
  WriteFile(In("sub") / "name.txt", "Cat");
  fs::permissions(In("sub") / "name.txt", fs::perms(0644));
  ASSERT_EQ(Shell("quorlin encode --eol lf -o text.uu sub/name.txt").status, 0);
  EXPECT_EQ(ReadFile(In("text.uu")), "begin 644 name.txt\n#0V%T\n`\nend\n");
  WriteFile(In("text.uu"), "begin 644 dir/a:b\\c/name.txt\n#0V%T\n`\nend\n");
  fs::create_directories(In("out"));
  ASSERT_EQ(Shell("quorlin decode -d out text.uu").status, 0);
  EXPECT_EQ(Listing(In("out")), "name.txt");
}

// A begin line whose name cannot become a file in the folder: the tool says
// so, with exit 2 and the name cut to a readable length, while its input is
// still open (before decoding, not after), and writes nothing.
struct BeginNameFault {
  const char* label;
  std::string name;  // "" for a name one byte longer than the folder takes
  bool deepFolder;  // decoded into a folder whose path is nearly as long as a path may be
  bool force;
  bool folderThere;  // a folder of that name exists in the folder
  const char* message;
};

const BeginNameFault kBeginNameFaults[] = {
    {"NameLongerThanTheFolderTakes", "", false, false, false, "bytes), longer than a name in"},
    {"NameOfTheLongestLengthKept", std::string(2038, 'n'), false, false, false, "(2038 bytes), longer than a name in"},
    {"PathLongerThanTheSystemTakes", std::string(220, 'p'), true, false, false,
     "which makes a path longer than the system takes"},
    {"ExistingFolderWithForce", "sub", false, true, true, "sub: is a folder, which -f does not replace"},
    {"ExistingFolderWithoutForce", "sub", false, false, true, "sub: already exists"},
    {"C1ControlInUtf8", "a\xc2\x9b" "1m", false, false, false, "control character"},
    {"C1ControlAlone", "a\x9b" "1m", false, false, false, "control character"},
    {"NextLineCharacter", "a\xc2\x85", false, false, false, "control character"},
    // "a\u202Etxt.exe" would show as "aexe.txt".
    {"RightToLeftOverride", "a\xe2\x80\xaetxt.exe", false, false, false, "control character"},
    {"ParagraphSeparator", "a\xe2\x80\xa9" "b", false, false, false, "control character"},
};

void PrintTo(const BeginNameFault& f, std::ostream* out) { *out << f.label; }

class BeginNameFaultTest : public ToolTest, public ::testing::WithParamInterface<BeginNameFault> {};

TEST_P(BeginNameFaultTest, IsRefusedBeforeDecoding) {
  const BeginNameFault& f = GetParam();
  fs::path folder = In("out");
  if (f.deepFolder) {
    while (folder.string().size() < 3880) folder /= std::string(200, 'd');
  }
  fs::create_directories(folder);
  const std::string name = f.name.empty() ? std::string(LongestName(folder) + 1, 'n') : f.name;
  const bool aboutLength = std::string(f.message).find("longer than a name") != std::string::npos;
  if (aboutLength && name.size() <= LongestName(folder)) GTEST_SKIP() << "a folder here takes names of " << name.size() << " bytes";
  if (f.folderThere) fs::create_directories(folder / name);
  const std::string before = Listing(folder);
  std::vector<std::string> arguments = {"decode", "-q", "-d", folder.string()};
  if (f.force) arguments.push_back("-f");
  HeldRun run(arguments, dir_, In("stderr.txt"));
  ASSERT_GT(run.pid(), 0);
  run.Feed("begin 644 " + name + "\n#0V%T\n");
  // The rest of the block has not come: only a tool that refuses the name at
  // its begin line says so now.
  std::string errors;
  for (int tenths = 0; tenths < 100 && errors.find('\n') == std::string::npos; ++tenths) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    errors = ReadFile(In("stderr.txt"));
  }
  EXPECT_NE(errors.find(f.message), std::string::npos) << "not refused before decoding: " << errors;
  // Its block is read past, and the next one decoded.
  run.Feed("`\nend\nbegin 644 next.txt\n#0V%T\n`\nend\n");
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  errors = ReadFile(In("stderr.txt"));
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  EXPECT_LT(errors.size(), 300u + (f.deepFolder ? folder.string().size() : 0)) << "the whole name shown";
  EXPECT_EQ(ReadFile(folder / "next.txt"), "Cat");
  fs::remove(folder / "next.txt");
  EXPECT_EQ(Listing(folder), before);
  fs::remove_all(In("out"));
}

INSTANTIATE_TEST_SUITE_P(Tool, BeginNameFaultTest, ::testing::ValuesIn(kBeginNameFaults),
                         [](const auto& info) { return std::string(info.param.label); });

// The longest name the folder takes is a name like any other.
TEST_F(ToolTest, NameAsLongAsTheFolderTakesIsDecoded) {
  fs::create_directories(In("out"));
  const std::string name(LongestName(In("out")), 'n');
  WriteFile(In("text.uu"), "begin 644 " + name + "\n#0V%T\n`\nend\n");
  const Outcome outcome = Shell("quorlin decode -d out text.uu");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("out") / name), "Cat");
}

// NAME, or FILE's name standing for it, that decoding would refuse is
// refused before anything is written, never cut or written to be refused.
struct WrittenNameFault {
  const char* label;
  std::string arguments;  // after "quorlin encode", in a folder holding cat.txt
  const char* message;
};

const WrittenNameFault kWrittenNameFaults[] = {
    {"Tab", "-n \"$(printf 'a\\tb')\" cat.txt", "--name: a control character cannot be part of the name"},
    {"Escape", "-n \"$(printf 'a\\033[2Jb')\" cat.txt", "--name: a control character cannot be part of the name"},
    {"C1ControlInUtf8", "-n \"$(printf 'a\\302\\233b')\" cat.txt",
     "--name: a control character cannot be part of the name"},
    {"C1ControlAlone", "-n \"$(printf 'a\\233b')\" cat.txt", "--name: a control character cannot be part of the name"},
    {"RightToLeftOverride", "-n \"$(printf 'a\\342\\200\\256txt.exe')\" cat.txt",
     "--name: a control character cannot be part of the name"},
    {"FileNameWithAnIsolate", "\"$(printf 'c\\342\\201\\246t')\"",
     "a control character cannot be part of the begin line's name: give one with -n"},
    {"LongerThanDecodersKeep", "-n " + std::string(2039, 'n') + " cat.txt",
     "--name: the name is longer than the 2038 bytes decoders keep"},
    {"DotDot", "-n .. cat.txt", "--name: decoding takes \"..\" of the name, which is not a file name"},
    {"DotAfterAFolder", "-n dir/. cat.txt", "--name: decoding takes \".\" of the name, which is not a file name"},
    {"NothingAfterTheLastSlash", "-n dir/ cat.txt", "--name: decoding takes \"\" of the name, which is not a file name"},
    {"FileNameWithAControlCharacter", "\"$(printf 'c\\tt')\"",
     "a control character cannot be part of the begin line's name: give one with -n"},
};

void PrintTo(const WrittenNameFault& f, std::ostream* out) { *out << f.label; }

class WrittenNameFaultTest : public ToolTest, public ::testing::WithParamInterface<WrittenNameFault> {};

TEST_P(WrittenNameFaultTest, IsRefusedBeforeEncoding) {
  const WrittenNameFault& f = GetParam();
  WriteFile(In("cat.txt"), "Cat");
  WriteFile(In("c\tt"), "Cat");
  WriteFile(In("c\xe2\x81\xa6t"), "Cat");
  const Outcome outcome = Shell("quorlin encode -o out.uu " + f.arguments);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.errors.find(f.message), std::string::npos) << outcome.errors;
  EXPECT_NE(outcome.errors.find("; see 'quorlin encode --help'"), std::string::npos) << outcome.errors;
  EXPECT_FALSE(fs::exists(In("out.uu")));
}

INSTANTIATE_TEST_SUITE_P(Tool, WrittenNameFaultTest, ::testing::ValuesIn(kWrittenNameFaults),
                         [](const auto& info) { return std::string(info.param.label); });

// Characters beyond ASCII that are no controls are names like any other, in
// UTF-8 or not: they are written and decoded back.
TEST_F(ToolTest, NamesBeyondAsciiThatAreNoControlsRoundTrip) {
  WriteFile(In("cat.txt"), "Cat");
  fs::permissions(In("cat.txt"), fs::perms(0644));
  const std::string names[] = {"caf\xc3\xa9", "caf\xe9", "no\xc2\xa0" "break", "\xe2\x82\xac", std::string(2038, 'n')};
  for (const std::string& name : names) {
    const std::string octal = [&] {
      std::string escaped;
      for (unsigned char c : name) {
        char code[8];
        std::snprintf(code, sizeof code, "\\%03o", c);
        escaped += code;
      }
      return escaped;
    }();
    const Outcome encoded = Shell("quorlin encode --eol lf -o text.uu -n \"$(printf '" + octal + "')\" cat.txt");
    EXPECT_EQ(encoded.status, 0) << encoded.errors;
    EXPECT_EQ(ReadFile(In("text.uu")), "begin 644 " + name + "\n#0V%T\n`\nend\n");
    if (name.size() > LongestName(dir_)) continue;
    fs::remove_all(In("out"));
    fs::create_directories(In("out"));
    const Outcome decoded = Shell("quorlin decode -d out text.uu");
    EXPECT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(ReadFile(In("out") / name), "Cat");
  }
}

#endif

}  // namespace
}  // namespace quorlin::test
