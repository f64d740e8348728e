// The Windows layer's own work, called directly: the console control handler
// (Wine raises no Ctrl+Break and no console closing, so the handler is called
// here as Windows would call it, in a process of its own that it ends), the
// conversion and checks of begin-line names, the folders beneath the current
// one held open, and the command line split and its wildcards expanded.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_windows.h"
#include "platform.h"
#include "platform_windows.h"
#endif

namespace quorlin::test {
namespace {

#if defined(_WIN32)

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ConsoleEventTest : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("windows_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "target", std::ios::binary) << "old";
  }
  std::string Target() const { return (dir_ / "target").u8string(); }
  std::string Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().u8string());
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
  }

  fs::path dir_;
};

// A temporary file being written, as the tool has it while it decodes.
void WriteTemporaryFileAndRaise(const std::string& target, DWORD event) {
  tool::NewFile file;
  std::string reason;
  if (tool::CreateNewFile(target, 0644, false, &file, &reason) != tool::Creation::kCreated ||
      !tool::WriteAll(file.fd, "new", 3, &reason)) {
    std::exit(10);
  }
  if (!fs::exists(fs::u8path(file.temporary))) std::exit(11);
  tool::StopOnConsoleEvent(event);
  std::exit(12);  // the handler returned
}

TEST_P(ConsoleEventTest, RemovesTheTemporaryFileAndKeepsTheOldOne) {
  EXPECT_EXIT(WriteTemporaryFileAndRaise(Target(), GetParam()),
              ::testing::ExitedWithCode(static_cast<int>(tool::kInterruptedStatus)), "");
  EXPECT_EQ(ReadBytes(dir_ / "target"), "old");
  EXPECT_EQ(Listing(), "target");
}

// Once the file has its name, an event ends the tool and keeps it.
TEST_P(ConsoleEventTest, KeepsAFileMovedIntoPlace) {
  const std::string target = Target();
  EXPECT_EXIT(
      {
        tool::NewFile file;
        std::string reason;
        if (tool::CreateNewFile(target, 0644, false, &file, &reason) != tool::Creation::kCreated ||
            !tool::WriteAll(file.fd, "new", 3, &reason) || !tool::CloseNewFile(&file, &reason) ||
            tool::NameNewFile(&file, target, true, &reason) != tool::MoveResult::kMoved) {
          std::exit(10);
        }
        tool::StopOnConsoleEvent(GetParam());
        std::exit(12);
      },
      ::testing::ExitedWithCode(static_cast<int>(tool::kInterruptedStatus)), "");
  EXPECT_EQ(ReadBytes(dir_ / "target"), "new");
  EXPECT_EQ(Listing(), "target");
}

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleEventTest,
                         ::testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT),
                         [](const auto& info) {
                           return std::string(info.param == CTRL_C_EVENT       ? "CtrlC"
                                              : info.param == CTRL_BREAK_EVENT ? "CtrlBreak"
                                                                               : "ConsoleClosed");
                         });

// Logging off and shutting down are left to Windows' own handling, which
// services keep running through: the handler passes them on.
TEST_F(ConsoleEventTest, PassesOnOtherEvents) {
  tool::NewFile file;
  std::string reason;
  ASSERT_EQ(tool::CreateNewFile(Target(), 0644, false, &file, &reason), tool::Creation::kCreated) << reason;
  EXPECT_FALSE(tool::StopOnConsoleEvent(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(tool::StopOnConsoleEvent(CTRL_SHUTDOWN_EVENT));
  EXPECT_TRUE(fs::exists(fs::u8path(file.temporary)));
  tool::DiscardNewFile(&file);
}

// A begin line's name in UTF-8 is kept; other bytes are the ANSI code page's.
TEST(BeginLineNameTest, IsUtf8OrTheAnsiCodePage) {
  for (const char* utf8 : {"plain.txt", "na\xC3\xAFve-\xE6\x96\x87\xE4\xBB\xB6.txt", "\xF0\x9F\x98\x80.txt"}) {
    EXPECT_EQ(tool::NameAsText(utf8), utf8);
  }
  // Bytes no UTF-8 holds: a lone lead byte, a lone continuation byte, an
  // encoded surrogate, an overlong slash.
  for (const std::string bytes : {"caf\xE9.txt", "\x80.txt", "\xED\xA0\x80.txt", "\xC0\xAF.txt"}) {
    wchar_t wide[64];
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide, 64);
    ASSERT_GT(length, 0);
    char expected[256];
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, expected, sizeof expected, nullptr, nullptr);
    EXPECT_EQ(tool::NameAsText(bytes), std::string(expected, static_cast<size_t>(size)));
    EXPECT_NE(tool::NameAsText(bytes), bytes);
  }
}

