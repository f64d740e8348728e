// The tool under the names of POSIX's utilities: started as uuencode or
// uudecode (a link or a copy), it takes their syntax and behaviour, and its
// text is GNU's byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

class PosixNamesTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    fs::create_directories(In("bin"));
    uuencode_ = Place("uuencode");
    uudecode_ = Place("uudecode");
  }

  // The tool in bin/ under `name` (with the system's ending): a symbolic link
  // where links are made freely, a copy on Windows; the words that start it.
  std::string Place(const std::string& name, bool copy = false) {
    const fs::path program = In("bin") / (name + ToolPath().extension().string());
#if defined(_WIN32)
    copy = true;
#endif
    fs::remove(program);
    if (copy) {
      fs::copy_file(ToolPath(), program, fs::copy_options::overwrite_existing);
    } else {
      fs::create_symlink(ToolPath(), program);
    }
    std::vector<std::string> words = ToolCommand();
    words.back() = program.string();
    std::string line;
    for (const std::string& word : words) line += Quote(word) + " ";
    return line;
  }

  static bool GnuInstalled() { return CommandWorks("uuencode --version | grep -q GNU"); }

  std::string uuencode_;
  std::string uudecode_;
};

// Which names make which utility: the end of the base name counts.
TEST_F(PosixNamesTest, TheNameChoosesTheSyntax) {
  struct Case {
    const char* name;
    bool copy;
    const char* file;      // what it writes: standard output, or the file the text names
    const char* expected;  // how that file starts, or how the message does
  };
  const Case cases[] = {
      {"gnu-uuencode", false, "stdout.txt", "begin 644 x\n"},
      {"uuencode", true, "stdout.txt", "begin 644 x\n"},
      {"my.uudecode", false, "out.txt", "Cat"},
      {"uudecode2", false, nullptr, "quorlin: unknown command 'x'"},
      {"uuencoder", true, nullptr, "quorlin: unknown command 'x'"},
#if defined(_WIN32)
      {"UUENCODE", true, "stdout.txt", "begin 644 x\n"},
#endif
  };
  WriteFile(In("x"), "begin 644 out.txt\n#0V%T\n`\nend\n");
#if !defined(_WIN32)
  fs::permissions(In("x"), fs::perms(0644));
#endif
  for (const Case& c : cases) {
    const std::string program = Place(c.name, c.copy);
    fs::remove(In("out.txt"));
    const Outcome outcome = Shell(program + "x > stdout.txt");
    const std::string expected = c.expected;
    if (c.file == nullptr) {
      EXPECT_EQ(outcome.status, 2) << c.name;
      EXPECT_EQ(outcome.errors.rfind(expected, 0), 0u) << c.name << ": " << outcome.errors;
      EXPECT_FALSE(fs::exists(In("out.txt"))) << c.name;
    } else {
      EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.errors;
      EXPECT_EQ(ReadFile(In(c.file)).substr(0, expected.size()), expected) << c.name;
    }
  }
}

// The UU text for a file of mode 644 is GNU's, as its fixtures hold it.
TEST_F(PosixNamesTest, UuencodeWritesTheFixturesOfGnu) {
  for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 90u, 1000u, 5759u, 5760u}) {
    WriteFile(In("input"), Pattern(size));
#if !defined(_WIN32)
    fs::permissions(In("input"), fs::perms(0644));
#endif
    const Outcome outcome = Shell(uuencode_ + "input sample.bin > out.uu");
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const std::string fixture = ReadFile(fs::path(QUORLIN_GNU_FIXTURES) / ("pattern-" + std::to_string(size) + ".uu"));
    ASSERT_FALSE(fixture.empty()) << size;
    EXPECT_EQ(ReadFile(In("out.uu")), fixture) << size;
  }
}

#if !defined(_WIN32)
// Both forms, from a file and from standard input, against GNU's own text:
// byte for byte, the short last group of many blocks included.
TEST_F(PosixNamesTest, UuencodeIsGnusTextByteForByte) {
  if (!GnuInstalled()) GTEST_SKIP() << "GNU sharutils' uuencode is not installed here";
  for (size_t size : {0u, 1u, 2u, 45u, 46u, 5760u, 5761u, 100000u, 300001u}) {
    for (const bool zeros : {false, true}) {
      WriteFile(In("data.bin"), zeros ? std::string(size, '\0') : RandomBytes(size, static_cast<unsigned>(size)));
      fs::permissions(In("data.bin"), fs::perms(0640));
      for (const char* form : {"", "-m "}) {
        for (const char* operands : {"data.bin 'name/of it'", "name < data.bin", "-- -dash < data.bin"}) {
          const std::string what = std::to_string(size) + (zeros ? " zeros " : " bytes ") + form + operands;
          ASSERT_EQ(Shell("umask 027 && " + uuencode_ + form + operands + " > ours.uu").status, 0) << what;
          ASSERT_EQ(Shell("umask 027 && uuencode " + std::string(form) + operands + " > gnu.uu").status, 0) << what;
          EXPECT_TRUE(SameBytes(ReadFile(In("ours.uu")), ReadFile(In("gnu.uu")))) << what;
        }
      }
    }
  }
}
#endif

