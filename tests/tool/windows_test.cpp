// The tool on Windows, as careful as on Linux: names in any script, in begin
// lines and on the command line; paths beyond MAX_PATH; standard input that
// is the output refused; read-only targets kept; a temporary file its
// owner's alone, hidden, removed on Ctrl+C; uudecode writing only beneath the
// current folder, through folders held open; wildcards and "/?" as Windows
// users type them; a replaced OUT keeping its protections and attributes; a
// file in use said so. Run under Wine, which shows the names as Linux sees
// them too.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "random_bytes.h"
#include "same_bytes.h"
#include "tool_runner.h"
#endif

namespace quorlin::test {
namespace {

#if defined(_WIN32)

const std::string kCatText = "begin 644 cat.txt\n#0V%T\n`\nend\n";
const std::string kNotAFileOnWindows = "which is not a file name on Windows; give the output file with -o";
constexpr DWORD kInterrupted = 0xC000013A;  // how Windows ends a console program on Ctrl+C

std::wstring WideOf(const std::string& utf8) { return fs::u8path(utf8).wstring(); }

std::wstring WideQuote(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

// How Linux sees the file under Wine: Wine's own name for it there, in the
// bytes of the Linux folder. Nothing on Windows itself.
std::optional<std::string> LinuxName(const fs::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return std::nullopt;
  char* name = unixName(path.wstring().c_str());
  if (name == nullptr) return std::string();
  std::string whole = name;
  HeapFree(GetProcessHeap(), 0, name);
  return whole.substr(whole.rfind('/') + 1);
}

// The protections of a file, as "(allowed ACE)..." in the system's notation.
std::string AccessOf(const fs::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "unknown";
  }
  wchar_t* text = nullptr;
  std::string access = "unknown";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    const std::wstring whole = text;
    const size_t aces = whole.find(L'(');  // after the list's own flags
    access = aces == std::wstring::npos ? std::string() : fs::path(whole.substr(aces)).u8string();
    LocalFree(text);
  }
  LocalFree(descriptor);
  return access;
}

// The SIDs a file's protections let in, as text.
std::set<std::string> AllowedOf(const fs::path& path) {
  std::set<std::string> allowed;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    allowed.insert("unknown");
    return allowed;
  }
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(list, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &sid)) {
      allowed.insert(fs::path(sid).u8string());
      LocalFree(sid);
    }
  }
  LocalFree(descriptor);
  return allowed;
}