// C1 controls are control characters, written in UTF-8 or as the bytes of
// the ANSI code page that become them.
TEST(BeginLineNameTest, HoldsC1ControlsInEitherForm) {
  struct Case {
    std::string name;
    bool control;
  };
  const Case cases[] = {
      {"a\xC2\x85" "b.txt", true},   // U+0085, next line
      {"a\xC2\x9B" "b.txt", true},   // U+009B, which starts a terminal's control sequence
      {"a\xC2\xA0" "b.txt", false},  // U+00A0, a space that shows
      {"na\xC3\xAFve.txt", false},
      {"a\x1B" "b.txt", true},
      {"caf\xE9.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tool::HoldsControlCharacter(c.name), c.control) << c.name;
  // Bytes that are no UTF-8 are read in the ANSI code page: those it makes
  // C1 controls of are refused (0x81 and 0x9D in code page 1252).
  int found = 0;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string name = std::string("x") + static_cast<char>(byte) + ".txt";
    wchar_t wide[8];
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide, 8);
    ASSERT_GT(length, 1);
    const bool control = wide[1] >= 0x80 && wide[1] <= 0x9F;
    found += control ? 1 : 0;
    EXPECT_EQ(tool::HoldsControlCharacter(name), control) << byte;
    EXPECT_EQ(tool::HoldsControlCharacter(tool::NameAsText(name)), control) << byte;
  }
  if (GetACP() == 1252) {
    EXPECT_EQ(found, 5);  // 0x81, 0x8D, 0x8F, 0x90, 0x9D
  }
}

// What Windows refuses of a begin line's path beyond what every system
// refuses: drives, paths on other computers and devices, streams, and
// folders Windows makes nothing of or would name otherwise.
TEST(BeginLinePathTest, WindowsRefusesDrivesNetworkDevicesAndStreams) {
  struct Case {
    const char* path;
    const char* why;  // part of the reason; nullptr: not refused here
  };
  const Case cases[] = {
      {"C:\\evil4.txt", "a path on a drive"},
      {"C:evil5.txt", "a path on a drive"},
      {"c:/windows/system32/evil13.dll", "a path on a drive"},
      {"\\\\127.0.0.1\\share\\unc.txt", "a path on another computer"},
      {"//server/share/unc.txt", "a path on another computer"},
      {"\\\\?\\Z:\\tmp\\evil9.txt", "a device path"},
      {"\\\\.\\Z:\\tmp\\evil10.txt", "a device path"},
      {"\\\\?\\UNC\\server\\share\\x", "a device path"},
      {"good.txt:hidden", "which holds \":\""},
      {"sub/good.txt::$DATA", "which holds \":\""},
      {"CON/x.txt", "whose folder \"CON\" is not a folder name on Windows"},
      {"a/lpt1.d/x.txt", "whose folder \"lpt1.d\" is not a folder name on Windows"},
      {"dir./x.txt", "whose folder \"dir.\" Windows would make \"dir\""},
      {"a/b /x.txt", "whose folder \"b \" Windows would make \"b\""},
      {"sub/x.txt", nullptr},
      {"sub\\deeper\\x.txt", nullptr},
      {"a.b/c d/x", nullptr},
      {"./x.txt", nullptr},
      {"x.txt", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> why = tool::WhySystemRefusesPath(c.path);
    if (c.why == nullptr) {
      EXPECT_FALSE(why) << c.path << ": " << *why;
      continue;
    }
    ASSERT_TRUE(why) << c.path;
    EXPECT_EQ(why->rfind("the begin line names \"" + std::string(c.path) + "\", ", 0), 0u) << *why;
    EXPECT_NE(why->find(c.why), std::string::npos) << *why;
  }
}

class FoldersBeneathTest : public ConsoleEventTest {
 protected:
  void SetUp() override {
    ConsoleEventTest::SetUp();
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(previous_); }

  fs::path previous_;
};

// The folders on the way are held open, so that none can be renamed or
// replaced until the file is made and named; the file is made through them.
TEST_F(FoldersBeneathTest, HoldsEveryFolderOnTheWay) {
  fs::create_directories("a/b");
  std::string reason;
  std::optional<tool::Folder> folder = tool::OpenFoldersBeneath("a\\b/", &reason);
  ASSERT_TRUE(folder) << reason;
  for (const wchar_t* held : {L"a", L"a\\b"}) {
    EXPECT_FALSE(MoveFileExW(held, L"moved", 0)) << fs::path(held).u8string();
    EXPECT_FALSE(RemoveDirectoryW(held)) << fs::path(held).u8string();
  }
  EXPECT_TRUE(fs::is_directory("a/b"));
  EXPECT_FALSE(fs::exists("moved"));

  tool::NewFile file;
  ASSERT_EQ(tool::CreateNewFileIn(*folder, "x.txt", 0644, true, &file, &reason), tool::Creation::kCreated) << reason;
  ASSERT_TRUE(tool::WriteAll(file.fd, "new", 3, &reason)) << reason;
  ASSERT_TRUE(tool::CloseNewFile(&file, &reason)) << reason;
  EXPECT_FALSE(tool::FactsOfNameIn(*folder, "x.txt"));
  ASSERT_EQ(tool::NameNewFileIn(&file, "x.txt", false, &reason), tool::MoveResult::kMoved) << reason;
  const std::optional<tool::FileFacts> facts = tool::FactsOfNameIn(*folder, "x.txt");
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->regular);
  EXPECT_EQ(facts->size, 3u);
  EXPECT_EQ(ReadBytes("a/b/x.txt"), "new");
  tool::CloseFolder(&*folder);
  EXPECT_EQ(folder->handle, -1);
  EXPECT_TRUE(MoveFileExW(L"a", L"moved", 0)) << GetLastError();
}

