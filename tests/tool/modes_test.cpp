// Permission bits travel in the begin line: an encoded file's own mode goes
// out, and a decoded file gets the mode its begin line gives, within what a
// new file may have. Windows keeps no such bits: "644" there.
#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

namespace quorlin::test {
namespace {

#if !defined(_WIN32)
unsigned ModeOf(const fs::path& path) {
  return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 07777u;
}

TEST_F(ToolTest, EncodedFileGivesItsModeInTheBeginLine) {
  struct Case {
    unsigned mode;
    const char* beginLine;
  };
  const Case cases[] = {
      {0600, "begin 600 key\n"}, {0755, "begin 755 key\n"}, {0644, "begin 644 key\n"},
      {044, "begin 44 key\n"},   {0, "begin 0 key\n"},      {04755, "begin 755 key\n"},
  };
  WriteFile(In("key"), "k");
  for (const Case& c : cases) {
    fs::permissions(In("key"), fs::perms(c.mode));
    ASSERT_EQ(Shell("quorlin encode key > key.uu").status, 0) << c.beginLine;
    EXPECT_EQ(ReadFile(In("key.uu")).rfind(c.beginLine, 0), 0u) << ReadFile(In("key.uu"));
    WriteFile(In("key.uu"), "old text");
    ASSERT_EQ(Shell("quorlin encode -o key.uu key").status, 0) << c.beginLine;
    EXPECT_EQ(ReadFile(In("key.uu")).rfind(c.beginLine, 0), 0u) << ReadFile(In("key.uu"));
  }
  // Standard input has no mode of its own to give, whatever it is: it gives a
  // new file's, 644 under umask 022.
  fs::permissions(In("key"), fs::perms(0600));
  ASSERT_EQ(Shell("umask 022 && quorlin encode -n key < key > key.uu").status, 0);
  EXPECT_EQ(ReadFile(In("key.uu")).rfind("begin 644 key\n", 0), 0u);
}

TEST_F(ToolTest, DecodedFileGetsTheBeginLinesModeWithinTheUmask) {
  struct Case {
    const char* field;
    unsigned mode;  // under umask 022
  };
  const Case cases[] = {
      {"600", 0600}, {"644", 0644}, {"755", 0755}, {"777", 0755}, {"4755", 0755}, {"7777", 0755},
      // One to four digits, as other encoders write them.
      {"0644", 0644}, {"44", 044}, {"0", 0}, {"0600", 0600},
  };
  for (const Case& c : cases) {
    WriteFile(In("in.uu"), std::string("begin ") + c.field + " cat.txt\n#0V%T\n`\nend\n");
    for (const char* command : {"quorlin decode -f in.uu", "quorlin decode -o new.txt in.uu"}) {
      // The name replaced by -f has a mode of its own, which must not carry
      // over (a file named by -o keeps its own: existing_output_test.cpp).
      WriteFile(In("cat.txt"), "old");
      fs::permissions(In("cat.txt"), fs::perms(0640));
      fs::remove(In("new.txt"));
      const Outcome outcome = Shell(std::string("umask 022; ") + command);
      ASSERT_EQ(outcome.status, 0) << c.field << ": " << outcome.errors;
      const fs::path decoded = In(std::string(command).find("-o") != std::string::npos ? "new.txt" : "cat.txt");
      EXPECT_EQ(ReadFile(decoded), "Cat") << c.field;
      EXPECT_EQ(ModeOf(decoded), c.mode) << c.field << ", " << command;
    }
  }
  // A tighter umask gives less.
  WriteFile(In("in.uu"), "begin 666 cat.txt\n#0V%T\n`\nend\n");
  ASSERT_EQ(Shell("umask 077; quorlin decode -f in.uu").status, 0);
  EXPECT_EQ(ModeOf(In("cat.txt")), 0600u);
}

// Mode fields that are not octal leave the file as a new file would be.
TEST_F(ToolTest, BeginLineWithoutAnOctalModeGivesANewFilesMode) {
  WriteFile(In("in.uu"), "begin 6x4 cat.txt\n#0V%T\n`\nend\n");
  ASSERT_EQ(Shell("umask 022; quorlin decode -f in.uu").status, 0);
  EXPECT_EQ(ReadFile(In("cat.txt")), "Cat");
  EXPECT_EQ(ModeOf(In("cat.txt")), 0644u);
  WriteFile(In("in.uu"), "begin 644b cat.txt\n#0V%T\n`\nend\n");
  EXPECT_EQ(Shell("quorlin decode -o out.bin in.uu").status, 1);
}

TEST_F(ToolTest, EncodedAndDecodedBackKeepsTheMode) {
  WriteFile(In("key"), "secret");
  fs::permissions(In("key"), fs::perms(0600));
  ASSERT_EQ(Shell("quorlin encode key -o key.uu && mkdir back && quorlin decode -d back key.uu").status, 0);
  EXPECT_EQ(ReadFile(In("back") / "key"), "secret");
  EXPECT_EQ(ModeOf(In("back") / "key"), 0600u);
}

// A pipe named as the output is written, never replaced, and keeps its mode
// (as a device would: /dev/null must stay 666).
TEST_F(ToolTest, PipeAsOutputKeepsItsMode) {
  ASSERT_EQ(Shell("mkfifo fifo && chmod 640 fifo").status, 0);
  WriteFile(In("in.uu"), "begin 777 cat.txt\n#0V%T\n`\nend\n");
  const Outcome outcome = Shell(
      "timeout 60 cat fifo > got.bin & timeout 60 quorlin decode -o fifo in.uu; status=$?; wait; exit $status");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("got.bin")), "Cat");
  EXPECT_TRUE(fs::is_fifo(In("fifo")));
  EXPECT_EQ(ModeOf(In("fifo")), 0640u);
  EXPECT_EQ(Listing(dir_), "fifo got.bin in.uu");
}