std::string UserSid() {
  HANDLE token = nullptr;
  std::string sid;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<DWORD_PTR> user(size / sizeof(DWORD_PTR) + 1);
  wchar_t* text = nullptr;
  if (GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    sid = fs::path(text).u8string();
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// A path in the "\\?\" form, which every file function takes at any length.
std::wstring Extended(const fs::path& path) { return L"\\\\?\\" + fs::absolute(path).wstring(); }

std::string ReadLong(const fs::path& path) {
  const HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  while (::ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
  CloseHandle(file);
  return bytes;
}

void RemoveLongTree(const std::wstring& extended) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((extended + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveLongTree(extended + L"\\" + name);
      } else {
        DeleteFileW((extended + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(extended.c_str());
}

class WindowsTest : public ToolTest {
 protected:
  // As Shell, with the command line in wide characters: cmd.exe and the
  // tool get every character of it.
  Outcome WideShell(const std::wstring& line) {
    const std::wstring tool = WideQuote(ToolPath());
    std::wstring command;
    size_t start = 0;
    for (size_t at; (at = line.find(L"quorlin", start)) != std::wstring::npos; start = at + 7) {
      command += line.substr(start, at - start) + tool;
    }
    command += line.substr(start);
    const fs::path errors = In("stderr.txt");
    command = L"\"cd /d " + WideQuote(dir_) + L" && " + command + L" 2> " + WideQuote(errors) + L"\"";
    const int status = _wsystem(command.c_str());
    return {status, ReadFile(errors)};
  }
  // The tool copied as `name` (uudecode, uuencode) into a folder beside the
  // test's own; the quoted path that starts it, and a space.
  std::string Copy(const std::string& name) const {
    const fs::path bin = dir_.string() + "-bin";
    fs::create_directories(bin);
    const fs::path program = bin / (name + ".exe");
    fs::copy_file(ToolPath(), program, fs::copy_options::overwrite_existing);
    return Quote(program) + " ";
  }
  // Names in `folder`, sorted, as UTF-8, but for stderr.txt.
  std::string Names(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().u8string();
      if (name != "stderr.txt") names.insert(name);
    }
    std::string listing;
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
  }
};

// A begin line's name in UTF-8, as Linux writes it, becomes that name; a name
// that is no UTF-8 is read in the ANSI code page, as before.
TEST_F(WindowsTest, BeginLineNameIsUtf8OrTheAnsiCodePage) {
  struct Case {
    std::string field;   // the begin line's name, its bytes
    std::string utf8;    // the name it must give, in UTF-8 ("": the ANSI code page's)
  };
  const Case cases[] = {
      {"na\xC3\xAFve-\xE6\x96\x87\xE4\xBB\xB6.txt", "na\xC3\xAFve-\xE6\x96\x87\xE4\xBB\xB6.txt"},  // naïve-文件.txt
      {"smile-\xF0\x9F\x98\x80.txt", "smile-\xF0\x9F\x98\x80.txt"},  // beyond 16 bits: a surrogate pair
      {"caf\xE9.txt", ""},  // café.txt in code page 1252
  };
  for (const Case& c : cases) {
    std::string name = c.utf8;
    if (name.empty()) {
      wchar_t wide[64];
      const int length = MultiByteToWideChar(CP_ACP, 0, c.field.data(), static_cast<int>(c.field.size()), wide, 64);
      name = fs::path(std::wstring(wide, static_cast<size_t>(length))).u8string();
    }
    WriteFile(In("name.uu"), "begin 644 " + c.field + "\n#0V%T\n`\nend\n");
    const Outcome outcome = Shell("quorlin decode name.uu");
    EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.errors;
    const fs::path decoded = dir_ / fs::u8path(name);
    EXPECT_EQ(ReadFile(decoded), "Cat") << name;
    EXPECT_EQ(Names(dir_), name < "name.uu" ? name + " name.uu" : "name.uu " + name);
    if (const std::optional<std::string> seen = LinuxName(decoded)) {
      EXPECT_EQ(*seen, name);
    }
    fs::remove(decoded);
  }
}

// FILE, OUT and DIR in any script, and the begin line written in UTF-8.
TEST_F(WindowsTest, UnicodeWordsOnTheCommandLine) {
  const std::string file = "\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\xE2\x80\x94\xE5\x90\x8D.bin";  // ünïcødé—名.bin
  WriteFile(dir_ / fs::u8path(file), "Cat");
  const std::wstring wideFile = WideOf(file);

  Outcome outcome = WideShell(L"quorlin encode -o " + wideFile + L".uu " + wideFile);
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(dir_ / fs::u8path(file + ".uu")), "begin 644 " + file + "\r\n#0V%T\r\n`\r\nend\r\n");

  outcome = WideShell(L"quorlin encode -n \u540d\u5b57.txt -o named.uu " + wideFile);  // 名字.txt
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("named.uu")).rfind("begin 644 \xE5\x90\x8D\xE5\xAD\x97.txt\r\n", 0), 0u);

  outcome = WideShell(L"quorlin decode -o \u51fa\u529b.bin " + wideFile + L".uu");  // 出力.bin
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(dir_ / L"\u51fa\u529b.bin"), "Cat");

  fs::create_directories(dir_ / L"\u76ee\u5f55");  // 目录
  outcome = WideShell(L"quorlin decode -d \u76ee\u5f55 " + wideFile + L".uu");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(dir_ / L"\u76ee\u5f55" / fs::u8path(file)), "Cat");
  if (const std::optional<std::string> seen = LinuxName(dir_ / L"\u76ee\u5f55" / fs::u8path(file))) {
    EXPECT_EQ(*seen, file);
  }
  EXPECT_EQ(Names(dir_ / L"\u76ee\u5f55"), file);

  // Messages name the file as it was given.
  outcome = WideShell(L"quorlin decode \u65e0.uu");  // 无.uu
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.errors.find("quorlin: \xE6\x97\xA0.uu: cannot open: No such file or directory"), std::string::npos)
      << outcome.errors;
}

// On a console a message shows the name's characters, not its bytes: the
// tool's standard error is a screen of the test's console, read back after.
// Wine has a console only on a terminal: ctest runs this test there too.
TEST_F(WindowsTest, MessagesShowNamesOnTheConsole) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  &inherited, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    if (std::getenv("QUORLIN_TEST_CONSOLE") != nullptr) FAIL() << "no console: " << GetLastError();
    GTEST_SKIP() << "no console here (under Wine: not started on a terminal)";
  }
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_EXISTING, 0, nullptr);
  std::wstring command = WideQuote(ToolPath()) + L" decode \u65e0.uu";  // 无.uu
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = nothing;
  startup.hStdError = screen;
  PROCESS_INFORMATION started{};
  const bool ran = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, dir_.wstring().c_str(),
                                  &startup, &started);
  DWORD status = 0;
  if (ran) {
    WaitForSingleObject(started.hProcess, 60000);
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
  }
  std::wstring shown;
  CONSOLE_SCREEN_BUFFER_INFO size;
  if (GetConsoleScreenBufferInfo(screen, &size)) {
    std::wstring cells(static_cast<size_t>(size.dwSize.X) * static_cast<size_t>(size.dwCursorPosition.Y + 1), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, &cells[0], static_cast<DWORD>(cells.size()), COORD{0, 0}, &read);
    shown = cells.substr(0, read);
  }
  CloseHandle(nothing);
  CloseHandle(screen);
  ASSERT_TRUE(ran);
  EXPECT_EQ(status, 3u);
  EXPECT_NE(shown.find(L"quorlin: \u65e0.uu: cannot open: No such file or directory"), std::wstring::npos)
      << fs::path(shown).u8string();
}