// A folder that is not there, or is no folder, is named; none is made, and
// nothing leads up or out.
TEST_F(FoldersBeneathTest, NamesTheFolderThatFails) {
  fs::create_directories("a");
  std::ofstream("a/file") << "x";
  struct Case {
    const char* folders;
    const char* reason;
  };
  const Case cases[] = {
      {"a/missing/deeper/", "\"a/missing\": No such file or directory"},
      {"a\\file\\", "\"a\\file\": Not a directory"},
      {"a/../", "\"a/..\": is not beneath the current folder"},
      {"\\a", "\"\\a\": is not beneath the current folder"},
      {"C:a", "\"C:a\": is not beneath the current folder"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(tool::OpenFoldersBeneath(c.folders, &reason)) << c.folders;
    EXPECT_EQ(reason, c.reason) << c.folders;
  }
  EXPECT_EQ(Listing(), "a target");
  std::string reason;
  std::optional<tool::Folder> here = tool::OpenFoldersBeneath("", &reason);
  ASSERT_TRUE(here) << reason;
  EXPECT_TRUE(tool::FactsOfNameIn(*here, "target"));
  tool::CloseFolder(&*here);
}

// A link to a folder (a symbolic link or a junction, both reparse points) is
// not followed.
TEST_F(FoldersBeneathTest, RefusesReparsePoints) {
  fs::create_directories("real");
  const bool made = CreateSymbolicLinkW(L"link", L"real",
                                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                    (GetFileAttributesW(L"link") & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    GetFileAttributesW(L"link") != INVALID_FILE_ATTRIBUTES;
  if (!made) GTEST_SKIP() << "this system makes no symbolic link to a folder here (Wine 8 makes none)";
  std::string reason;
  EXPECT_FALSE(tool::OpenFoldersBeneath("link/", &reason));
  EXPECT_EQ(reason, "\"link\": is a link (a reparse point), which is not followed");
  RemoveDirectoryW(L"link");
}

// The command line is split as CommandLineToArgvW splits it; a wildcard
// outside quotes makes a pattern.
TEST(CommandLineTest, SplitsAsWindowsDoes) {
  const wchar_t* lines[] = {
      L"prog a b",
      L"\"C:\\Program Files\\q\\quorlin.exe\" decode  \t x.uu",
      L"prog \"a b\" c\"d e\"f",
      L"prog a\\\\\"b c\" d\\\"e \\\\x\\",
      L"prog \"a\"\"b c\" \"\" x",
      L"prog \"\"\"a\"\"\" b",
      L"prog\\x\\ y",
      L"prog",
      L"prog \"unended",
  };
  for (const wchar_t* line : lines) {
    int count = 0;
    wchar_t** expected = CommandLineToArgvW(line, &count);
    ASSERT_NE(expected, nullptr);
    const std::vector<tool::CommandLineWord> words = tool::SplitCommandLine(line);
    ASSERT_EQ(words.size(), static_cast<size_t>(count)) << fs::path(line).u8string();
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(words[static_cast<size_t>(i)].text, expected[i]) << fs::path(line).u8string() << " word " << i;
    }
    LocalFree(expected);
  }
  struct Case {
    const wchar_t* word;
    bool pattern;
  };
  const Case cases[] = {
      {L"*.uu", true},        {L"a?.uu", true},    {L"\"*.uu\"", false}, {L"\"a\"*", true},
      {L"\"x\\\"*\"", false}, {L"x\\\"*", true}, {L"plain", false},
  };
  for (const Case& c : cases) {
    const std::vector<tool::CommandLineWord> words = tool::SplitCommandLine(std::wstring(L"prog ") + c.word);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].pattern, c.pattern) << fs::path(c.word).u8string();
  }
}

