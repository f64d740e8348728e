// The command line: the forms people type, help on every level, and usage
// errors in one line with exit status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace quorlin::test {
namespace {

// Not cat.txt's own bytes, so that a decoding over cat.txt shows in it.
const std::string kText = "begin 644 cat.txt\n#1&]G\n`\nend\n";  // "Dog"

struct Form {
  const char* label;
  const char* command;  // run in a folder holding cat.txt ("Cat"), cat.uu, -dash.bin and out/
  const char* file;     // what it must write
  const char* bytes;    // and what that file must then hold
  const char* errors = "";  // what goes to standard error
};

const Form kForms[] = {
    {"LongOptions", "quorlin encode --name=x --size 45 --output=o.uu --quiet cat.txt", "o.uu",
     "begin 644 x\n#0V%T\n`\nend\n"},
    {"AttachedValues", "quorlin encode -nx -s45 -oo.uu cat.txt", "o.uu", "begin 644 x\n#0V%T\n`\nend\n"},
    {"CombinedFlagsWithValue", "quorlin encode -qnx -o o.uu cat.txt", "o.uu", "begin 644 x\n#0V%T\n`\nend\n"},
    {"OptionsAfterTheFile", "quorlin encode cat.txt -n x -o o.uu", "o.uu", "begin 644 x\n#0V%T\n`\nend\n"},
    {"DashDashBeforeAFileNamedLikeAnOption", "quorlin encode -o o.uu -- -dash.bin", "o.uu",
     "begin 644 -dash.bin\n!+0``\n`\nend\n"},
    {"FileInAFolderGivesItsBaseName", "quorlin encode -o o.uu ./cat.txt", "o.uu",
     "begin 644 cat.txt\n#0V%T\n`\nend\n"},
    {"ValueEndingInTheSign", "quorlin encode --name=x= -o o.uu cat.txt", "o.uu", "begin 644 x=\n#0V%T\n`\nend\n"},
    {"DashIsStandardInput", "quorlin encode -n x -o o.uu - < cat.txt", "o.uu", "begin 644 x\n#0V%T\n`\nend\n"},
    {"CombinedDecodeFlags", "quorlin decode -qf cat.uu", "cat.txt", "Dog"},
    {"LongDecodeOptions", "quorlin decode --quiet --force --directory=out cat.uu", "out/cat.txt", "Dog"},
    // Without -q, a file named by its begin line is named on standard error.
    {"DirectoryAttached", "quorlin decode -dout cat.uu", "out/cat.txt", "Dog", "quorlin: wrote out/cat.txt\n"},
    {"OutputLong", "quorlin decode --output o.bin cat.uu", "o.bin", "Dog"},
    {"OutputDashIsStandardOutput", "quorlin decode -o - < cat.uu > o.bin", "o.bin", "Dog"},
};

void PrintTo(const Form& c, std::ostream* out) { *out << c.label; }

class OptionFormTest : public ToolTest, public ::testing::WithParamInterface<Form> {};

TEST_P(OptionFormTest, IsUnderstood) {
  const Form& form = GetParam();
  WriteFile(In("cat.txt"), "Cat");
  WriteFile(In("-dash.bin"), "-");
  WriteFile(In("cat.uu"), kText);
  fs::create_directories(In("out"));
#if !defined(_WIN32)
  fs::permissions(In("cat.txt"), fs::perms(0644));
  fs::permissions(In("-dash.bin"), fs::perms(0644));
#endif
  const Outcome outcome = Shell(form.command);
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
#if defined(_WIN32)
  // Messages end in CR LF on Windows, and join folders with "\".
  std::string said;
  for (const char* c = form.errors; *c != '\0'; ++c) {
    said += *c == '\n' ? std::string("\r\n") : *c == '/' ? std::string("\\") : std::string(1, *c);
  }
  EXPECT_EQ(outcome.errors, said);
  std::string expected;
  for (const char* c = form.bytes; *c != '\0'; ++c) expected += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
#else
  EXPECT_EQ(outcome.errors, form.errors);
  const std::string expected = form.bytes;
#endif
  EXPECT_EQ(ReadFile(In(form.file)), expected);
}

INSTANTIATE_TEST_SUITE_P(Tool, OptionFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.label); });