struct Usage {
  const char* label;
  const char* program;  // uuencode or uudecode
  const char* arguments;
  const char* message;  // the first line
};

const Usage kUsages[] = {
    {"NoOperand", "uuencode", "", "uuencode: the decode_pathname operand is missing\n"},
    {"OnlyOptions", "uuencode", "-m --", "uuencode: the decode_pathname operand is missing\n"},
    {"ThreeOperands", "uuencode", "a b c", "uuencode: too many operands\n"},
    {"UnknownEncodeOption", "uuencode", "-x name", "uuencode: unknown option -x\n"},
    {"DecodeOptionToEncode", "uuencode", "-o out name", "uuencode: unknown option -o\n"},
#if !defined(_WIN32)
    {"EmptyName", "uuencode", "''", "uuencode: an operand is empty\n"},
    {"LineEndInName", "uuencode", "'a\nb'", "uuencode: decode_pathname: a line end cannot be part of the name\n"},
    {"EmptyOutput", "uudecode", "-o '' in.uu", "uudecode: the output file's name is empty\n"},
#endif
    {"UnknownDecodeOption", "uudecode", "-m in.uu", "uudecode: unknown option -m\n"},
    {"UnknownLongOption", "uudecode", "--bogus in.uu", "uudecode: unknown option --bogus\n"},
    {"LongOptionOfGnusUuencode", "uuencode", "--base64 name", "uuencode: unknown option --base64\n"},
    {"LongOptionWithAValue", "uudecode", "--output=x in.uu", "uudecode: unknown option --output=x\n"},
    {"OutputWithoutValue", "uudecode", "-o", "uudecode: option -o needs a value\n"},
};

void PrintTo(const Usage& u, std::ostream* out) { *out << u.label; }

class PosixUsageTest : public PosixNamesTest, public ::testing::WithParamInterface<Usage> {};

TEST_P(PosixUsageTest, IsAUsageError) {
  const Usage& u = GetParam();
  const std::string program = std::string(u.program) == "uuencode" ? uuencode_ : uudecode_;
  const Outcome outcome = Shell(program + u.arguments + " > out.txt");
  EXPECT_EQ(outcome.status, 2);
  const std::string usage = std::string(u.program) == "uuencode" ? "usage: uuencode [-m] [file] decode_pathname\n"
                                                                  : "usage: uudecode [-o outfile] [file...]\n";
  EXPECT_EQ(outcome.errors, Said(u.message + usage));
  EXPECT_EQ(ReadFile(In("out.txt")), "");
}

INSTANTIATE_TEST_SUITE_P(Tool, PosixUsageTest, ::testing::ValuesIn(kUsages),
                         [](const auto& info) { return std::string(info.param.label); });

// uuencode's text decodes with uudecode, in both forms, files and streams.
TEST_F(PosixNamesTest, RoundTripsUnderThePosixNames) {
  for (size_t size : {0u, 1u, 46u, 100000u}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 70);
    WriteFile(In("data.bin"), bytes);
    for (const char* form : {"", "-m "}) {
      const std::string what = std::to_string(size) + " " + form;
      fs::remove(In("back.bin"));
      EXPECT_EQ(Shell(uuencode_ + form + "data.bin back.bin > t.uu && " + uudecode_ + "t.uu").status, 0) << what;
      EXPECT_TRUE(SameBytes(ReadFile(In("back.bin")), bytes)) << what;
      EXPECT_EQ(Shell(uuencode_ + form + "back.bin < data.bin | " + uudecode_ + "-o piped.bin").status, 0) << what;
      EXPECT_TRUE(SameBytes(ReadFile(In("piped.bin")), bytes)) << what;
      EXPECT_EQ(Shell(uuencode_ + form + "data.bin /dev/stdout | " + uudecode_ + "> stdout.bin").status, 0) << what;
      EXPECT_TRUE(SameBytes(ReadFile(In("stdout.bin")), bytes)) << what;
    }
  }
}

// uudecode's output: -o attached or apart, /dev/stdout as -o or as the name,
// the begin line's name as a path, folders and all; every block of every
// file; nothing said of the files written.
TEST_F(PosixNamesTest, UudecodeWritesWherePosixSays) {
  fs::create_directories(In("sub"));
  WriteFile(In("cat.uu"), "begin 644 sub/cat.txt\n#0V%T\n`\nend\n");
  WriteFile(In("two.uu"), "begin 644 one\n#0V%T\n`\nend\nwords\nbegin-base64 644 two\nRG9n\n====\n");
  WriteFile(In("out.uu"), "begin 644 /dev/stdout\n#0V%T\n`\nend\n");
  WriteFile(In("dash.uu"), "begin 644 -\n#0V%T\n`\nend\n");
  struct Case {
    const char* arguments;
    const char* file;  // what it writes
    const char* bytes;
  };
  const Case cases[] = {
      {"cat.uu", "sub/cat.txt", "Cat"},
      {"< cat.uu", "sub/cat.txt", "Cat"},
      {"-o got cat.uu", "got", "Cat"},
      {"-ogot cat.uu", "got", "Cat"},
      {"-o got -- cat.uu", "got", "Cat"},
      {"-o /dev/stdout cat.uu > got", "got", "Cat"},
      {"-o - cat.uu > got", "got", "Cat"},
      {"-o- cat.uu > got", "got", "Cat"},
      {"out.uu > got", "got", "Cat"},
      {"dash.uu > got", "got", "Cat"},
      {"two.uu", "two", "Dog"},
      {"cat.uu two.uu", "one", "Cat"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"sub/cat.txt", "got", "one", "two"}) fs::remove(In(name));
    const Outcome outcome = Shell(uudecode_ + c.arguments);
    EXPECT_EQ(outcome.status, 0) << c.arguments << ": " << outcome.errors;
    EXPECT_EQ(outcome.errors, "") << c.arguments;
    EXPECT_EQ(ReadFile(In(c.file)), c.bytes) << c.arguments;
    EXPECT_FALSE(fs::exists(In("-"))) << c.arguments;
  }
  EXPECT_EQ(ReadFile(In("sub/cat.txt")), "Cat");
}

