// The tool's operating-system layer on Windows: the C run-time's functions
// and Windows' own. Paths and names are UTF-8 in the rest of the tool; they
// become wide characters here alone, in the wide form of every file function,
// and paths too long for the plain form take the "\\?\" one.
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include "command_line_windows.h"
#include "name_checks.h"
#include "options.h"
#include "platform.h"
#include "platform_windows.h"

namespace tool {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// What a file another program holds open without sharing it, or a part of it
// it has locked, gives: the C run-time says only "Permission denied".
constexpr const char* kInUse = "it is in use by another program";

bool IsInUse(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A failure of a C run-time function, which leaves Windows' own error beside
// errno: a file in use is said so.
std::string RunTimeReason(int error) {
  if (error == EACCES && IsInUse(static_cast<DWORD>(_doserrno))) return kInUse;
  return SystemReason(error);
}

}  // namespace

std::wstring WideOf(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &wide[0], length);
  return wide;
}

std::string Utf8Of(const wchar_t* text, size_t size) {
  if (size == 0 || size > INT_MAX) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), &utf8[0], length, nullptr, nullptr);
  return utf8;
}

std::string Utf8Of(std::wstring_view text) { return Utf8Of(text.data(), text.size()); }

namespace {

std::string WindowsReason(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L'.')) {
    --length;
  }
  std::string reason = length > 0 ? Utf8Of(text, length) : "system error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  return reason;
}

// A failure of Windows' own file functions in the C run-time's words, which
// the rest of the tool's messages use, where it has words for it.
std::string FileReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return SystemReason(ENOENT);
    case ERROR_ACCESS_DENIED:
      return SystemReason(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kInUse;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return SystemReason(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return SystemReason(ENOSPC);
    case ERROR_FILENAME_EXCED_RANGE:
      return SystemReason(ENAMETOOLONG);
    default:
      return WindowsReason(error);
  }
}

}  // namespace

// Paths from this length on take the "\\?\" form: the plain form ends at
// MAX_PATH, and 12 characters before it for a folder (room for an 8.3 name).
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = WideOf(path);
  if (wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"\\\\.\\") == 0) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.size() < kPlainPathLimit) return wide;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

namespace {

// Windows makes no file of a device's name (in every folder, whatever follows
// its first dot), of a name holding a character it reserves, or of one of
// dots and spaces only, which it trims to the folder itself. Found out only
// when the decoded file is to take its name, the work would be lost.
bool MakesNoFileOf(const std::string& name) {
  if (name.find_first_of("<>:\"/\\|?*") != std::string::npos) return true;
  if (name.find_first_not_of(". ") == std::string::npos) return true;
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0) return false;
  const std::string number = stem.substr(3);
  // Windows takes the superscript digits of ISO 8859-1 for digits too.
  for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (number == digit) return true;
  }
  return false;
}

// Windows drops dots and spaces at the end of a name: what it would make of one.
std::string WithoutTrailingDotsAndSpaces(const std::string& name) {
  return name.substr(0, name.find_last_not_of(". ") + 1);
}

}  // namespace

std::vector<std::string> WordsOfCommandLine(std::wstring_view line, std::vector<std::string>* unmatched) {
  const std::vector<CommandLineWord> split = SplitCommandLine(line);
  std::vector<std::string> words;
  for (const CommandLineWord& word : split) words.push_back(Utf8Of(word.text));
  const std::vector<bool> files = FileOperands(words);
  const std::vector<bool> help = HelpRequests(words);
  const bool posix = PosixNameOf(words[0]) != PosixName::kNone;
  std::vector<std::string> expanded = {words[0]};
  if (posix && std::find(help.begin(), help.end(), true) != help.end()) expanded.push_back("--help");
  for (size_t i = 1; i < words.size(); ++i) {
    if (help[i]) {
      if (!posix) expanded.push_back("--help");
      continue;
    }
    // A name that exists as written is that file, whatever it holds.
    if (!files[i] || !split[i].pattern || GetFileAttributesW(SystemPath(words[i]).c_str()) != INVALID_FILE_ATTRIBUTES) {
      expanded.push_back(words[i]);
      continue;
    }
    const std::vector<std::wstring> matches = WildcardMatches(split[i].text);
    for (const std::wstring& match : matches) expanded.push_back(Utf8Of(match));
    if (matches.empty()) {
      expanded.push_back(words[i]);
      unmatched->push_back(words[i]);
    }
  }
  return expanded;
}

