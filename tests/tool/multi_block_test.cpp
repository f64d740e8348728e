// Every block of every input: a text of several files (a mail with two
// attachments, a posting in parts) and several texts give every file, each
// under its own name, in either form; a damaged block does not stop the ones
// after it, and the exit status is the worst of them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"

namespace quorlin::test {
namespace {

class MultiBlockTest : public ToolTest {
 protected:
  // The tool's text of `bytes` under `name`, in either form, with LF ends.
  std::string Encoded(const std::string& bytes, const std::string& name, bool base64) {
    WriteFile(In("part.bin"), bytes);
    const Outcome outcome =
        Shell("quorlin encode -q --eol lf " + std::string(base64 ? "-m " : "") + "-n " + name + " part.bin -o part.uu");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return ReadFile(In("part.uu"));
  }
};

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(MultiBlockTest, TextOfSeveralBlocksGivesEveryFile) {
  const std::string one = RandomBytes(10000, 51), two = RandomBytes(6000, 52), three = RandomBytes(45, 53);
  for (const bool crlf : {false, true}) {
    for (const bool firstBase64 : {false, true}) {
      const std::string what = std::string(crlf ? "CR LF" : "LF") + (firstBase64 ? ", base64 first" : ", UU first");
      std::string mail = "From: someone\n\nTwo attachments follow.\n\n" + Encoded(one, "one.bin", firstBase64) +
                         "\n-- \nbetween the parts\n" + Encoded(two, "two.bin", !firstBase64) +
                         Encoded(three, "three.bin", firstBase64) + "trailing words\n";
      if (crlf) mail = WithCrLf(mail);
      WriteFile(In("mail.txt"), mail);
      fs::remove_all(In("out"));
      fs::create_directories(In("out"));
      const Outcome outcome = Shell("quorlin decode -d out mail.txt");
      EXPECT_EQ(outcome.status, 0) << what << ": " << outcome.errors;
      EXPECT_EQ(outcome.errors,
                Said("quorlin: wrote " + InFolder("out", "one.bin") + "\nquorlin: wrote " + InFolder("out", "two.bin") +
                     "\nquorlin: wrote " + InFolder("out", "three.bin") + "\n"))
          << what;
      EXPECT_TRUE(SameBytes(ReadFile(In("out") / "one.bin"), one)) << what;
      EXPECT_TRUE(SameBytes(ReadFile(In("out") / "two.bin"), two)) << what;
      EXPECT_TRUE(SameBytes(ReadFile(In("out") / "three.bin"), three)) << what;
      EXPECT_EQ(Listing(In("out")), "one.bin three.bin two.bin") << what;
    }
  }
  // -q says nothing of the files written; standard input works as a file does.
  fs::remove_all(In("out"));
  fs::create_directories(In("out"));
  const Outcome quiet = Shell("quorlin decode -q -d out < mail.txt");
  EXPECT_EQ(quiet.status, 0) << quiet.errors;
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(Listing(In("out")), "one.bin three.bin two.bin");
}

TEST_F(MultiBlockTest, SeveralInputsGiveEveryFile) {
  const std::string a = RandomBytes(3000, 54), b = RandomBytes(70000, 55), c = "cee";
  WriteFile(In("a.uu"), Encoded(a, "a.bin", false));
  WriteFile(In("b.uu"), Encoded(b, "b.bin", true) + Encoded(c, "c.bin", false));
  WriteFile(In("c.uu"), "just words, no file\n");
  const Outcome outcome = Shell("quorlin decode a.uu - b.uu < c.uu");
  // Standard input held no file: that input is damaged, the others are not.
  EXPECT_EQ(outcome.status, 1) << outcome.errors;
  EXPECT_EQ(outcome.errors, Said("quorlin: wrote a.bin\nquorlin: standard input: no begin line found\n"
                                 "quorlin: wrote b.bin\nquorlin: wrote c.bin\n"));
  EXPECT_TRUE(SameBytes(ReadFile(In("a.bin")), a));
  EXPECT_TRUE(SameBytes(ReadFile(In("b.bin")), b));
  EXPECT_EQ(ReadFile(In("c.bin")), c);
}

TEST_F(MultiBlockTest, OutputTakesTheFirstFileAlone) {
  const std::string one = RandomBytes(2000, 56);
  WriteFile(In("two.uu"), Encoded(one, "one.bin", false) + Encoded("second", "two.bin", true));
  WriteFile(In("other.uu"), Encoded("third", "three.bin", false));
  const std::string refused =
      "quorlin: two.uu: the text holds a further file, \"two.bin\", which is not decoded: -o takes the first file "
      "alone\n";
  struct Case {
    const char* command;
    std::string errors;
  };
  const Case cases[] = {
      {"quorlin decode -o out.bin two.uu", refused},
      {"quorlin decode -o - two.uu > out.bin", refused},
      // Each further input's first file is a further file too.
      {"quorlin decode -o out.bin two.uu other.uu",
       refused + "quorlin: other.uu: the text holds a further file, \"three.bin\", which is not decoded: -o takes the "
                 "first file alone\n"},
  };
  for (const Case& c : cases) {
    fs::remove(In("out.bin"));
    const Outcome outcome = Shell(c.command);
    EXPECT_EQ(outcome.status, 2) << c.command;
    EXPECT_EQ(outcome.errors, Said(c.errors)) << c.command;
    EXPECT_TRUE(SameBytes(ReadFile(In("out.bin")), one)) << c.command;
  }
  // The first file is the first input's.
  const Outcome outcome = Shell("quorlin decode -o out.bin other.uu two.uu");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.errors.find("two.uu: the text holds a further file, \"one.bin\""), std::string::npos)
      << outcome.errors;
  EXPECT_EQ(ReadFile(In("out.bin")), "third");
  EXPECT_FALSE(fs::exists(In("one.bin")) || fs::exists(In("two.bin")) || fs::exists(In("three.bin")));
}

// A file that cannot be made skips its block alone: the next is still tried.
TEST_F(MultiBlockTest, FileThatCannotBeMadeSkipsItsBlockAlone) {
  WriteFile(In("two.uu"), Encoded("one", "a", false) + Encoded("two", "b", true));
  const Outcome outcome = Shell("quorlin decode -d missing two.uu");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.errors.find("a: cannot create"), std::string::npos) << outcome.errors;
  EXPECT_NE(outcome.errors.find("b: cannot create"), std::string::npos) << outcome.errors;
}