// Names that are no file, or hold what a terminal obeys, are refused, with a
// status above 0 and nothing written; so is a second file with -o.
TEST_F(PosixNamesTest, UudecodeRefusesWhatTheToolRefuses) {
  struct Case {
    const char* label;
    std::string text;
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"Empty", "begin 644 \n`\nend\n", "", "names no file"},
      {"DotDot", "begin 644 ..\n`\nend\n", "", "leads up out of the current folder"},
      {"EndsInDotDot", "begin 644 sub/..\n`\nend\n", "", "leads up out of the current folder"},
      {"EndsInSlash", "begin 644 sub/\n`\nend\n", "", "names no file"},
      {"ControlCharacter", "begin 644 sub/a\x1b[1mb\n`\nend\n", "", "control character"},
      {"ControlCharacterInAFolder", "begin 644 a\x1b[1mb/c\n`\nend\n", "", "control character"},
      // "a\u202Etxt.exe" would show as "aexe.txt".
      {"RightToLeftOverride", "begin 644 sub/a\xe2\x80\xaetxt.exe\n`\nend\n", "", "control character"},
      {"LineSeparator", "begin 644 sub/a\xe2\x80\xa8" "b\n`\nend\n", "", "control character"},
      {"SecondFileWithOutput", "begin 644 a\n`\nend\nbegin 644 b\n`\nend\n", "-o got", "which is not decoded"},
#if !defined(_WIN32)
      // Never written through, as a name in a folder never is.
      {"SymbolicLink", "begin 644 sub/link\n#0V%T\n`\nend\n", "", "\"sub/link\", which is not a regular file"},
      {"DanglingLink", "begin 644 sub/dangling\n#0V%T\n`\nend\n", "", "which is not a regular file"},
      {"Device", "begin 644 /dev/full\n#0V%T\n`\nend\n", "", "\"/dev/full\", a path from the top folder"},
      {"Fifo", "begin 644 sub/fifo\n#0V%T\n`\nend\n", "", "\"sub/fifo\", which is not a regular file"},
#endif
  };
  fs::create_directories(In("sub"));
#if !defined(_WIN32)
  WriteFile(In("target"), "target");
  fs::create_symlink(In("target"), In("sub") / "link");
  fs::create_symlink(In("absent"), In("sub") / "dangling");
  ASSERT_EQ(Shell("mkfifo sub/fifo").status, 0);
#endif
  for (const Case& c : cases) {
    WriteFile(In("in.uu"), c.text);
    fs::remove(In("got"));
    const std::string before = Listing(In("sub"));
    const Outcome outcome = Shell(uudecode_ + c.arguments + " in.uu");
    EXPECT_GT(outcome.status, 0) << c.label;
    EXPECT_EQ(outcome.errors.rfind("uudecode: in.uu: ", 0), 0u) << c.label << ": " << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.label << ": " << outcome.errors;
    EXPECT_EQ(Listing(In("sub")), before) << c.label;
  }
#if !defined(_WIN32)
  EXPECT_EQ(ReadFile(In("target")), "target");
  EXPECT_FALSE(fs::exists(In("absent")));
#endif
}

#if !defined(_WIN32)
unsigned ModeOf(const fs::path& path) {
  return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 07777u;
}