namespace {
// FILE operands whose wildcards matched no file: opening one says so.
std::vector<std::string> unmatchedPatterns;
}  // namespace

std::vector<std::string> CommandLineWords(int, char**) {
  return WordsOfCommandLine(GetCommandLineW(), &unmatchedPatterns);
}

std::string NameAsText(const std::string& bytes) {
  // A begin line's name is at most a few kilobytes; anything longer is left
  // as it is (and refused as too long later).
  constexpr size_t kLongestConverted = 1 << 16;
  if (bytes.empty() || bytes.size() > kLongestConverted) return bytes;
  const int size = static_cast<int>(bytes.size());
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0) return bytes;
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return bytes;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &wide[0], length);
  return Utf8Of(wide.data(), wide.size());
}

void WriteToStandardError(const std::string& text) {
  // A console shows characters, not bytes: it is given the text's. Files and
  // pipes get the UTF-8 itself.
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (console != INVALID_HANDLE_VALUE && console != nullptr && GetConsoleMode(console, &mode)) {
    std::fflush(stderr);
    const std::wstring wide = WideOf(text);
    DWORD written = 0;
    if (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

// The C run-time keeps descriptors 0 to 2 for the standard streams, with a
// handle or without: no file the tool opens takes their place.
void HoldClosedStandardDescriptors() {}

// Windows raises no signal for a closed pipe: the write fails with its reason.
void EndQuietlyOnBrokenPipe() {}

// No signal handler ends the program here.
void MarkOpenLine(bool) {}

bool StandardErrorIsTerminal() {
  // The C run-time takes every character device for a terminal, NUL too.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

// "D:name" is a name in the current folder of drive D.
// The first is the one a joined path shows.
std::string_view FolderSeparators() { return "\\/:"; }

const char* SystemLineEndName() { return "crlf"; }

// C0 controls and DEL, and the C1 controls (U+0080 to U+009F), whether the
// name is UTF-8 or bytes of the ANSI code page that become them (0x81 and
// 0x9D in code page 1252): the name is looked at as the characters
// NameAsText makes of it.
bool HoldsControlCharacter(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  if (name.empty() || name.size() > INT_MAX) return false;
  const int size = static_cast<int>(name.size());
  UINT codePage = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = MultiByteToWideChar(codePage, flags, name.data(), size, nullptr, 0);
  if (length <= 0) {
    codePage = CP_ACP;
    flags = 0;
    length = MultiByteToWideChar(codePage, flags, name.data(), size, nullptr, 0);
  }
  if (length <= 0) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, name.data(), size, &wide[0], length);
  for (const wchar_t c : wide) {
    if (c >= 0x80 && c <= 0x9F) return true;
  }
  return false;
}

// Windows counts a name's length in UTF-16 units, not in the bytes the tool
// has: an overlong name is found out when the file is created.
NameLimits NameLimitsIn(const std::string&) { return {}; }

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The folder names of a path, split at either slash, without the last name.
std::vector<std::string> FolderNamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t at = 0; at < path.size(); ++at) {
    if (!IsSeparator(path[at])) continue;
    names.push_back(path.substr(start, at - start));
    start = at + 1;
  }
  return names;
}

}  // namespace

