// The tool on Windows, as careful as on Linux: names in any script, in begin
// lines and on the command line; paths beyond MAX_PATH; standard input that
// is the output refused; read-only targets kept; a temporary file its
// owner's alone, removed on Ctrl+C. Run under Wine, which shows the names as
// Linux sees them too.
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
       "dir/cat.txt: cannot move into place: it is read-only, and is left as it was; the new output is removed"},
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

  void Start(const std::string& bytes, const std::vector<std::string>& arguments) {
    WriteFile(In("big.bin"), bytes);
    ASSERT_EQ(Shell("quorlin encode -q big.bin -o big.uu").status, 0);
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
    std::wstring command = WideQuote(ToolPath());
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
      for (const auto& entry : fs::directory_iterator(dir_)) {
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