// The file uudecode writes has the begin line's mode & 0777 whatever the
// umask, as POSIX has it. quorlin decode keeps its own rule: the umask applies.
TEST_F(PosixNamesTest, UudecodeGivesTheBeginLinesModeWhateverTheUmask) {
  struct Case {
    const char* beginMode;
    const char* umask;
    unsigned posixMode;
    unsigned quorlinMode;
  };
  const Case cases[] = {
      {"644", "077", 0644, 0600}, {"755", "027", 0755, 0750}, {"4755", "022", 0755, 0755},
      {"666", "022", 0666, 0644}, {"0", "0", 0, 0},           {"7777", "077", 0777, 0700},
      // A mode that is not octal gives a new file's, under the umask.
      {"999", "027", 0640, 0640},
  };
  for (const Case& c : cases) {
    WriteFile(In("in.uu"), "begin " + std::string(c.beginMode) + " made\n#0V%T\n`\nend\n");
    fs::remove(In("made"));
    ASSERT_EQ(Shell("umask " + std::string(c.umask) + " && " + uudecode_ + "in.uu").status, 0) << c.beginMode;
    EXPECT_EQ(ModeOf(In("made")), c.posixMode) << c.beginMode << " under " << c.umask;
    EXPECT_EQ(ReadFile(In("made")), "Cat");
    fs::remove(In("made"));
    ASSERT_EQ(Shell("umask " + std::string(c.umask) + " && quorlin decode -q in.uu").status, 0) << c.beginMode;
    EXPECT_EQ(ModeOf(In("made")), c.quorlinMode) << c.beginMode << " under " << c.umask;
  }
  // An existing file the user may write takes the begin line's mode too,
  // replaced or, named by -o with a second link, written in place; what is
  // written through (a link given as -o) keeps its own.
  struct Existing {
    const char* label;
    const char* arguments;
    unsigned mode;
  };
  const Existing existing[] = {
      {"replaced", "in.uu", 0755},
      {"in place", "-o made in.uu", 0755},
      {"through a link", "-o link in.uu", 0604},
  };
  WriteFile(In("in.uu"), "begin 755 made\n#0V%T\n`\nend\n");
  for (const Existing& e : existing) {
    fs::remove(In("made"));
    fs::remove(In("second"));
    fs::remove(In("link"));
    WriteFile(In("made"), "old bytes");
    fs::permissions(In("made"), fs::perms(0604));
    if (std::string(e.label) == "in place") fs::create_hard_link(In("made"), In("second"));
    fs::create_symlink("made", In("link"));
    ASSERT_EQ(Shell("umask 022 && " + uudecode_ + e.arguments).status, 0) << e.label << ReadFile(In("stderr.txt"));
    EXPECT_EQ(ReadFile(In("made")), "Cat") << e.label;
    EXPECT_EQ(ModeOf(In("made")), e.mode) << e.label;
  }
}

// One the user may not write is refused and left as it was, as POSIX says.
TEST_F(PosixNamesTest, UudecodeRefusesAFileTheUserMayNotWrite) {
  // Root may write any file: the tool runs as the user nobody then.
  std::string as;
  if (geteuid() == 0) {
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (!CommandWorks(as + "true")) GTEST_SKIP() << "running as root, and setpriv(1) cannot drop to nobody here";
    fs::permissions(dir_, fs::perms(0777));
    if (!CommandWorks(as + "test -w " + Quote(dir_))) GTEST_SKIP() << "the user nobody cannot reach the test's folder";
  }
  WriteFile(In("in.uu"), "begin 644 kept\n#0V%T\n`\nend\n");
  WriteFile(In("kept"), "old bytes");
  fs::permissions(In("kept"), fs::perms(0444));
  fs::permissions(In("in.uu"), fs::perms(0644));
  const Outcome outcome = Shell(as + uudecode_ + "in.uu");
  EXPECT_GT(outcome.status, 0);
  EXPECT_EQ(outcome.errors, "uudecode: kept: cannot write: Permission denied\n");
  EXPECT_EQ(ReadFile(In("kept")), "old bytes");
  EXPECT_EQ(ModeOf(In("kept")), 0444u);
}

// The peers read uuencode's text, and uudecode reads theirs, in both forms.
TEST_F(PosixNamesTest, PeersReadEachOthersText) {
  struct Peer {
    const char* label;
    const char* available;
    const char* encode;  // data.bin with a name after it
    const char* decode;  // peer.uu into the file it names
  };
  const Peer peers[] = {
      {"GNU", "uuencode --version | grep -q GNU", "uuencode ", "uudecode "},
      {"busybox", "busybox --list | grep -qx uudecode", "busybox uuencode ", "busybox uudecode "},
  };
  bool compared = false;
  for (const Peer& peer : peers) {
    if (!CommandWorks(peer.available)) continue;
    compared = true;
    for (size_t size : {0u, 1u, 2u, 3u, 45u, 46u, 5761u, 100000u}) {
      const std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 80);
      WriteFile(In("data.bin"), bytes);
      for (const char* form : {"", "-m "}) {
        const std::string what = std::string(peer.label) + " " + std::to_string(size) + " " + form;
        fs::remove(In("theirs.bin"));
        ASSERT_EQ(Shell(uuencode_ + form + "data.bin theirs.bin > ours.uu").status, 0) << what;
        ASSERT_EQ(Shell(peer.decode + std::string("ours.uu")).status, 0) << what << ReadFile(In("stderr.txt"));
        EXPECT_TRUE(SameBytes(ReadFile(In("theirs.bin")), bytes)) << what;
        fs::remove(In("ours.bin"));
        ASSERT_EQ(Shell(std::string(peer.encode) + form + "data.bin ours.bin > theirs.uu").status, 0) << what;
        ASSERT_EQ(Shell(uudecode_ + "theirs.uu").status, 0) << what << ReadFile(In("stderr.txt"));
        EXPECT_TRUE(SameBytes(ReadFile(In("ours.bin")), bytes)) << what;
      }
    }
  }
  if (!compared) GTEST_SKIP() << "neither GNU's nor busybox's uudecode is installed here";
}
#endif