// The paths of files and folders deeper than MAX_PATH, whole or from the
// current folder.
TEST_F(WindowsTest, PathsLongerThanMaxPath) {
  fs::path relative = "long";
  for (char c = 'a'; c <= 'f'; ++c) relative /= std::string(50, c);
  const fs::path deep = dir_ / relative;
  ASSERT_GT(deep.wstring().size(), static_cast<size_t>(MAX_PATH));
  std::wstring made = Extended(dir_);
  for (const auto& part : relative) {
    made += L"\\" + part.wstring();
    ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr)) << GetLastError();
  }
  WriteFile(In("cat.uu"), kCatText);
  const std::string whole = deep.u8string();
  struct Case {
    std::string command;
    fs::path written;
    std::string bytes;
  };
  const Case cases[] = {
      {"quorlin decode -d " + relative.u8string() + " cat.uu", deep / "cat.txt", "Cat"},
      {"quorlin encode --eol lf -o \"" + whole + "\\cat.uu\" \"" + whole + "\\cat.txt\"", deep / "cat.uu", kCatText},
      {"quorlin decode -o \"" + whole + "\\again.txt\" \"" + whole + "\\cat.uu\"", deep / "again.txt", "Cat"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Shell(c.command);
    EXPECT_EQ(outcome.status, 0) << c.command << ": " << outcome.errors;
    EXPECT_EQ(ReadLong(c.written), c.bytes) << c.command;
  }
  RemoveLongTree(Extended(dir_ / "long"));
}

// The shell holds the file it redirects into standard input open, and
// Windows moves nothing onto an open file: such an output is refused before
// anything is written, as writing onto the input is on Linux.
TEST_F(WindowsTest, StandardInputThatIsTheOutputIsRefused) {
  const std::string text = "begin 644 h.uu\n#0V%T\n`\nend\n";
  for (const char* command : {"quorlin decode -o h.uu < h.uu", "quorlin decode -f < h.uu",
                              "quorlin encode -n x -o h.uu < h.uu"}) {
    WriteFile(In("h.uu"), text);
    const Outcome outcome = Shell(command);
    EXPECT_EQ(outcome.status, 2) << command;
    EXPECT_NE(outcome.errors.find("quorlin: h.uu: is the input itself; give another output"), std::string::npos)
        << command << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(In("h.uu")), text) << command;
    EXPECT_EQ(Names(dir_), "h.uu") << command;
  }
}

// Names Windows would write as others (it drops dots and spaces at the end)
// or reserves for devices, the superscript digits too: refused before
// anything is decoded, as the other refused names are.
TEST_F(WindowsTest, NamesWindowsWouldChangeOrReservesAreRefused) {
  struct Case {
    std::string field;
    std::string message;
  };
  const Case cases[] = {
      {"ok.txt.", "the begin line names \"ok.txt.\", which Windows would make \"ok.txt\"; give the output file with -o"},
      {"a b ", "the begin line names \"a b \", which Windows would make \"a b\"; give the output file with -o"},
      {"x. . ", "which Windows would make \"x\"; give the output file with -o"},
      {"COM\xC2\xB9", kNotAFileOnWindows},           // COM¹ in UTF-8
      {"lpt\xC2\xB2.txt", kNotAFileOnWindows},       // lpt².txt
      {"Com\xC2\xB3 .tar.gz", kNotAFileOnWindows},   // Com³ .tar.gz
      {"LPT\xB9", kNotAFileOnWindows},               // LPT¹ in code page 1252
  };
  for (const Case& c : cases) {
    if (c.field == "LPT\xB9" && GetACP() != 1252) continue;
    WriteFile(In("name.uu"), "begin 644 " + c.field + "\n#0V%T\n`\nend\n");
    const Outcome outcome = Shell("quorlin decode name.uu");
    EXPECT_EQ(outcome.status, 2) << c.field;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.field << ": " << outcome.errors;
    EXPECT_EQ(Names(dir_), "name.uu") << c.field;
  }
  // Names that only look like them are files.
  for (const std::string field : {"COM\xC2\xB9x", "COM10", "a.b c", ".hidden"}) {
    WriteFile(In("name.uu"), "begin 644 " + field + "\n#0V%T\n`\nend\n");
    const Outcome outcome = Shell("quorlin decode name.uu");
    EXPECT_EQ(outcome.status, 0) << field << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(dir_ / fs::u8path(field)), "Cat") << field;
    fs::remove(dir_ / fs::u8path(field));
  }
}