// A device named as the output is written to, never replaced.
TEST_F(ToolTest, DeviceAsOutputIsWrittenNotReplaced) {
  WriteFile(In("data.bin"), "Cat");
  EXPECT_EQ(Shell("quorlin encode data.bin -o /dev/null").status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  Shell("quorlin encode data.bin -o /dev/full");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // One device as input and output: only a regular file is refused as the input itself.
  EXPECT_EQ(Shell("quorlin encode -n x -o /dev/null < /dev/null").status, 0);
  // /dev/stdout is a link: written through, to where standard output goes.
  EXPECT_EQ(Shell("quorlin encode --eol lf data.bin -o /dev/stdout > out.uu").status, 0);
  EXPECT_EQ(ReadFile(In("out.uu")).find("begin "), 0u);
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}
#else
// The null device is written to; nothing lands in the folder.
TEST_F(ToolTest, NulAsOutputIsWrittenNotReplaced) {
  WriteFile(In("data.bin"), "Cat");
  WriteFile(In("cat.uu"), "begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n");
  EXPECT_EQ(Shell("quorlin encode data.bin -o NUL").status, 0);
  EXPECT_EQ(Shell("quorlin decode -o NUL cat.uu").status, 0);
  EXPECT_EQ(Listing(dir_), "cat.uu data.bin");
}

TEST_F(ToolTest, BeginLineSays644) {
  WriteFile(In("key"), "k");
  ASSERT_EQ(Shell("quorlin encode key > key.uu").status, 0);
  EXPECT_EQ(ReadFile(In("key.uu")).rfind("begin 644 key\r\n", 0), 0u);
  // A mode field of any length is read.
  WriteFile(In("in.uu"), "begin 0600 cat.txt\r\n#0V%T\r\n`\r\nend\r\n");
  ASSERT_EQ(Shell("quorlin decode -f in.uu").status, 0);
  EXPECT_EQ(ReadFile(In("cat.txt")), "Cat");
}
#endif

}  // namespace
}  // namespace quorlin::test