#if !defined(_WIN32)
// busybox's uuencode suite: standard input's mode under the umask (an empty
// input, in both forms), and its sentence in both forms, byte for byte.
TEST_F(PosixNamesTest, PassesBusyboxsUuencodeCases) {
  EXPECT_EQ(Shell("umask 0 && " + uuencode_ + "foo < /dev/null > out.txt").status, 0);
  EXPECT_EQ(ReadFile(In("out.txt")), "begin 666 foo\n`\nend\n");
  EXPECT_EQ(Shell("umask 0 && " + uuencode_ + "-m foo < /dev/null > out.txt").status, 0);
  EXPECT_EQ(ReadFile(In("out.txt")), "begin-base64 666 foo\n====\n");
  WriteFile(In("fox"), "The fast grey fox jumped over the lazy brown dog.\n");
  struct Case {
    const char* form;
    const char* text;
  };
  const Case cases[] = {
      {"",
       "begin 644 bb_uuenc_test.out\n"
       "M5&AE(&9A<W0@9W)E>2!F;W@@:G5M<&5D(&]V97(@=&AE(&QA>GD@8G)O=VX@\n"
       "%9&]G+@H`\n`\nend\n"},
      {"-m ",
       "begin-base64 644 bb_uuenc_test.out\n"
       "VGhlIGZhc3QgZ3JleSBmb3gganVtcGVkIG92ZXIgdGhlIGxhenkgYnJvd24g\n"
       "ZG9nLgo=\n====\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell("umask 022 && " + uuencode_ + c.form + "bb_uuenc_test.out < fox > out.txt").status, 0) << c.form;
    EXPECT_EQ(ReadFile(In("out.txt")), c.text) << c.form;
  }
}

// sharutils' uutest-1: GNU's text decodes, and the file it gives encodes to
// that text again, its mode taken back from the begin line under any umask.
TEST_F(PosixNamesTest, PassesSharutilsDecodeAndEncodeAgain) {
  const std::string fixtures = QUORLIN_GNU_FIXTURES;
  for (const char* fixture : {"pattern-0.uu", "pattern-46.uu", "pattern-5760.uu", "zeros-100.uu"}) {
    fs::remove(In("sample.bin"));
    const std::string text = ReadFile(fs::path(fixtures) / fixture);
    WriteFile(In("testdata"), text);
    ASSERT_EQ(Shell("umask 077 && " + uudecode_ + "testdata").status, 0) << fixture << ReadFile(In("stderr.txt"));
    ASSERT_EQ(Shell(uuencode_ + "sample.bin sample.bin > test.out").status, 0) << fixture;
    EXPECT_EQ(ReadFile(In("test.out")), text) << fixture;
  }
}

// sharutils' uudecode-2, without GNU's -e: short lines in base64, one to
// nine letters, each decoded from its own text to the file it names.
TEST_F(PosixNamesTest, PassesSharutilsBase64Names) {
  const std::string names = "h he hell hello howare-u howareyou";
  const Outcome outcome = Shell("set -e; for f in " + names + "; do echo \"$f\" | " + uuencode_ +
                                "-m \"$f\" > \"$f.uue\"; " + uudecode_ + "\"$f.uue\"; done; cat " + names +
                                " > all.txt");
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("all.txt")), "h\nhe\nhell\nhello\nhoware-u\nhowareyou\n");
}
#endif

// A base64 text decoded to standard output, and one of other line lengths
// and CR LF ends.
TEST_F(PosixNamesTest, UudecodeReadsBase64AsThePeersWriteIt) {
  WriteFile(In("text"), "The fast grey fox jumped quickly over the dog.\n");
  WriteFile(In("in.b64"),
            "begin-base64 644 /dev/stdout\n"
            "VGhlIGZhc3QgZ3JleSBmb3gganVtcGVkIHF1aWNrbHkgb3ZlciB0aGUgZG9nLgo=\n"
            "====\n");
  EXPECT_EQ(Shell(uudecode_ + "in.b64 > out.txt").status, 0);
  EXPECT_EQ(ReadFile(In("out.txt")), ReadFile(In("text")));
  WriteFile(In("in.b64"),
            "begin-base64 644 got\r\nVGhlIGZhc3QgZ3JleSBmb3gganVtcGVk\r\nIHF1aWNrbHkgb3ZlciB0aGUgZG9nLgo=\r\n====\r\n");
  EXPECT_EQ(Shell(uudecode_ + "in.b64").status, 0);
  EXPECT_EQ(ReadFile(In("got")), ReadFile(In("text")));
}