TEST(CommandLineTest, MatchesWildcardsRegardlessOfCase) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  };
  const Case cases[] = {
      {L"*.uu", L"a.uu", true},
      {L"*.uu", L"A.UU", true},
      {L"*.uu", L"a.uuu", false},
      {L"*.uu", L".uu", true},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"a?c", L"a\U0001F600c", true},  // one character, two UTF-16 units
      {L"a*b*c", L"aXbYbZc", true},
      {L"a*b*c", L"aXbYbZ", false},
      {L"*", L"", true},
      {L"?", L"", false},
      {L"\u00C9t\u00E9*", L"\u00E9T\u00C9.txt", true},  // Été*, éTÉ.txt
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::MatchesWildcards(c.pattern, c.name), c.matches)
        << fs::path(c.pattern).u8string() << " " << fs::path(c.name).u8string();
  }
}

// Which words are FILE operands, and which "/?" asks for help, under each
// name: wildcards in option values, commands and uuencode's begin-line name
// stay as they are.
TEST_F(FoldersBeneathTest, ExpandsTheWildcardsOfFileOperands) {
  fs::create_directories("s1");
  fs::create_directories("s2");
  for (const char* name : {"b.uu", "A.uu", "c.uu", ".hidden.uu", "s1/x.uu", "s2/y.uu", "s2/z.txt", "n.txt"}) {
    std::ofstream(name) << "x";
  }
  struct Case {
    const wchar_t* line;
    const char* words;  // the words after the program's, joined by "|"
    const char* unmatched;
  };
  const Case cases[] = {
      {L"quorlin decode *.uu", "decode|A.uu|b.uu|c.uu", ""},
      {L"quorlin decode s?/*", "decode|s1/x.uu|s2/y.uu|s2/z.txt", ""},
      {L"quorlin decode s*\\*.uu .h*", "decode|s1\\x.uu|s2\\y.uu|.hidden.uu", ""},
      {L"quorlin decode \"*.uu\" *.zz n.txt", "decode|*.uu|*.zz|n.txt", "*.zz"},
      {L"quorlin decode -o *.uu -d* -- -*.uu *.uu", "decode|-o|*.uu|-d*|--|-*.uu|A.uu|b.uu|c.uu", "-*.uu"},
      {L"quorlin encode -n *.txt -s 90 --eol lf *.txt", "encode|-n|*.txt|-s|90|--eol|lf|n.txt", ""},
      {L"quorlin encode --name *.uu --name=*.x n*", "encode|--name|*.uu|--name=*.x|n.txt", ""},
      {L"quorlin * n*", "*|n.txt", ""},
      {L"uudecode -o *.out *.txt", "-o|*.out|n.txt", ""},
      {L"x\\UUDECODE.EXE -qo*.out s1/*", "-qo*.out|s1/x.uu", ""},
      {L"uuencode -m *.txt *.uu", "-m|n.txt|*.uu", ""},
      {L"uuencode *.uu", "*.uu", ""},
      {L"quorlin /?", "--help", ""},
      {L"quorlin decode /? x", "decode|--help|x", ""},
      {L"quorlin decode -o /? -- /?", "decode|-o|/?|--|/?", "/?"},  // after "--" a FILE
      {L"uudecode x.uu /?", "--help|x.uu", ""},
      {L"uuencode /?", "--help", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> unmatched;
    const std::vector<std::string> words = tool::WordsOfCommandLine(c.line, &unmatched);
    std::string joined;
    for (size_t i = 1; i < words.size(); ++i) joined += (i > 1 ? "|" : "") + words[i];
    EXPECT_EQ(joined, c.words) << fs::path(c.line).u8string();
    std::string missed;
    for (const std::string& pattern : unmatched) missed += (missed.empty() ? "" : "|") + pattern;
    EXPECT_EQ(missed, c.unmatched) << fs::path(c.line).u8string();
  }
}

// A name that exists as written is that file, whatever it holds: the "\\?\"
// form of a path, whose "?" is no wildcard, and patterns after it.
TEST_F(FoldersBeneathTest, TakesAnExistingNameAsWritten) {
  std::ofstream("b.uu") << "x";
  std::ofstream("a.uu") << "x";
  const std::wstring whole = L"\\\\?\\" + fs::absolute(".").lexically_normal().wstring();
  std::wstring folder = whole;
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  std::vector<std::string> unmatched;
  std::vector<std::string> words = tool::WordsOfCommandLine(L"quorlin decode " + folder + L"\\b.uu", &unmatched);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2], tool::Utf8Of(folder + L"\\b.uu"));
  words = tool::WordsOfCommandLine(L"quorlin decode " + folder + L"\\*.uu", &unmatched);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[2], tool::Utf8Of(folder + L"\\a.uu"));
  EXPECT_EQ(words[3], tool::Utf8Of(folder + L"\\b.uu"));
  EXPECT_TRUE(unmatched.empty());
}

#endif

}  // namespace
}  // namespace quorlin::test