// What each kind of damage gives, followed by a sound block: the damaged
// block keeps what was decoded, and the next is still found.
struct Damage {
  const char* label;
  std::string text;  // before the sound block "after.bin"
  bool sameInput;    // the sound block follows in the same input, not the next one
  int status;
  const char* errors;  // before "quorlin: wrote after.bin"
  const char* file;    // the damaged block's file
  std::string kept;    // and what it holds
};

const std::string kCat = "begin 644 cat.txt\n#0V%T\n";

const Damage kDamages[] = {
    {"EndLineMissing", kCat + "`\nxyz\n", true, 1,
     "quorlin: wrote cat.txt\nquorlin: first.uu: the end line is missing\n", "cat.txt", "Cat"},
    {"Base64CharacterOutsideTheAlphabet", "begin-base64 644 b64.txt\nQ2F0!ERvZw==\n====\n", true, 1,
     "quorlin: wrote b64.txt\nquorlin: first.uu: the base64 text is damaged (a character outside its alphabet, or "
     "padding before its end)\n",
     "b64.txt", "Cat"},
    {"Base64PaddingBeforeTheEnd", "begin-base64 644 b64.txt\nQ2F0RA==\nRG9n\n====\n", true, 1,
     "quorlin: wrote b64.txt\nquorlin: first.uu: the base64 text is damaged (a character outside its alphabet, or "
     "padding before its end)\n",
     "b64.txt", "CatD"},
    // A text that ends early uses its input up: the next block is in the next input.
    {"InputEndsEarly", kCat, false, 1,
     "quorlin: wrote cat.txt\nquorlin: first.uu: input ended before the end of the data\n", "cat.txt", "Cat"},
    {"Base64InputEndsEarly", "begin-base64 644 b64.txt\nQ2F0\n", false, 1,
     "quorlin: wrote b64.txt\nquorlin: first.uu: input ended before the end of the data\n", "b64.txt", "Cat"},
    {"NoBeginLine", "no file here\n", false, 1, "quorlin: first.uu: no begin line found\n", nullptr, ""},
    // A refused name skips its block alone: the next one in the same input is
    // still decoded, and the worst status is the one given.
    {"RefusedName", "begin 644 ..\n#0V%T\n`\nend\n", true, 2,
     "quorlin: first.uu: the begin line names \"..\", which is not a file name; give the output file with -o\n",
     nullptr, ""},
    {"RefusedNameOfADamagedBlock", "begin 644 ..\n#0V%T\n", false, 2,
     "quorlin: first.uu: the begin line names \"..\", which is not a file name; give the output file with -o\n",
     nullptr, ""},
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.label; }