// --help and --version under every name, on standard output with exit 0;
// the version in GNU's form, one text for all three names.
TEST_F(PosixNamesTest, HelpAndVersionUnderEveryName) {
  // Standard output is still text on Windows then: CR LF line ends.
  const auto shown = [&](const char* file) {
    std::string text = ReadFile(In(file));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  };
  ASSERT_EQ(Shell("quorlin --version > version.txt").status, 0);
  const std::string quorlin = shown("version.txt");
  const size_t firstLineEnd = quorlin.find('\n');
  ASSERT_EQ(quorlin.rfind("quorlin (quorlin) 1.", 0), 0u) << quorlin;
  const std::string package = " (quorlin) ";
  const std::string version = quorlin.substr(7 + package.size(), firstLineEnd - 7 - package.size());
  EXPECT_NE(quorlin.find("\nCopyright (c) The Quorlin developers\n"), std::string::npos) << quorlin;
  EXPECT_NE(quorlin.find("\nLicense MIT"), std::string::npos) << quorlin;
  for (const char* name : {"uuencode", "uudecode"}) {
    const std::string program = std::string(name) == "uuencode" ? uuencode_ : uudecode_;
    const Outcome versionShown = Shell(program + "--version > out.txt");
    EXPECT_EQ(versionShown.status, 0) << name << ": " << versionShown.errors;
    EXPECT_EQ(shown("out.txt"), std::string(name) + package + version + quorlin.substr(firstLineEnd)) << name;
    const Outcome help = Shell(program + "--help > out.txt");
    EXPECT_EQ(help.status, 0) << name << ": " << help.errors;
    const std::string text = shown("out.txt");
    EXPECT_EQ(text.rfind("usage: " + std::string(name) + " ", 0), 0u) << text;
    for (const char* shows : {"--help", "--version", "Exit status"}) {
      EXPECT_NE(text.find(shows), std::string::npos) << name << ": " << shows;
    }
#if !defined(_WIN32)
    const Outcome full = Shell(program + "--help > /dev/full");
    EXPECT_EQ(full.status, 3) << name;
    EXPECT_EQ(full.errors, std::string(name) + ": standard output: cannot write: No space left on device\n");
#endif
  }
}

#if !defined(_WIN32)
// The environment, for a shell line, that preloads the library taking away
// what `switches` name ("QUORLIN_NO_OPENAT2=1"); "" for none.
std::string WithFolderCalls(const std::string& switches) {
#if defined(QUORLIN_FOLDER_CALLS)
  if (switches.empty()) return "";
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string("LD_PRELOAD=") + QUORLIN_FOLDER_CALLS + " " + switches + " ASAN_OPTIONS=\"" +
         (asan ? asan : "") + ":verify_asan_link_order=0\" ";
#else
  (void)switches;
  return "";
#endif
}

// The ways of writing that uudecode is run with: the system's own, and, where
// the library is built, without openat2 and without unnamed files made in a
// folder.
std::vector<std::string> FolderCallVariants() {
#if defined(QUORLIN_FOLDER_CALLS)
  return {"", "QUORLIN_NO_OPENAT2=1", "QUORLIN_NO_UNNAMED_FILES_IN_FOLDERS=1",
          "QUORLIN_NO_OPENAT2=1 QUORLIN_NO_UNNAMED_FILES_IN_FOLDERS=1"};
#else
  return {""};
#endif
}

// A begin line's name is a path beneath the current folder: one from the top
// folder, or one with ".." anywhere in it, is refused before a byte is decoded
// (exit 2, one line that points to -o), and nothing is written anywhere; -o
// writes where it names.
TEST_F(PosixNamesTest, UudecodeWritesOnlyBeneathTheCurrentFolder) {
  fs::create_directories(In("work") / "sub");
  const std::string top = In("evil").string();
  struct Case {
    std::string name;
    const char* message;
  };
  const Case cases[] = {
      {"../evil", "which leads up out of the current folder"},
      {"sub/../../evil", "which leads up out of the current folder"},
      {"./../evil", "which leads up out of the current folder"},
      {"sub/../inside", "which leads up out of the current folder"},
      {"sub/..", "which leads up out of the current folder"},
      {top, "a path from the top folder"},
      {"//" + top, "a path from the top folder"},
  };
  for (const Case& c : cases) {
    // The data never ends: a tool that went on to decode would say so.
    WriteFile(In("in.uu"), "begin 644 " + c.name + "\n#0V%T\n");
    const std::string outside = Listing(dir_);
    const Outcome outcome = Shell("cd work && " + uudecode_ + "../in.uu");
    EXPECT_EQ(outcome.status, 2) << c.name;
    const std::string errors = outcome.errors;
    EXPECT_EQ(errors.rfind("uudecode: ../in.uu: the begin line names \"" + c.name.substr(0, 20), 0), 0u) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    const std::string end = ", and uudecode writes only beneath " +
                            std::string(c.message[0] == 'a' ? "the current folder" : "it") +
                            "; give the output file with -o, which names any path\n";
    ASSERT_GT(errors.size(), end.size()) << errors;
    EXPECT_EQ(errors.substr(errors.size() - end.size()), end) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_EQ(Listing(dir_), outside) << c.name;
    EXPECT_EQ(Listing(In("work")), "sub") << c.name;
    EXPECT_EQ(Listing(In("work") / "sub"), "") << c.name;
  }
  WriteFile(In("in.uu"), "begin 644 ../evil\n#0V%T\n`\nend\n");
  EXPECT_EQ(Shell("cd work && " + uudecode_ + "-o ../chosen ../in.uu").status, 0);
  EXPECT_EQ(ReadFile(In("chosen")), "Cat");
}