// Windows replaces no read-only file; the tool says so itself (Wine would
// replace it) and keeps the file, with -f too, and nothing of its work.
TEST_F(WindowsTest, ReadOnlyTargetIsKept) {
  fs::create_directories(In("dir"));
  WriteFile(In("cat.uu"), kCatText);
  WriteFile(In("cat.txt"), "Cat");
  const fs::path targets[] = {In("ro.txt"), In("dir") / "cat.txt", In("ro.uu")};
  for (const fs::path& target : targets) {
    WriteFile(target, "old");
    ASSERT_TRUE(SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  }
  struct Case {
    const char* command;
    fs::path target;
    const char* message;
  };
  // A named OUT is refused before any work; a name in DIR is found read-only
  // when the new file is to take it, and that file is removed.
  const Case cases[] = {
      {"quorlin decode -o ro.txt cat.uu", In("ro.txt"), "ro.txt: cannot write: it is read-only, and is left as it was"},
      {"quorlin decode -f -o ro.txt cat.uu", In("ro.txt"),
       "ro.txt: cannot write: it is read-only, and is left as it was"},
      {"quorlin decode -f -d dir cat.uu", In("dir") / "cat.txt",
       "dir\\cat.txt: cannot move into place: it is read-only, and is left as it was; the new output is removed"},
      {"quorlin encode -o ro.uu cat.txt", In("ro.uu"), "ro.uu: cannot write: it is read-only, and is left as it was"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Shell(c.command);
    EXPECT_EQ(outcome.status, 3) << c.command;
    EXPECT_NE(outcome.errors.find(std::string("quorlin: ") + c.message), std::string::npos)
        << c.command << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(c.target), "old") << c.command;
    EXPECT_NE(GetFileAttributesW(c.target.wstring().c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << c.command;
    EXPECT_EQ(Names(dir_), "cat.txt cat.uu dir ro.txt ro.uu") << c.command;
    EXPECT_EQ(Names(In("dir")), "cat.txt") << c.command;
  }
  // Without -f a name in the folder is not replaced at all.
  const Outcome outcome = Shell("quorlin decode -d dir cat.uu");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.errors.find("already exists"), std::string::npos) << outcome.errors;
  for (const fs::path& target : targets) SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Under the name uudecode a begin line's path may hold folders, beneath the
// current folder only: nothing on a drive, from a drive's top folder, on
// another computer (which Windows would connect to, handing it the user's
// credentials), on a device, or in a stream of a file, and no folder Windows
// makes nothing of. Each is refused before a byte is decoded.
TEST_F(WindowsTest, UudecodeWritesOnlyBeneathTheCurrentFolder) {
  const std::string uudecode = Copy("uudecode");
  fs::create_directories(In("sub"));
  const std::string drive = dir_.root_name().string();  // "C:"
  struct Case {
    std::string name;
    std::string why;
  };
  const std::string up = "which leads up out of the current folder, and uudecode writes only beneath it";
  const std::string beneath = ", and uudecode writes only beneath the current folder";
  const Case cases[] = {
      {"..\\evil1.txt", up},
      {"sub\\..\\..\\evil2.txt", up},
      {drive + "\\evil4.txt", "a path on a drive" + beneath},
      {drive + "evil5.txt", "a path on a drive" + beneath},
      {"C:\\windows\\system32\\evil13.dll", "a path on a drive" + beneath},
      {"\\evil7.txt", "a path from the top folder" + beneath},
      {"/evil8.txt", "a path from the top folder" + beneath},
      {"\\\\?\\" + drive + "\\evil9.txt", "a device path" + beneath},
      {"\\\\.\\" + drive + "\\evil10.txt", "a device path" + beneath},
      {"good.txt:hidden", "which holds \":\" (on Windows a drive's or a stream of a file's)"},
      {"sub/good.txt:hidden", "which holds \":\" (on Windows a drive's or a stream of a file's)"},
      {"\\\\127.0.0.1\\share\\unc.txt", "a path on another computer, which uudecode does not reach"},
      {"//127.0.0.1/share/unc.txt", "a path on another computer, which uudecode does not reach"},
      {"sub/CON/x.txt", "whose folder \"CON\" is not a folder name on Windows"},
  };
  WriteFile(In("sub") / "good.txt", "good");
  for (const Case& c : cases) {
    WriteFile(In("in.uu"), "begin 644 " + c.name + "\n#0V%T\n`\nend\n");
    const Outcome outcome = Shell(uudecode + "in.uu");
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(outcome.errors, Said("uudecode: in.uu: the begin line names \"" + c.name + "\", " + c.why +
                                   "; give the output file with -o, which names any path\n"));
    EXPECT_EQ(Names(dir_), "in.uu sub") << c.name;
    EXPECT_EQ(Names(In("sub")), "good.txt") << c.name;
  }
  for (const fs::path& evil : {dir_.parent_path() / "evil1.txt", dir_.parent_path() / "evil2.txt",
                               fs::path(drive + "\\evil4.txt"), fs::path(drive + "\\evil7.txt"),
                               fs::path(drive + "\\evil8.txt"), fs::path("C:\\windows\\system32\\evil13.dll")}) {
    EXPECT_FALSE(fs::exists(evil)) << evil.string();
  }
  // Folders beneath it, in either slash; a folder that is not there is named.
  for (const std::string name : {"sub/a.txt", "sub\\b.txt", ".\\sub\\c.txt"}) {
    WriteFile(In("in.uu"), "begin 644 " + name + "\n#0V%T\n`\nend\n");
    const Outcome outcome = Shell(uudecode + "in.uu");
    EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.errors;
  }
  EXPECT_EQ(Names(In("sub")), "a.txt b.txt c.txt good.txt");
  EXPECT_EQ(ReadFile(In("sub") / "c.txt"), "Cat");
  WriteFile(In("in.uu"), "begin 644 none\\x.txt\n#0V%T\n`\nend\n");
  const Outcome outcome = Shell(uudecode + "in.uu");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.errors,
            Said("uudecode: none\\x.txt: cannot create: the folder \"none\": No such file or directory\n"));
  EXPECT_EQ(Names(dir_), "in.uu sub");
}

// C1 controls, in UTF-8 or as the ANSI code page's bytes that become them,
// the bidirectional controls and the line and paragraph separators are
// control characters in a begin line's name on Windows too.
TEST_F(WindowsTest, ControlCharactersInBeginLineNamesAreRefused) {
  const std::string uudecode = Copy("uudecode");
  std::vector<std::string> fields = {
      "a\xC2\x85" "b.txt",       // U+0085, next line
      "a\xC2\x9B" "b.txt",       // U+009B, a terminal's control sequence
      "a\xE2\x80\xAE" "txt.exe",  // U+202E: shows as "aexe.txt"
      "a\xE2\x81\xA6" "b.txt",    // U+2066, an isolate
      "a\xE2\x80\xA8" "b.txt",    // U+2028, the line separator
  };
  // Bytes that are no UTF-8, which the ANSI code page makes C1 controls.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char bytes[] = {'a', static_cast<char>(byte)};
    wchar_t wide[2];
    if (MultiByteToWideChar(CP_ACP, 0, bytes, 2, wide, 2) == 2 && wide[1] >= 0x80 && wide[1] <= 0x9F) {
      fields.push_back(std::string(bytes, 2) + "b.txt");
    }
  }
  for (const std::string& field : fields) {
    WriteFile(In("name.uu"), "begin 644 " + field + "\n#0V%T\n`\nend\n");
    for (const std::string& program : {std::string("quorlin decode "), uudecode}) {
      const Outcome outcome = Shell(program + "name.uu");
      EXPECT_EQ(outcome.status, 2) << field;
      EXPECT_NE(outcome.errors.find(": name.uu: the name in the begin line holds a control character"),
                std::string::npos)
          << field << ": " << outcome.errors;
      EXPECT_EQ(Names(dir_), "name.uu") << field;
    }
  }
}

// cmd.exe and PowerShell hand wildcards to the program, which expands those
// of its FILE operands as ports of Unix tools do: sorted as Windows lists
// names, a quoted one left alone, one that matches nothing named.
TEST_F(WindowsTest, WildcardsInFileOperandsAreExpanded) {
  for (const char* name : {"b", "A", "c"}) {
    WriteFile(In(std::string(name) + ".uu"), "begin 644 " + std::string(name) + ".txt\n#0V%T\n`\nend\n");
  }
  Outcome outcome = Shell("quorlin decode *.uu");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, Said("quorlin: wrote A.txt\nquorlin: wrote b.txt\nquorlin: wrote c.txt\n"));
  EXPECT_EQ(Names(dir_), "A.txt A.uu b.txt b.uu c.txt c.uu");

  outcome = Shell("quorlin decode -f *.zz ?.uu");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.errors, Said("quorlin: *.zz: cannot open: no file matches the pattern\nquorlin: wrote A.txt\n"
                                 "quorlin: wrote b.txt\nquorlin: wrote c.txt\n"));

  outcome = Shell("quorlin decode -f \"*.uu\"");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.errors.find("quorlin: *.uu: cannot open: "), 0u) << outcome.errors;
  EXPECT_EQ(outcome.errors.find("no file matches"), std::string::npos) << outcome.errors;

  // The same under the POSIX names; uuencode's name for the begin line is
  // no file.
  for (const char* name : {"A.txt", "b.txt", "c.txt"}) fs::remove(In(name));
  outcome = Shell(Copy("uudecode") + "[ab]*.uu *.uu");
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.errors, Said("uudecode: [ab]*.uu: cannot open: no file matches the pattern\n"));
  EXPECT_EQ(Names(dir_), "A.txt A.uu b.txt b.uu c.txt c.uu");
  outcome = Shell(Copy("uuencode") + "c.t* *.x > c.out");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("c.out")), "begin 644 *.x\n#0V%T\n`\nend\n");
}