// A UU block cut short, and an attachment after it: the attachment's begin
// line ends the cut block, whose lines are then never taken for data, nor one
// of them beginning with "e" for its end.
TEST_F(MultiBlockTest, BeginLineEndsABlockCutShort) {
  const std::string one = RandomBytes(2000, 58);
  std::string two = RandomBytes(3000, 59);
  two[45] = '\x78';  // the attachment's second line begins with "e"
  const std::string uu = Encoded(one, "one.bin", false);
  const std::string cut = uu.substr(0, uu.find('\n') + 1 + 2 * 62);  // the begin line and two lines
  const std::string attachment = Encoded(two, "two.bin", true);
  ASSERT_EQ(attachment[attachment.find('\n', attachment.find('\n') + 1) + 1], 'e');
  for (const std::string& between : {std::string(), std::string("#0V%T\n")}) {
    WriteFile(In("mail.txt"), cut + between + attachment);
    fs::remove_all(In("out"));
    fs::create_directories(In("out"));
    const Outcome outcome = Shell("quorlin decode -d out mail.txt");
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    EXPECT_EQ(outcome.errors, Said("quorlin: wrote " + InFolder("out", "one.bin") +
                                   "\nquorlin: mail.txt: the block of \"one.bin\" is cut short: another begin line "
                                   "comes before its end\nquorlin: wrote " + InFolder("out", "two.bin") + "\n"));
    EXPECT_TRUE(SameBytes(ReadFile(In("out") / "one.bin"), one.substr(0, 90) + (between.empty() ? "" : "Cat")));
    EXPECT_TRUE(SameBytes(ReadFile(In("out") / "two.bin"), two));
  }
}

class DamageTest : public MultiBlockTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, DoesNotStopTheBlocksAfterIt) {
  const Damage& d = GetParam();
  const std::string after = RandomBytes(5000, 57);
  const std::string sound = Encoded(after, "after.bin", false);
  WriteFile(In("first.uu"), d.sameInput ? d.text + "words\n" + sound : d.text);
  WriteFile(In("second.uu"), sound);
  const Outcome outcome = Shell(d.sameInput ? "quorlin decode first.uu" : "quorlin decode first.uu second.uu");
  EXPECT_EQ(outcome.status, d.status);
  EXPECT_EQ(outcome.errors, Said(std::string(d.errors) + "quorlin: wrote after.bin\n"));
  EXPECT_TRUE(SameBytes(ReadFile(In("after.bin")), after));
  if (d.file != nullptr) {
    EXPECT_EQ(ReadFile(In(d.file)), d.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Tool, DamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.label); });

#if !defined(_WIN32)
// Each file gets its own begin line's mode, under the umask.
TEST_F(MultiBlockTest, EachFileGetsItsOwnMode) {
  WriteFile(In("modes.uu"), "begin 600 secret\n#0V%T\n`\nend\nbegin-base64 755 run\nQ2F0\n====\n");
  ASSERT_EQ(Shell("umask 022 && quorlin decode -q modes.uu").status, 0);
  EXPECT_EQ(static_cast<unsigned>(fs::status(In("secret")).permissions()) & 0777u, 0600u);
  EXPECT_EQ(static_cast<unsigned>(fs::status(In("run")).permissions()) & 0777u, 0755u);
}