// The folders of a begin line's name are opened one from the other, never
// through a symbolic link, with openat2 or without it; none is made, and one
// that is not there is named.
TEST_F(PosixNamesTest, UudecodeFollowsNoLinkToAFolder) {
  fs::create_directories(In("sub") / "deeper");
  fs::create_directories(In("other"));
  WriteFile(In("other") / "passwd", "another's");
  fs::create_symlink("other", In("link"));
  fs::create_symlink("../other", In("sub") / "uplink");
  fs::create_symlink(In("other"), In("sub") / "deeper" / "absolute");
  WriteFile(In("file.txt"), "a file");
  struct Case {
    const char* name;
    const char* folder;  // where it fails, and why; nullptr: written
    const char* why;
  };
  const Case cases[] = {
      {"sub/deeper/ok.txt", nullptr, nullptr},
      {"./sub//deeper/./ok.txt", nullptr, nullptr},
      {"link/passwd", "link", "is a symbolic link, which is not followed"},
      {"sub/uplink/passwd", "sub/uplink", "is a symbolic link, which is not followed"},
      {"sub/deeper/absolute/passwd", "sub/deeper/absolute", "is a symbolic link, which is not followed"},
      {"nosuch/x", "nosuch", "No such file or directory"},
      {"sub/deeper/nosuch/x", "sub/deeper/nosuch", "No such file or directory"},
      {"file.txt/x", "file.txt", "Not a directory"},
  };
  for (const std::string& variant : FolderCallVariants()) {
    for (const Case& c : cases) {
      const std::string what = variant + " " + c.name;
      fs::remove(In("sub") / "deeper" / "ok.txt");
      WriteFile(In("in.uu"), "begin 644 " + std::string(c.name) + "\n#0V%T\n`\nend\n");
      const Outcome outcome = Shell(WithFolderCalls(variant) + uudecode_ + "in.uu");
      if (c.folder == nullptr) {
        EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.errors;
        EXPECT_EQ(ReadFile(In("sub") / "deeper" / "ok.txt"), "Cat") << what;
      } else {
        EXPECT_EQ(outcome.status, 3) << what;
        EXPECT_EQ(outcome.errors, "uudecode: " + std::string(c.name) + ": cannot create: the folder \"" + c.folder +
                                      "\": " + c.why + "\n")
            << what;
      }
      EXPECT_EQ(Listing(In("other")), "passwd") << what;
      EXPECT_EQ(ReadFile(In("other") / "passwd"), "another's") << what;
      EXPECT_EQ(Listing(dir_), "bin file.txt in.uu link other sub") << what;
      EXPECT_EQ(Listing(In("sub") / "deeper"), c.folder == nullptr ? "absolute ok.txt" : "absolute") << what;
    }
  }
}

// A folder swapped for a link while its file is decoded changes nothing: the
// file is made and named in the folder that was opened.
TEST_F(PosixNamesTest, UudecodeWritesIntoTheFolderItOpened) {
  fs::create_directories(In("sub"));
  fs::create_directories(In("other"));
  ASSERT_EQ(Shell("mkfifo feed").status, 0);
  for (const std::string& variant : FolderCallVariants()) {
    fs::remove_all(In("sub"));
    fs::remove_all(In("opened"));
    fs::create_directories(In("sub"));
    // Once the tool holds the folder open (its descriptor leads to it), the
    // folder moves away and a link to another takes its name; then the rest.
    const std::string line =
        WithFolderCalls(variant) + uudecode_ + "< feed & pid=$!; exec 3> feed; "
        "printf 'begin 644 sub/x\\n#0V%%T\\n' >&3; i=0; "
        "until ls -l /proc/$pid/fd 2>/dev/null | grep -q \" $PWD/sub\\$\"; do "
        "sleep 0.1; i=$((i+1)); [ $i -gt 100 ] && break; done; "
        "mv sub opened && ln -s other sub; printf '`\\nend\\n' >&3; exec 3>&-; wait $pid";
    const Outcome outcome = Shell(line);
    EXPECT_EQ(outcome.status, 0) << variant << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(In("opened") / "x"), "Cat") << variant;
    EXPECT_EQ(Listing(In("opened")), "x") << variant;
    EXPECT_EQ(Listing(In("other")), "") << variant;
    fs::remove(In("sub"));
  }
}