// "/?", as Windows' own programs take it, is --help under every name.
TEST_F(WindowsTest, SlashQuestionMarkIsHelp) {
  const std::string uuencode = Copy("uuencode");
  const std::string uudecode = Copy("uudecode");
  for (const std::string& program : {std::string("quorlin "), std::string("quorlin decode "),
                                     std::string("quorlin encode "), uuencode, uudecode}) {
    const Outcome asked = Shell(program + "/? > asked.txt");
    const Outcome help = Shell(program + "--help > help.txt");
    EXPECT_EQ(asked.status, 0) << program << asked.errors;
    EXPECT_EQ(help.status, 0) << program << help.errors;
    EXPECT_EQ(ReadFile(In("asked.txt")), ReadFile(In("help.txt"))) << program;
    EXPECT_NE(ReadFile(In("help.txt")).find("--help"), std::string::npos) << program;
  }
}

// A replaced OUT, and a file uudecode replaces, keep their protections and
// their hidden and system attributes, as ReplaceFileW keeps them; a name
// replaced with -f in a folder takes the folder's, as a new file does.
TEST_F(WindowsTest, ReplacedFileKeepsItsProtectionsAndAttributes) {
  WriteFile(In("cat.uu"), kCatText);
  fs::create_directories(In("dir"));
  const std::string sddl = "D:P(A;;FA;;;WD)(A;;FA;;;" + UserSid() + ")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(WideOf(sddl).c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
  const auto prepare = [&](const fs::path& path) {
    WriteFile(path, "old");
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.wstring().c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  };
  WriteFile(In("plain"), "plain");
  const std::string folders = AccessOf(In("plain"));
  prepare(In("out.bin"));
  const std::string own = AccessOf(In("out.bin"));
  ASSERT_NE(own, folders);
  prepare(In("cat.txt"));
  prepare(In("dir") / "cat.txt");
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  struct Case {
    std::string command;
    fs::path target;
    bool keeps;
  };
  const Case cases[] = {
      {"quorlin decode -o out.bin cat.uu", In("out.bin"), true},
      {Copy("uudecode") + "cat.uu", In("cat.txt"), true},
      {"quorlin decode -f -d dir cat.uu", In("dir") / "cat.txt", false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Shell(c.command);
    EXPECT_EQ(outcome.status, 0) << c.command << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(c.target), "Cat") << c.command;
    EXPECT_EQ(AccessOf(c.target), c.keeps ? own : folders) << c.command;
    EXPECT_EQ(GetFileAttributesW(c.target.wstring().c_str()) & kKept, c.keeps ? kKept : 0u) << c.command;
    EXPECT_EQ(GetFileAttributesW(c.target.wstring().c_str()) & FILE_ATTRIBUTE_TEMPORARY, 0u) << c.command;
  }
  EXPECT_EQ(Names(dir_), "cat.txt cat.uu dir out.bin plain");
  EXPECT_EQ(Names(In("dir")), "cat.txt");
  LocalFree(descriptor);
}