std::optional<std::string> WhySystemRefusesPath(const std::string& path) {
  const std::string named = "the begin line names " + ShownName(path);
  // Two slashes start a path on another computer, which Windows connects to
  // (and may hand the user's credentials), or a device's ("\\?\", "\\.\").
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (path.size() >= 3 && (path[2] == '?' || path[2] == '.') && (path.size() == 3 || IsSeparator(path[3]))) {
      return named + ", a device path, and uudecode writes only beneath the current folder";
    }
    return named + ", a path on another computer, which uudecode does not reach";
  }
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    return named + ", a path on a drive, and uudecode writes only beneath the current folder";
  }
  if (path.find(':') != std::string::npos) {
    return named + ", which holds \":\" (on Windows a drive's or a stream of a file's)";
  }
  for (const std::string& folder : FolderNamesOf(path)) {
    if (folder.empty() || folder == "." || folder == "..") continue;  // the shared checks' own
    if (MakesNoFileOf(folder)) {
      return named + ", whose folder " + ShownName(folder) + " is not a folder name on Windows";
    }
    const std::string trimmed = WithoutTrailingDotsAndSpaces(folder);
    if (trimmed != folder) {
      return named + ", whose folder " + ShownName(folder) + " Windows would make " + ShownName(trimmed);
    }
  }
  return std::nullopt;
}

std::optional<std::string> WhySystemRefusesName(const std::string& name) {
  if (MakesNoFileOf(name)) return "the begin line names " + ShownName(name) + ", which is not a file name on Windows";
  const std::string trimmed = WithoutTrailingDotsAndSpaces(name);
  if (trimmed != name) {
    return "the begin line names " + ShownName(name) + ", which Windows would make " + ShownName(trimmed);
  }
  return std::nullopt;
}