// An existing file in a folder is what it is in the current one: replaced by
// a new file with the begin line's mode and the old one's attributes; and
// nothing else is left in the folder. One with a second link is not written
// through it: a hard link that another user made there may lead to a file
// that is not theirs.
TEST_F(PosixNamesTest, UudecodeTreatsAnExistingFileInAFolderAsInTheCurrentOne) {
  fs::create_directories(In("sub"));
  WriteFile(In("in.uu"), "begin 755 sub/made\n#0V%T\n`\nend\n");
  const bool attributes = setxattr(In("in.uu").c_str(), "user.note", "kept", 4, 0) == 0;
  for (const std::string& variant : FolderCallVariants()) {
    for (const bool secondLink : {false, true}) {
      const std::string what = variant + (secondLink ? " with a second link" : "");
      fs::remove_all(In("sub"));
      fs::create_directories(In("sub"));
      WriteFile(In("sub") / "made", "old bytes");
      fs::permissions(In("sub") / "made", fs::perms(0604));
      if (attributes) {
        ASSERT_EQ(setxattr((In("sub") / "made").c_str(), "user.note", "kept", 4, 0), 0);
      }
      if (secondLink) fs::create_hard_link(In("sub") / "made", In("second"));
      struct stat before {};
      ASSERT_EQ(stat((In("sub") / "made").c_str(), &before), 0);
      const Outcome outcome = Shell("umask 022 && " + WithFolderCalls(variant) + uudecode_ + "in.uu");
      EXPECT_EQ(Listing(In("sub")), "made") << what;
      if (secondLink) {
        EXPECT_EQ(outcome.status, 3) << what << ": " << outcome.errors;
        EXPECT_NE(outcome.errors.find("sub/made: cannot write: it has other hard links"), std::string::npos)
            << what << ": " << outcome.errors;
        EXPECT_EQ(ReadFile(In("sub") / "made"), "old bytes") << what;
        EXPECT_EQ(ModeOf(In("sub") / "made"), 0604u) << what;
        fs::remove(In("second"));
        continue;
      }
      EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.errors;
      EXPECT_EQ(ReadFile(In("sub") / "made"), "Cat") << what;
      EXPECT_EQ(ModeOf(In("sub") / "made"), 0755u) << what;
      struct stat after {};
      ASSERT_EQ(stat((In("sub") / "made").c_str(), &after), 0);
      EXPECT_NE(after.st_ino, before.st_ino) << what;
      if (attributes) {
        char value[8] = {};
        EXPECT_EQ(getxattr((In("sub") / "made").c_str(), "user.note", value, sizeof value), 4) << what;
        EXPECT_EQ(std::string(value), "kept") << what;
      }
    }
  }
  if (!attributes) GTEST_SKIP() << "the file system here keeps no user attributes: the rest was tested";
}

// Every fault of a name is found at the begin line, before a byte is
// decoded, under uudecode and with -o as with quorlin decode: the message
// comes while the rest of the block has not.
TEST_F(PosixNamesTest, NameFaultsAreFoundBeforeDecoding) {
  fs::create_directories(In("sub"));
  fs::path deep = In("deep");
  while (deep.string().size() < 3880) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  fs::create_symlink("sub", In("link"));
  const size_t longest = static_cast<size_t>(pathconf(dir_.c_str(), _PC_NAME_MAX));
  const std::string tooLong(longest + 1, 'n');
  const std::string tooLongPath = (deep / std::string(220, 'p')).string();
  struct Case {
    std::string command;  // reads the text on standard input
    std::string name;     // in the begin line
    int status;
    const char* message;
  };
  const Case cases[] = {
      {uudecode_, tooLong, 2, "longer than a name in this folder may be"},
      {uudecode_, "sub/" + tooLong, 2, "longer than a name in \"sub\" may be"},
      {uudecode_ + "-o " + tooLong, "x", 2, "the output file's name, \"nnn"},
      {uudecode_ + "-o sub/" + tooLong, "x", 2, "is longer than a name in \"sub\" may be"},
      {"quorlin decode -q -o " + tooLong, "x", 2, "the output file's name, \"nnn"},
      {uudecode_ + "-o " + tooLongPath, "x", 2, "makes a path longer than the system takes"},
      {"quorlin decode -q -o " + tooLongPath, "x", 2, "makes a path longer than the system takes"},
      {uudecode_, "../x", 2, "leads up out of the current folder"},
      {uudecode_, "a\xe2\x80\xaetxt.exe", 2, "control character"},
      {uudecode_, "nosuch/x", 3, "the folder \"nosuch\": No such file or directory"},
      {uudecode_, "link/x", 3, "the folder \"link\": is a symbolic link"},
  };
  for (const Case& c : cases) {
    const std::string what = c.command.substr(0, 60) + " " + c.name.substr(0, 20);
    fs::remove(In("err.txt"));
    fs::remove(In("early"));
    const std::string before = Listing(dir_) + "|" + Listing(In("sub")) + "|" + Listing(deep);
    // The rest of the block comes once a message has, or after ten seconds.
    const std::string line = "{ printf 'begin 644 %s\\n#0V%%T\\n' '" + c.name +
                             "'; i=0; while [ ! -s err.txt ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; "
                             "[ -s err.txt ] && : > early; printf '`\\nend\\n'; } | " +
                             c.command + " 2> err.txt";
    const Outcome outcome = Shell(line);
    EXPECT_EQ(outcome.status, c.status) << what;
    const std::string errors = ReadFile(In("err.txt"));
    EXPECT_NE(errors.find(c.message), std::string::npos) << what << ": " << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << what << ": " << errors;
    EXPECT_LT(errors.size(), 300u) << "the whole name shown: " << errors;
    EXPECT_TRUE(fs::exists(In("early"))) << what << ": found only once the block was decoded";
    fs::remove(In("early"));
    fs::remove(In("err.txt"));
    EXPECT_EQ(Listing(dir_) + "|" + Listing(In("sub")) + "|" + Listing(deep), before) << what;
  }
}
#endif

}  // namespace
}  // namespace quorlin::test