// Long work shows one display for all the blocks of an input, rising from
// block to block to 100%; the files written are told once it has ended, so
// that no note cuts into it. `script` gives the tool a terminal.
TEST_F(MultiBlockTest, ProgressSpansTheBlocksOfAnInput) {
  if (!CommandWorks("script -qec true /dev/null")) GTEST_SKIP() << "no script(1), or no pseudo-terminal for it, here";
  WriteFile(In("a.bin"), std::string(30u << 20, 'a'));
  WriteFile(In("b.bin"), std::string(50u << 20, 'b'));
  ASSERT_EQ(Shell("quorlin encode -q a.bin -o two.uu && quorlin encode -q b.bin >> two.uu").status, 0);
  fs::create_directories(In("out"));
  Shell("script -qec 'quorlin decode -d out two.uu' /dev/null > tty.txt");
  const std::string shown = ReadFile(In("tty.txt"));
  const std::string tail = shown.substr(shown.size() - std::min<size_t>(300, shown.size()));
  const std::string end = "\rdecoding two.uu: 100%\r\nquorlin: wrote out/a.bin\r\nquorlin: wrote out/b.bin\r\n";
  ASSERT_GE(shown.size(), end.size()) << tail;
  EXPECT_EQ(shown.find(end), shown.size() - end.size()) << tail;
  // One display throughout: each figure shown once, none after 100%.
  const size_t half = shown.find(":  50%");
  EXPECT_NE(half, std::string::npos) << tail;
  EXPECT_EQ(shown.find(":  50%", half + 1), std::string::npos) << tail;
  EXPECT_EQ(shown.find(":   1%", half), std::string::npos) << tail;
  EXPECT_EQ(fs::file_size(In("out") / "b.bin"), 50u << 20);
}

// Standard input has no mode of its own: the begin line gives what a new file
// would get, 0666 under the umask, as GNU and busybox write it.
TEST_F(MultiBlockTest, StandardInputIsEncodedWithTheModeOfANewFile) {
  struct Case {
    const char* umask;
    const char* beginLine;
  };
  const Case cases[] = {{"022", "begin 644 x\n"}, {"077", "begin 600 x\n"}, {"0", "begin 666 x\n"},
                        {"027", "begin 640 x\n"}, {"0777", "begin 0 x\n"}};
  const bool gnu = CommandWorks("uuencode --version | grep -q GNU");
  for (const Case& c : cases) {
    for (const bool base64 : {false, true}) {
      const std::string flag = base64 ? "-m " : "";
      const std::string expected = base64 ? std::string("begin-base64") + (c.beginLine + 5) : c.beginLine;
      ASSERT_EQ(Shell("umask " + std::string(c.umask) + " && echo hi | quorlin encode " + flag + "-n x > x.uu").status,
                0);
      EXPECT_EQ(ReadFile(In("x.uu")).rfind(expected, 0), 0u) << c.umask << ": " << ReadFile(In("x.uu"));
      if (!gnu) continue;
      ASSERT_EQ(Shell("umask " + std::string(c.umask) + " && echo hi | uuencode " + flag + "x > gnu.uu").status, 0);
      EXPECT_EQ(ReadFile(In("gnu.uu")).rfind(expected, 0), 0u) << "GNU, " << c.umask << ": " << ReadFile(In("gnu.uu"));
    }
  }
}

// The peers' base64 texts, several in one input, decode without being asked
// for the form.
TEST_F(MultiBlockTest, PeersBase64TextsDecode) {
  struct Peer {
    const char* label;
    const char* available;
    const char* encode;  // of data.bin, with the name given after it
  };
  const Peer peers[] = {
      {"GNU", "uuencode --version | grep -q GNU", "uuencode -m data.bin "},
      {"busybox", "busybox --list | grep -qx uuencode", "busybox uuencode -m data.bin "},
  };
  for (const Peer& peer : peers) {
    if (!CommandWorks(peer.available)) {
      std::cout << peer.label << "'s uuencode is not installed here: not compared\n";
      continue;
    }
    std::string text;
    std::vector<std::string> files;
    for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 5761u, 100000u}) {
      files.push_back(RandomBytes(size, static_cast<unsigned>(size) + 60));
      WriteFile(In("data.bin"), files.back());
      const std::string name = "f" + std::to_string(size);
      ASSERT_EQ(Shell(peer.encode + name + " > one.uu").status, 0) << peer.label;
      text += ReadFile(In("one.uu")) + "\n";
    }
    WriteFile(In("peer.uu"), text);
    fs::remove_all(In("out"));
    fs::create_directories(In("out"));
    const Outcome outcome = Shell("quorlin decode -q -d out peer.uu");
    EXPECT_EQ(outcome.status, 0) << peer.label << ": " << outcome.errors;
    size_t i = 0;
    for (size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 5761u, 100000u}) {
      EXPECT_TRUE(SameBytes(ReadFile(In("out") / ("f" + std::to_string(size))), files[i++])) << peer.label << size;
    }
  }
}
#endif

}  // namespace
}  // namespace quorlin::test
