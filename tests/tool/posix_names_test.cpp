// The tool under the names of POSIX's utilities: started as uuencode or
// uudecode (a link or a copy), it takes their syntax and behaviour, and its
// text is GNU's byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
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
      {"DotDot", "begin 644 ..\n`\nend\n", "", "is not a file name"},
      {"EndsInDotDot", "begin 644 sub/..\n`\nend\n", "", "is not a file name"},
      {"EndsInSlash", "begin 644 sub/\n`\nend\n", "", "names no file"},
      {"ControlCharacter", "begin 644 sub/a\x1b[1mb\n`\nend\n", "", "control character"},
      {"SecondFileWithOutput", "begin 644 a\n`\nend\nbegin 644 b\n`\nend\n", "-o got", "which is not decoded"},
#if !defined(_WIN32)
      // Never written through, as a name in a folder never is.
      {"SymbolicLink", "begin 644 sub/link\n#0V%T\n`\nend\n", "", "\"sub/link\", which is not a regular file"},
      {"DanglingLink", "begin 644 sub/dangling\n#0V%T\n`\nend\n", "", "which is not a regular file"},
      {"Device", "begin 644 /dev/full\n#0V%T\n`\nend\n", "", "\"/dev/full\", which is not a regular file"},
#endif
  };
  fs::create_directories(In("sub"));
#if !defined(_WIN32)
  WriteFile(In("target"), "target");
  fs::create_symlink(In("target"), In("sub") / "link");
  fs::create_symlink(In("absent"), In("sub") / "dangling");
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
  // replaced or, with a second link, written in place; what is written
  // through (a link given as -o) keeps its own.
  struct Existing {
    const char* label;
    const char* arguments;
    unsigned mode;
  };
  const Existing existing[] = {
      {"replaced", "in.uu", 0755},
      {"in place", "in.uu", 0755},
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

}  // namespace
}  // namespace quorlin::test