#if defined(_WIN32)
// "D:name" is a name in the current folder of drive D, and "D:" that folder,
// as for every Windows program: here the test's folder, on its own drive.
TEST_F(ToolTest, DriveWithoutFolderIsTheDrivesCurrentFolder) {
  const std::string drive = dir_.string().substr(0, 2);
  ASSERT_EQ(drive[1], ':') << dir_;
  const std::string name = "drive-test.txt";  // Shell takes the word quorlin for the tool
  WriteFile(In(name), "Cat");
  WriteFile(In("dog.uu"), "begin 644 " + name + ".out\n#1&]G\n`\nend\n");
  struct Case {
    std::string command;
    std::string file;   // what it must write, in the test's folder
    std::string bytes;  // and what that file must hold
  };
  const Case cases[] = {
      {"quorlin encode -o o.uu " + drive + name, "o.uu", "begin 644 " + name + "\r\n#0V%T\r\n`\r\nend\r\n"},
      {"quorlin decode -d " + drive + " dog.uu", name + ".out", "Dog"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Shell(c.command);
    EXPECT_EQ(outcome.status, 0) << c.command << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(In(c.file)), c.bytes) << c.command;
    // Not in the drive's top folder.
    const fs::path top = fs::path(drive + "\\") / c.file;
    EXPECT_FALSE(fs::exists(top)) << c.command;
    if (fs::exists(top) && top != In(c.file)) fs::remove(top);
  }
}
#endif

struct UsageError {
  const char* label;
  const char* arguments;
  const char* what;   // in the message
  const char* where;  // the help it points to
};

const UsageError kUsageErrors[] = {
    {"NoCommand", "", "a command is needed: encode or decode", "'quorlin --help'"},
    {"UnknownCommand", "squash", "unknown command 'squash'", "'quorlin --help'"},
    {"UnknownOption", "encode -z cat.txt", "unknown option '-z'", "'quorlin encode --help'"},
    {"UnknownLongOption", "--bogus", "unknown option '--bogus'", "'quorlin --help'"},
    {"SecondFileToEncode", "encode cat.txt cat.uu", "one FILE only: 'cat.uu' is one too many",
     "'quorlin encode --help'"},
    {"OptionOfTheOtherCommand", "decode -n x cat.uu", "unknown option '-n'", "'quorlin decode --help'"},
    {"MissingValue", "encode cat.txt -o", "--output needs a value", "'quorlin encode --help'"},
    {"BlockSizeZero", "encode -n x -s 0", "--size: 0 is not from 1 to 5958", "'quorlin encode --help'"},
    {"BlockSizeTooLarge", "encode -n x -s5959", "--size: 5959 is not from 1 to 5958", "'quorlin encode --help'"},
    {"BlockSizeNotANumber", "encode -n x --size=ten", "--size: ten is not a number", "'quorlin encode --help'"},
    {"UnknownLineEnd", "encode --eol lfcr cat.txt", "--eol: lfcr is not lf, crlf or cr", "'quorlin encode --help'"},
    {"StandardInputWithoutName", "encode", "encoding standard input needs a name: give one with -n",
     "'quorlin encode --help'"},
    {"OutputAndFolder", "decode -o a -d b cat.uu", "-o (--output) and -d (--directory) cannot be given together", "'quorlin decode --help'"},
    {"EmptyName", "encode -n \"\" cat.txt", "--name: the begin line needs a name", "'quorlin encode --help'"},
    {"EmptyOutput", "encode -o \"\" cat.txt", "--output: the name is empty", "'quorlin encode --help'"},
    {"EmptyDecodeOutput", "decode -o \"\" cat.uu", "--output: the name is empty", "'quorlin decode --help'"},
    // Not the current folder: an empty variable in a script would otherwise send the files there.
    {"EmptyFolder", "decode -d \"\" cat.uu", "--directory: the name is empty", "'quorlin decode --help'"},
    // Not the next argument taken for the value: that would write over cat.uu.
    {"NothingAfterTheSign", "decode --output= cat.uu", "--output= gives no value", "'quorlin decode --help'"},
    {"NothingAfterTheSignOfAName", "encode --name= cat.txt", "--name= gives no value", "'quorlin encode --help'"},
#if !defined(_WIN32)
    // Names the begin line would end early, so that the rest would be lost.
    {"NameWithALineFeed", "encode -n 'a\nb' cat.txt", "--name: a line end cannot be part of the name",
     "'quorlin encode --help'"},
    {"NameWithACarriageReturn", "encode --name=\"$(printf 'a\\rb')\" cat.txt",
     "--name: a line end cannot be part of the name", "'quorlin encode --help'"},
    {"FileNameWithALineFeed", "encode 'c\nt.txt'", "a line end cannot be part of the begin line's name: give one with -n",
     "'quorlin encode --help'"},
#endif
};

void PrintTo(const UsageError& c, std::ostream* out) { *out << c.label; }

class UsageErrorTest : public ToolTest, public ::testing::WithParamInterface<UsageError> {};