// A part of the input another program has locked is "in use" too, where the
// system keeps others from reading it.
TEST_F(WindowsTest, LockedInputIsSaidToBeInUse) {
  WriteFile(In("cat.uu"), kCatText);
  const auto open = [&] {
    return CreateFileW(In("cat.uu").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  };
  const HANDLE locked = open();
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(locked, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1000, 0, &whole));
  const HANDLE other = open();
  char byte = 0;
  DWORD got = 0;
  const bool readable = ::ReadFile(other, &byte, 1, &got, nullptr) != 0;
  CloseHandle(other);
  const Outcome outcome = readable ? Outcome{} : Shell("quorlin decode -o x.bin cat.uu");
  UnlockFileEx(locked, 0, 1000, 0, &whole);
  CloseHandle(locked);
  if (readable) GTEST_SKIP() << "this system lets others read a locked part of a file (Wine)";
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.errors.find("quorlin: cat.uu: cannot read: it is in use by another program"), std::string::npos)
      << outcome.errors;
  EXPECT_EQ(Names(dir_), "cat.uu");
}

// The streams of a replaced OUT are kept, where the file system has them.
TEST_F(WindowsTest, ReplacedOutputKeepsItsStreams) {
  WriteFile(In("cat.uu"), kCatText);
  WriteFile(In("out.bin"), "old");
  WriteFile(In("out.bin:note"), "kept");
  WIN32_FIND_STREAM_DATA stream;
  const HANDLE search = FindFirstStreamW(In("out.bin").wstring().c_str(), FindStreamInfoStandard, &stream, 0);
  bool named = false;
  if (search != INVALID_HANDLE_VALUE) {
    do named = named || std::wstring(stream.cStreamName) == L":note:$DATA";
    while (FindNextStreamW(search, &stream));
    FindClose(search);
  }
  if (!named) GTEST_SKIP() << "this file system keeps no named streams (Wine makes \"out.bin:note\" a file)";
  const Outcome outcome = Shell("quorlin decode -o out.bin cat.uu");
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(ReadFile(In("out.bin")), "Cat");
  EXPECT_EQ(ReadFile(In("out.bin:note")), "kept");
}