namespace {

using Stat = struct _stat64;  // sizes beyond 2 GiB in 32-bit builds too

FileFacts FactsOfStat(const Stat& s) {
  FileFacts facts;
  facts.regular = (s.st_mode & S_IFMT) == S_IFREG;
  facts.directory = (s.st_mode & S_IFMT) == S_IFDIR;
  facts.size = facts.regular && s.st_size > 0 ? static_cast<uint64_t>(s.st_size) : 0;
  return facts;
}

// Windows' stat gives no inode: the volume and the file index name one file.
std::optional<std::pair<uint64_t, uint64_t>> IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return std::make_pair(static_cast<uint64_t>(information.dwVolumeSerialNumber),
                        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

// A handle that asks nothing of the file but what it is.
HANDLE OpenToLookAt(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<FileFacts> FactsOfOpenFile(int fd, std::string* reason) {
  Stat s;
  if (_fstat64(fd, &s) != 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  FileFacts facts = FactsOfStat(s);
  BY_HANDLE_FILE_INFORMATION information;
  if (facts.regular && GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &information)) {
    facts.identity = IdentityOf(information);
  }
  // The shell holds a file it redirects open to the end, and Windows moves
  // nothing onto a file held open.
  facts.replaceableOnceRead = fd != kStandardInput;
  return facts;
}

std::optional<FileFacts> FactsOfPath(const std::string& path) {
  const HANDLE handle = OpenToLookAt(SystemPath(path));
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FileFacts facts;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information)) {
    facts.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.directory;
    if (facts.regular) {
      facts.size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
      facts.identity = IdentityOf(information);
    }
  }
  CloseHandle(handle);
  return facts;
}

bool NameIsTaken(const std::string& path) {
  // Of a link, the link itself: a dangling one takes the name too.
  return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsWrittenDirectly(const std::string& path) {
  const std::wstring systemPath = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return true;
  }
  // Devices such as NUL and pipes have no place in a folder: asked, the
  // system says what a name is.
  const HANDLE handle = OpenToLookAt(systemPath);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

namespace {

constexpr const char* kReadOnly = "it is read-only, and is left as it was";

bool IsReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool MayWrite(const std::string& path, std::string* reason) {
  const std::wstring systemPath = SystemPath(path);
  // Windows replaces no read-only file: said before any work.
  if (IsReadOnly(systemPath)) {
    *reason = kReadOnly;
    return false;
  }
  if (_waccess(systemPath.c_str(), 2) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

namespace {

// Why `path` did not open, given the error of the open.
std::string WhyNotOpened(const std::wstring& path, int error) {
  // Windows opens no folder as a file and says only that access is denied.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = EISDIR;
  }
  return RunTimeReason(error);
}

std::optional<int> Open(const std::string& path, int flags, std::string* reason) {
  const std::wstring systemPath = SystemPath(path);
  _doserrno = 0;
  const int fd = _wopen(systemPath.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *reason = WhyNotOpened(systemPath, errno);
    return std::nullopt;
  }
  return fd;
}

}  // namespace

std::optional<int> OpenForReading(const std::string& path, std::string* reason) {
  if (std::find(unmatchedPatterns.begin(), unmatchedPatterns.end(), path) != unmatchedPatterns.end()) {
    *reason = "no file matches the pattern";
    return std::nullopt;
  }
  return Open(path, _O_RDONLY, reason);
}

std::optional<int> OpenForWriting(const std::string& path, std::string* reason) {
  return Open(path, _O_WRONLY | _O_CREAT | _O_TRUNC, reason);
}

namespace {

// Protections that let the user running the tool alone at a file, and none
// taken from its folder: what 0600 is on Unix.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size / sizeof(user_[0]) + 1);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!known) return;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD listSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    list_.resize(listSize / sizeof(list_[0]) + 1);
    ACL* list = reinterpret_cast<ACL*>(list_.data());
    const DWORD access = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | WRITE_DAC;
    if (!InitializeAcl(list, listSize, ACL_REVISION) || !AddAccessAllowedAce(list, ACL_REVISION, access, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // Nothing when the user is unknown: the file then takes its folder's.
  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }
  // The file at `path` becomes its owner's alone again (an owner may always
  // change a file's protections).
  void Give(const std::wstring& path) {
    if (!ready_) return;
    SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          reinterpret_cast<ACL*>(list_.data()), nullptr);
  }

 private:
  std::vector<DWORD_PTR> user_;  // a TOKEN_USER, aligned as one
  std::vector<DWORD_PTR> list_;  // an ACL
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// The file's protections become those its folder gives a new file, as they
// would be had it been created there plainly.
void TakeFoldersProtections(const std::wstring& path) {
  ACL empty;
  if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return;
  SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty,
                        nullptr);
}

// What a console event finds: the temporary file to remove, if any. The
// handler runs in a thread of its own; the guard keeps it from coming
// between a file's creation and its arming, or its move and its disarming.
SRWLOCK guard = SRWLOCK_INIT;
std::wstring armedPath;
bool armed = false;

class Guarded {
 public:
  Guarded() { AcquireSRWLockExclusive(&guard); }
  ~Guarded() { ReleaseSRWLockExclusive(&guard); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
};

// Installs the handler, once; never while the guard is held, which the
// handler waits for.
void HandleConsoleEvents() {
  static const bool handled = SetConsoleCtrlHandler(StopOnConsoleEvent, TRUE) != 0;
  (void)handled;
}

// Arms `path` for removal on a console event; the guard is held.
void Arm(const std::wstring& path) {
  armedPath = path;
  armed = true;
}

}  // namespace

BOOL WINAPI StopOnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // Held to the end: the work stops here, in whatever state between its
  // steps, with nothing of the C run-time's to wait for.
  AcquireSRWLockExclusive(&guard);
  // The file is open for deleting too: it goes as the handles close.
  if (armed) DeleteFileW(armedPath.c_str());
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}

namespace {

// What the temporary file is until it takes its name: hidden from folder
// listings, and kept in the cache rather than written out at once.
constexpr DWORD kTemporaryAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;

OwnerOnly& OwnersAlone() {
  static OwnerOnly ownerOnly;
  return ownerOnly;
}

// A hidden file beside `target`, made with exclusive creation, that only the
// user running the tool may open, and that a console event removes.
std::optional<int> CreateTemporaryBeside(const std::string& target, std::string* path, std::string* reason) {
  OwnerOnly& ownerOnly = OwnersAlone();
  HandleConsoleEvents();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = JoinPath(DirectoryOf(target), TemporaryFileName());
    const std::wstring systemPath = SystemPath(*path);
    const Guarded guarded;
    const HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      ownerOnly.attributes(), CREATE_NEW, kTemporaryAttributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      *reason = FileReason(error);
      return std::nullopt;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      *reason = SystemReason(errno);
      CloseHandle(handle);
      DeleteFileW(systemPath.c_str());
      return std::nullopt;
    }
    Arm(systemPath);
    return fd;
  }
  *reason = SystemReason(EEXIST);
  return std::nullopt;
}

}  // namespace

std::optional<int> OpenInPlace(const std::string& path, std::string* reason) {
  return Open(path, _O_WRONLY, reason);
}

bool GivePermissions(int, unsigned, std::string*) { return true; }

unsigned NewFileModeUnderUmask() { return 0644; }

bool EmptyFile(int fd, std::string* reason) {
  _doserrno = 0;
  if (_chsize(fd, 0) == 0) return true;
  *reason = RunTimeReason(errno);
  return false;
}

std::optional<size_t> ReadSome(int fd, char* bytes, size_t size, std::string* reason) {
  for (;;) {
    _doserrno = 0;
    const int got = _read(fd, bytes, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    *reason = RunTimeReason(errno);
    return std::nullopt;
  }
}

bool WriteAll(int fd, const char* bytes, size_t size, std::string* reason) {
  while (size > 0) {
    _doserrno = 0;
    const int wrote = _write(fd, bytes, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      *reason = wrote < 0 ? RunTimeReason(errno) : SystemReason(ENOSPC);
      return false;
    }
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

bool CloseFile(int fd, std::string* reason) {
  const int closed = _close(fd);
  if (closed != 0) {
    *reason = SystemReason(errno);
    return false;
  }
  return true;
}

namespace {

// Temporary files whose target keeps what protects it when they replace it
// (an OUT the user named, a file uudecode names), by their path: moved into
// place with ReplaceFileW.
std::vector<std::string> keepingTargets;

void NoteKeeping(const std::string& temporary, bool keep) {
  const auto at = std::find(keepingTargets.begin(), keepingTargets.end(), temporary);
  if (keep && at == keepingTargets.end()) keepingTargets.push_back(temporary);
  if (!keep && at != keepingTargets.end()) keepingTargets.erase(at);
}

bool KeepsTarget(const std::string& temporary) {
  return std::find(keepingTargets.begin(), keepingTargets.end(), temporary) != keepingTargets.end();
}

}  // namespace

// Windows keeps no permission bits, and an existing file is replaced as a
// whole: nothing is written in place. With `keepExisting` the file that is
// replaced gives the new one its protections and attributes when it takes its
// name.
Creation CreateNewFile(const std::string& target, unsigned, bool keepExisting, NewFile* file, std::string* reason) {
  const std::optional<int> fd = CreateTemporaryBeside(target, &file->temporary, reason);
  if (!fd) {
    file->temporary.clear();
    return Creation::kFailed;
  }
  file->fd = *fd;
  NoteKeeping(file->temporary, keepExisting);
  return Creation::kCreated;
}

namespace {

void RemoveTemporaryFile(const std::string& path) {
  const Guarded guarded;
  DeleteFileW(SystemPath(path).c_str());
  armed = false;
}

// What follows a failed move, which leaves the old file and loses the new.
constexpr const char* kNewOutputRemoved = "; the new output is removed";

// The attributes a file keeps when another replaces it.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A regular file under `path` itself, not a link or a folder: its attributes.
std::optional<DWORD> AttributesOfRegularFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return std::nullopt;
  }
  return attributes;
}

// The new file takes the protections of the file it replaces, inherited or
// its own, as that file has them. ReplaceFileW does the same where the file
// system lets it; done here first, the result is the same on every one.
void TakeProtectionsOf(const std::wstring& old, const std::wstring& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(old.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool isProtected =
      GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
  SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION |
                            (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION),
                        nullptr, nullptr, list, nullptr);
  LocalFree(descriptor);
}

// A path from its drive's top folder (Wine's ReplaceFileW takes no bare name).
std::wstring WholePath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

MoveResult Failed(DWORD error, std::string* reason) {
  *reason = FileReason(error) + kNewOutputRemoved;
  return MoveResult::kFailed;
}

// The new file leaves its temporary attributes for `attributes`; false, with
// the reason, when it cannot.
bool GiveAttributes(const std::wstring& path, DWORD attributes, std::string* reason) {
  if (SetFileAttributesW(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes)) return true;
  Failed(GetLastError(), reason);
  return false;
}

// Whether another program holds the file open without sharing its deletion,
// which keeps anything from taking its name: Windows says only that access
// is denied when it is replaced.
bool HeldByAnotherProgram(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

MoveResult Move(const std::wstring& from, const std::wstring& to, bool replace, bool keep, std::string* reason) {
  // Windows replaces no read-only file, and the tool says so itself: no
  // system need be asked, and every one gives the same answer.
  if (replace && IsReadOnly(to)) {
    *reason = std::string(kReadOnly) + kNewOutputRemoved;
    return MoveResult::kFailed;
  }
  // Said before ReplaceFileW is tried, which may leave a file of its own
  // behind when it fails.
  if (replace && HeldByAnotherProgram(to)) return Failed(ERROR_SHARING_VIOLATION, reason);
  // An existing file that keeps what protects it is replaced by ReplaceFileW,
  // which leaves it its security descriptor, attributes and streams, as
  // Linux leaves a replaced file its mode, owner and extended attributes.
  if (const std::optional<DWORD> old = replace && keep ? AttributesOfRegularFile(to) : std::nullopt) {
    if (!GiveAttributes(from, *old & kKeptAttributes, reason)) return MoveResult::kFailed;
    TakeProtectionsOf(to, from);
    if (ReplaceFileW(WholePath(to).c_str(), WholePath(from).c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return MoveResult::kMoved;
    }
    const DWORD error = GetLastError();
    // The new file is removed after a failure: the protections it took from
    // the old one might not let it be.
    OwnersAlone().Give(from);
    // Gone since it was looked at: the name is free, and nothing takes it
    // over but the new file.
    if (error != ERROR_FILE_NOT_FOUND) return Failed(error, reason);
    if (!GiveAttributes(from, 0, reason)) return MoveResult::kFailed;
    TakeFoldersProtections(from);
    replace = false;
  } else {
    if (!GiveAttributes(from, 0, reason)) return MoveResult::kFailed;
    TakeFoldersProtections(from);
  }
  if (MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return MoveResult::kMoved;
  const DWORD error = GetLastError();
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return MoveResult::kNameTaken;
  if (error == ERROR_ACCESS_DENIED && HeldByAnotherProgram(to)) return Failed(ERROR_SHARING_VIOLATION, reason);
  return Failed(error, reason);
}

}  // namespace

bool CloseNewFile(NewFile* file, std::string* reason) {
  if (file->fd < 0) return true;
  return CloseFile(std::exchange(file->fd, -1), reason);
}

MoveResult NameNewFile(NewFile* file, const std::string& target, bool replace, std::string* reason) {
  const std::wstring from = SystemPath(file->temporary);
  const std::wstring to = SystemPath(target);
  const Guarded guarded;
  const MoveResult result = Move(from, to, replace, KeepsTarget(file->temporary), reason);
  if (result == MoveResult::kMoved) {
    armed = false;
    NoteKeeping(file->temporary, false);
    file->temporary.clear();
  }
  return result;
}

void DiscardNewFile(NewFile* file) {
  if (file->fd >= 0) _close(std::exchange(file->fd, -1));
  if (!file->temporary.empty()) {
    RemoveTemporaryFile(file->temporary);
    NoteKeeping(file->temporary, false);
  }
  file->temporary.clear();
}

namespace {

// A folder beneath the current one, held open with every folder on the way
// to it: each opened without following a reparse point and without sharing
// its deletion, so that none can be renamed, removed or replaced by a link
// while the file is made and named. The path from the current folder, which
// the held folders keep meaning the same, reaches the file.
struct HeldFolders {
  std::string path;  // "" for the current folder
  std::vector<HANDLE> handles;
};

HeldFolders& HeldOf(intptr_t handle) { return *reinterpret_cast<HeldFolders*>(handle); }

std::string PathIn(intptr_t folder, const std::string& name) { return JoinPath(HeldOf(folder).path, name); }

// How a folder on the way is opened: itself, never what a reparse point
// leads to; its deletion and renaming not shared. Windows leaves a handle
// that may only look at attributes out of the sharing, so it may list the
// folder too.
HANDLE OpenFolderItself(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What an open file is, itself.
std::optional<FILE_ATTRIBUTE_TAG_INFO> TagOf(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return std::nullopt;
  return tag;
}

void Release(HeldFolders* held) {
  for (const HANDLE handle : held->handles) CloseHandle(handle);
  delete held;
}

}  // namespace

std::optional<Folder> OpenFoldersBeneath(const std::string& folders, std::string* reason) {
  const bool fromTheTop = !folders.empty() && IsSeparator(folders[0]);
  if (fromTheTop || folders.find(':') != std::string::npos) {
    *reason = ShownName(folders) + ": is not beneath the current folder";
    return std::nullopt;
  }
  auto* held = new HeldFolders;
  size_t start = 0;
  for (size_t end = 0; start <= folders.size(); start = end + 1) {
    end = start;
    while (end < folders.size() && !IsSeparator(folders[end])) ++end;
    const std::string name = folders.substr(start, end - start);
    if (name.empty() || name == ".") continue;
    const std::string walked = folders.substr(0, end);
    if (name == "..") {
      *reason = ShownName(walked) + ": is not beneath the current folder";
      Release(held);
      return std::nullopt;
    }
    held->path = held->path.empty() ? name : held->path + "\\" + name;
    const HANDLE handle = OpenFolderItself(SystemPath(held->path));
    if (handle == INVALID_HANDLE_VALUE) {
      *reason = ShownName(walked) + ": " + FileReason(GetLastError());
      Release(held);
      return std::nullopt;
    }
    held->handles.push_back(handle);
    const std::optional<FILE_ATTRIBUTE_TAG_INFO> tag = TagOf(handle);
    if (!tag) {
      *reason = ShownName(walked) + ": " + FileReason(GetLastError());
      Release(held);
      return std::nullopt;
    }
    if ((tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      *reason = ShownName(walked) + ": is a link (a reparse point), which is not followed";
      Release(held);
      return std::nullopt;
    }
    if ((tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *reason = ShownName(walked) + ": " + SystemReason(ENOTDIR);
      Release(held);
      return std::nullopt;
    }
  }
  return Folder{reinterpret_cast<intptr_t>(held)};
}

void CloseFolder(Folder* folder) {
  if (folder->handle == -1 || folder->handle == 0) return;
  Release(&HeldOf(std::exchange(folder->handle, -1)));
}

std::optional<FileFacts> FactsOfNameIn(const Folder& folder, const std::string& name) {
  const std::wstring path = SystemPath(PathIn(folder.handle, name));
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return FileFacts{false, false, 0, 0644, std::nullopt, true};  // something, that is no plain file
  }
  FileFacts facts;
  const std::optional<FILE_ATTRIBUTE_TAG_INFO> tag = TagOf(handle);
  BY_HANDLE_FILE_INFORMATION information;
  if (tag && (tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && GetFileType(handle) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(handle, &information)) {
    facts.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.directory;
    if (facts.regular) {
      facts.size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
      facts.identity = IdentityOf(information);
    }
  }
  CloseHandle(handle);
  return facts;
}

bool MayWriteIn(const Folder& folder, const std::string& name, std::string* reason) {
  return MayWrite(PathIn(folder.handle, name), reason);
}

std::optional<int> OpenInPlaceIn(const Folder& folder, const std::string& name, std::string* reason) {
  const std::wstring path = SystemPath(PathIn(folder.handle, name));
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *reason = FileReason(GetLastError());
    return std::nullopt;
  }
  const std::optional<FILE_ATTRIBUTE_TAG_INFO> tag = TagOf(handle);
  if (!tag || (tag->FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    *reason = "it is no longer a regular file";
    CloseHandle(handle);
    return std::nullopt;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    *reason = SystemReason(errno);
    CloseHandle(handle);
    return std::nullopt;
  }
  return fd;
}

Creation CreateNewFileIn(const Folder& folder, const std::string& name, unsigned permissions, bool keepExisting,
                         NewFile* file, std::string* reason) {
  const Creation created = CreateNewFile(PathIn(folder.handle, name), permissions, keepExisting, file, reason);
  if (created == Creation::kCreated) file->folder = folder.handle;
  return created;
}

MoveResult NameNewFileIn(NewFile* file, const std::string& name, bool replace, std::string* reason) {
  return NameNewFile(file, PathIn(file->folder, name), replace, reason);
}

}  // namespace tool