TEST_P(UsageErrorTest, SaysWhatIsWrongInOneLine) {
  const UsageError& e = GetParam();
  WriteFile(In("cat.txt"), "Cat");
  WriteFile(In("cat.uu"), kText);
  const Outcome outcome = Shell(std::string("quorlin ") + e.arguments + " < cat.txt > out.txt");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors.rfind(std::string("quorlin: ") + e.what + "; see ", 0), 0u) << outcome.errors;
  EXPECT_NE(outcome.errors.find(std::string("; see ") + e.where), std::string::npos) << outcome.errors;
  EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
  EXPECT_EQ(ReadFile(In("out.txt")), "");
}

INSTANTIATE_TEST_SUITE_P(Tool, UsageErrorTest, ::testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.label); });

// The tool under another name, a copy in the test's folder; the words that start it.
std::string Renamed(const fs::path& dir, const std::string& name) {
  const fs::path program = dir / (name + ToolPath().extension().string());
  fs::copy_file(ToolPath(), program, fs::copy_options::overwrite_existing);
  std::vector<std::string> words = ToolCommand();
  words.back() = program.string();
  std::string line;
  for (const std::string& word : words) line += "\"" + word + "\" ";
  return line;
}

// Standard output without the CR that Windows' text output adds.
std::string Shown(const fs::path& file) {
  std::string text = ReadFile(file);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Help under every name and on every level: the tool's own words, in lines
// of at most 80 columns, with nothing of the parser's own texts.
TEST_F(ToolTest, HelpOnEveryLevelFitsEightyColumns) {
  struct Case {
    std::string line;
    std::vector<const char*> shows;
  };
  const Case cases[] = {
      {"quorlin --help", {"Usage: quorlin encode", "Commands:", "  encode ", "  decode ", "--version", "Exit status"}},
      {"quorlin -h", {"Usage: quorlin"}},
      {"quorlin encode --help",
       {"Usage: quorlin encode", "-n, --name=NAME", "-s, --size=SIZE", "-o, --output=OUT", "--eol=lf|crlf|cr",
        "-m, --base64", "-q, --quiet", "bytes per block", "a multiple of 45", "Exit status"}},
      {"quorlin decode -h",
       {"Usage: quorlin decode", "-o, --output=OUT", "-d, --directory=DIR", "-f, --force", "-q, --quiet"}},
      {"quorlin encode -n x --help", {"Usage: quorlin encode"}},
      {Renamed(dir_, "uuencode") + "--help", {"usage: uuencode", "-m", "Exit status"}},
      {Renamed(dir_, "uudecode") + "--help", {"usage: uudecode", "-o outfile", "Exit status"}},
  };
  const char* const leftovers[] = {"Excludes", "Needs:", "Positionals", "Subcommand", "SUBCOMMAND", "[OPTIONS]",
                                   "Print this help message", "Display program version", ":INT", "TEXT"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome outcome = Shell(c.line + " > out.txt");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    const std::string shown = Shown(In("out.txt"));
    for (const char* wanted : c.shows) EXPECT_NE(shown.find(wanted), std::string::npos) << wanted << "\n" << shown;
    for (const char* leftover : leftovers) EXPECT_EQ(shown.find(leftover), std::string::npos) << leftover;
    size_t start = 0;
    for (size_t end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << shown.substr(start, end - start);
    }
    EXPECT_EQ(start, shown.size()) << "the help's last line has no line end";
  }
}

// --version in GNU's form under every name: the program, the package and the
// version, then the copyright and the licence; one version for all.
TEST_F(ToolTest, VersionInGnusFormUnderEveryName) {
  std::string version;
  for (const char* name : {"quorlin", "uuencode", "uudecode"}) {
    SCOPED_TRACE(name);
    const std::string program = std::string(name) == "quorlin" ? "quorlin " : Renamed(dir_, name);
    const Outcome outcome = Shell(program + "--version > out.txt");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    const std::string shown = Shown(In("out.txt"));
    const std::string first = std::string(name) + " (quorlin) ";
    ASSERT_EQ(shown.rfind(first, 0), 0u) << shown;
    const std::string number = shown.substr(first.size(), shown.find('\n') - first.size());
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
    if (version.empty()) version = number;
    EXPECT_EQ(number, version);
    EXPECT_EQ(shown.substr(shown.find('\n')),
              "\nCopyright (c) The Quorlin developers\nLicense MIT: <https://opensource.org/licenses/MIT>\n");
  }
}

#if !defined(_WIN32)
// Help and the version are output like any other: one that cannot be written
// is a failure with its reason, never a silent success.
TEST_F(ToolTest, HelpThatCannotBeWrittenIsReported) {
  for (const char* arguments : {"--help", "encode --help", "decode -h", "--version"}) {
    const Outcome outcome = Shell(std::string("quorlin ") + arguments + " > /dev/full");
    EXPECT_EQ(outcome.status, 3) << arguments;
    EXPECT_EQ(outcome.errors, "quorlin: standard output: cannot write: No space left on device\n") << arguments;
  }
}
#endif

}  // namespace
}  // namespace quorlin::test