// A file another program holds open without sharing it is "in use by another
// program", not "Permission denied"; nothing is lost.
TEST_F(WindowsTest, FileInUseIsSaidSo) {
  WriteFile(In("cat.uu"), kCatText);
  WriteFile(In("out.bin"), "old");
  fs::create_directories(In("dir"));
  WriteFile(In("dir") / "cat.txt", "old");
  const auto hold = [](const fs::path& path, DWORD sharing) {
    return CreateFileW(path.wstring().c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  struct Case {
    std::string command;
    fs::path held;
    DWORD sharing;
    std::string message;
  };
  const Case cases[] = {
      {"quorlin decode -o x.bin cat.uu", In("cat.uu"), 0,
       "quorlin: cat.uu: cannot open: it is in use by another program"},
      {"quorlin decode -o out.bin cat.uu", In("out.bin"), FILE_SHARE_READ | FILE_SHARE_WRITE,
       "quorlin: out.bin: cannot move into place: it is in use by another program; the new output is removed"},
      {"quorlin decode -f -d dir cat.uu", In("dir") / "cat.txt", FILE_SHARE_READ | FILE_SHARE_WRITE,
       "cat.txt: cannot move into place: it is in use by another program; the new output is removed"},
  };
  for (const Case& c : cases) {
    const HANDLE held = hold(c.held, c.sharing);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.command;
    const Outcome outcome = Shell(c.command);
    CloseHandle(held);
    EXPECT_EQ(outcome.status, 3) << c.command;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.command << ": " << outcome.errors;
    EXPECT_EQ(ReadFile(c.held), c.held == In("cat.uu") ? kCatText : "old") << c.command;
    EXPECT_EQ(Names(dir_), "cat.uu dir out.bin") << c.command;
    EXPECT_EQ(Names(In("dir")), "cat.txt") << c.command;
  }
}

// The tool decoding, in a console of its own that no window shows, from a
// pipe: it has been given half the text and is writing its temporary file in
// the test's folder; its messages go to stderr.txt there.
class RunningToolTest : public WindowsTest {
 protected:
  void TearDown() override {
    if (feed_ != nullptr) CloseHandle(feed_);
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
    }
  }

  // Starts `program` (the tool when empty) on a text of `bytes` whose begin
  // line names `name`; the temporary file is looked for in `folder` (the
  // test's own when empty).
  void Start(const std::string& bytes, const std::vector<std::string>& arguments, const std::string& name = "big.bin",
             const fs::path& program = fs::path(), const fs::path& folder = fs::path()) {
    WriteFile(In("big.bin"), bytes);
    ASSERT_EQ(Shell("quorlin encode -q -n " + name + " big.bin -o big.uu").status, 0);
    text_ = ReadFile(In("big.uu"));
    fs::remove(In("big.bin"));

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input = nullptr;
    ASSERT_TRUE(CreatePipe(&input, &feed_, &inherited, 1 << 16));
    SetHandleInformation(feed_, HANDLE_FLAG_INHERIT, 0);
    const HANDLE errors = CreateFileW(In("stderr.txt").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                      OPEN_EXISTING, 0, nullptr);
    std::wstring command = WideQuote(program.empty() ? ToolPath() : program);
    for (const std::string& argument : arguments) command += L" " + WideQuote(fs::u8path(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    SetConsoleCtrlHandler(nullptr, FALSE);  // the tool takes Ctrl+C as given, whatever the test's
    PROCESS_INFORMATION started{};
    const bool ran = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                                    dir_.wstring().c_str(), &startup, &started);
    CloseHandle(input);
    CloseHandle(errors);
    CloseHandle(output);
    ASSERT_TRUE(ran) << GetLastError();
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    processId_ = started.dwProcessId;
    Feed(0, text_.size() / 2);
    for (int wait = 0; wait < 500 && temporary_.empty(); ++wait) {
      for (const auto& entry : fs::directory_iterator(folder.empty() ? dir_ : folder)) {
        std::error_code error;
        if (entry.path().filename().u8string().rfind(".quorlin-", 0) == 0 && fs::file_size(entry, error) > 0 &&
            !error) {
          temporary_ = entry.path();
        }
      }
      if (temporary_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(temporary_.empty());
  }

  void FeedTheRest() {
    Feed(text_.size() / 2, text_.size());
    CloseHandle(feed_);
    feed_ = nullptr;
  }

  // Raises `event` in the tool's console, as its keys would; false where the
  // system raises no such event for a whole console (Wine, for Ctrl+Break).
  bool Raise(DWORD event) {
    FreeConsole();
    bool raised = false;
    if (AttachConsole(processId_)) {
      raised_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      self_ = this;
      SetConsoleCtrlHandler(NoteEvent, TRUE);  // the test itself is in the console now
      raised = GenerateConsoleCtrlEvent(event, 0) != 0;
      if (raised) WaitForSingleObject(raised_, 10000);
      SetConsoleCtrlHandler(NoteEvent, FALSE);
      CloseHandle(raised_);
      FreeConsole();
    }
    AttachConsole(ATTACH_PARENT_PROCESS);
    return raised;
  }

  // The tool's exit status. A tool still running after a while gets the end
  // of its text, so that one an event failed to stop ends all the same; not
  // at once, for Windows starts a handler when it will, and a tool that met
  // the end of its text first would take it for a short one.
  DWORD Wait() {
    if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0 && feed_ != nullptr) {
      CloseHandle(feed_);
      feed_ = nullptr;
    }
    if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) return 0xFFFFFFFF;
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    return status;
  }

  fs::path temporary_;

 private:
  static BOOL WINAPI NoteEvent(DWORD) {
    SetEvent(self_->raised_);
    return TRUE;
  }

  void Feed(size_t from, size_t to) {
    for (size_t done = from; done < to;) {
      DWORD wrote = 0;
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(to - done, 1 << 16));
      ASSERT_TRUE(::WriteFile(feed_, text_.data() + done, piece, &wrote, nullptr)) << GetLastError();
      done += wrote;
    }
  }

  static RunningToolTest* self_;
  std::string text_;
  HANDLE feed_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  HANDLE raised_ = nullptr;
};

RunningToolTest* RunningToolTest::self_ = nullptr;

// Until it takes its name the temporary file is its owner's alone; then it
// has what its folder gives every new file.
TEST_F(RunningToolTest, TemporaryFileIsTheOwnersAlone) {
  const std::string bytes = RandomBytes(4 << 20, 21);
  WriteFile(In("target"), "old");
  ASSERT_NO_FATAL_FAILURE(Start(bytes, {"decode", "-q", "-o", In("target").u8string()}));
  // Wine adds the system's account to what it reports.
  std::set<std::string> owner = {UserSid()};
  if (LinuxName(dir_)) owner.insert("S-1-5-18");
  EXPECT_EQ(AllowedOf(temporary_), owner);
  FeedTheRest();
  EXPECT_EQ(Wait(), 0u) << ReadFile(In("stderr.txt"));
  EXPECT_TRUE(SameBytes(ReadFile(In("target")), bytes));
  WriteFile(In("plain"), "plain");
  EXPECT_EQ(AccessOf(In("target")), AccessOf(In("plain")));
  EXPECT_EQ(Names(dir_), "big.uu plain target");
}

// Until it takes its name the temporary file is hidden and temporary (where
// the system keeps that attribute): listings leave it out, and the system
// keeps it in its cache. The file that takes its name is neither, whether it
// is new or replaces one.
class TemporaryAttributesTest : public RunningToolTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TemporaryAttributesTest, HiddenAndTemporaryUntilItTakesItsName) {
  const fs::path probe = In("probe");
  const HANDLE made = CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  const bool keepsTemporary = (GetFileAttributesW(probe.wstring().c_str()) & FILE_ATTRIBUTE_TEMPORARY) != 0;
  fs::remove(probe);
  if (GetParam()) WriteFile(In("target"), "old");
  const std::string bytes = RandomBytes(4 << 20, 23);
  ASSERT_NO_FATAL_FAILURE(Start(bytes, {"decode", "-q", "-o", In("target").u8string()}));
  const DWORD attributes = GetFileAttributesW(temporary_.wstring().c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  if (keepsTemporary) {
    EXPECT_NE(attributes & FILE_ATTRIBUTE_TEMPORARY, 0u);
  }
  FeedTheRest();
  EXPECT_EQ(Wait(), 0u) << ReadFile(In("stderr.txt"));
  EXPECT_TRUE(SameBytes(ReadFile(In("target")), bytes));
  EXPECT_EQ(GetFileAttributesW(In("target").wstring().c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
            0u);
  if (!keepsTemporary) RecordProperty("note", "the temporary attribute is not checked: this system keeps none (Wine)");
}

INSTANTIATE_TEST_SUITE_P(Windows, TemporaryAttributesTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Replacing" : "New"); });

// While uudecode writes a begin line's file beneath the current folder, the
// folders on the way are held: none can be renamed or replaced until the
// file has its name.
TEST_F(RunningToolTest, UudecodeHoldsTheFoldersOnTheWay) {
  fs::create_directories(In("sub") / "deeper");
  const std::string bytes = RandomBytes(4 << 20, 24);
  const std::string uudecode = Copy("uudecode");
  const fs::path program = uudecode.substr(1, uudecode.size() - 3);  // unquoted
  ASSERT_NO_FATAL_FAILURE(Start(bytes, {}, "sub/deeper/big.bin", program, In("sub") / "deeper"));
  for (const fs::path& held : {In("sub"), In("sub") / "deeper"}) {
    EXPECT_FALSE(MoveFileExW(held.wstring().c_str(), In("moved").wstring().c_str(), 0)) << held.string();
  }
  FeedTheRest();
  EXPECT_EQ(Wait(), 0u) << ReadFile(In("stderr.txt"));
  EXPECT_TRUE(SameBytes(ReadFile(In("sub") / "deeper" / "big.bin"), bytes));
  EXPECT_EQ(Names(dir_), "big.uu sub");
  EXPECT_TRUE(MoveFileExW(In("sub").wstring().c_str(), In("moved").wstring().c_str(), 0)) << GetLastError();
}

// Ctrl+C and Ctrl+Break stop the work, take the temporary file with them and
// leave the old target; the status is Windows' own for Ctrl+C.
class ConsoleEventTest : public RunningToolTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(ConsoleEventTest, LeavesTheOldTargetAndNoTemporaryFile) {
  WriteFile(In("target"), "old");
  ASSERT_NO_FATAL_FAILURE(Start(RandomBytes(4 << 20, 22), {"decode", "-q", "-o", In("target").u8string()}));
  if (!Raise(GetParam())) GTEST_SKIP() << "this system raises no such event for a console";
  EXPECT_EQ(Wait(), kInterrupted) << ReadFile(In("stderr.txt"));
  EXPECT_EQ(ReadFile(In("target")), "old");
  EXPECT_EQ(Names(dir_), "big.uu target");
}

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleEventTest, ::testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT),
                         [](const auto& info) { return std::string(info.param == CTRL_C_EVENT ? "CtrlC" : "CtrlBreak"); });

#endif

}  // namespace
}  // namespace quorlin::test
