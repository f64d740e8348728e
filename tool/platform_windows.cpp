// The tool's operating-system layer on Windows: the C run-time's functions
// and Windows' own. Paths and names are UTF-8 in the rest of the tool; they
// become wide characters here alone, in the wide form of every file function,
// and paths too long for the plain form take the "\\?\" one.
#include <windows.h>

#include <aclapi.h>
#include <shellapi.h>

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

#include "name_checks.h"
#include "platform.h"
#include "platform_windows.h"

namespace tool {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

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
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return SystemReason(EACCES);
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

// Paths from this length on take the "\\?\" form: the plain form ends at
// MAX_PATH, and 12 characters before it for a folder (room for an 8.3 name).
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

// A path for the wide file functions. One longer than the plain form takes is
// made whole ("." and "..", forward slashes and the current folder resolved,
// as the plain form does) and given in the "\\?\" form, which has no limit.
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

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> utf8;
  for (int i = 0; i < count; ++i) utf8.push_back(Utf8Of(words[i], std::wcslen(words[i])));
  LocalFree(words);
  return utf8;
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
std::string_view FolderSeparators() { return "/\\:"; }

const char* SystemLineEndName() { return "crlf"; }

bool HoldsControlCharacter(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Windows counts a name's length in UTF-16 units, not in the bytes the tool
// has: an overlong name is found out when the file is created.
NameLimits NameLimitsIn(const std::string&) { return {}; }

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
  return SystemReason(error);
}

std::optional<int> Open(const std::string& path, int flags, std::string* reason) {
  const std::wstring systemPath = SystemPath(path);
  const int fd = _wopen(systemPath.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *reason = WhyNotOpened(systemPath, errno);
    return std::nullopt;
  }
  return fd;
}

}  // namespace

std::optional<int> OpenForReading(const std::string& path, std::string* reason) {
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

// A hidden file beside `target`, made with exclusive creation, that only the
// user running the tool may open, and that a console event removes.
std::optional<int> CreateTemporaryBeside(const std::string& target, std::string* path, std::string* reason) {
  static OwnerOnly ownerOnly;
  HandleConsoleEvents();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = JoinPath(DirectoryOf(target), TemporaryFileName());
    const std::wstring systemPath = SystemPath(*path);
    const Guarded guarded;
    const HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      ownerOnly.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (_chsize(fd, 0) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

std::optional<size_t> ReadSome(int fd, char* bytes, size_t size, std::string* reason) {
  for (;;) {
    const int got = _read(fd, bytes, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    *reason = SystemReason(errno);
    return std::nullopt;
  }
}

bool WriteAll(int fd, const char* bytes, size_t size, std::string* reason) {
  while (size > 0) {
    const int wrote = _write(fd, bytes, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      *reason = SystemReason(wrote < 0 ? errno : ENOSPC);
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

// Windows keeps no permission bits, and an existing file is replaced as a
// whole: nothing is written in place.
Creation CreateNewFile(const std::string& target, unsigned, bool, NewFile* file, std::string* reason) {
  const std::optional<int> fd = CreateTemporaryBeside(target, &file->temporary, reason);
  if (!fd) {
    file->temporary.clear();
    return Creation::kFailed;
  }
  file->fd = *fd;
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

MoveResult Move(const std::wstring& from, const std::wstring& to, bool replace, std::string* reason) {
  // Windows replaces no read-only file, and the tool says so itself: no
  // system need be asked, and every one gives the same answer.
  if (replace && IsReadOnly(to)) {
    *reason = std::string(kReadOnly) + kNewOutputRemoved;
    return MoveResult::kFailed;
  }
  TakeFoldersProtections(from);
  if (MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return MoveResult::kMoved;
  const DWORD error = GetLastError();
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return MoveResult::kNameTaken;
  *reason = WindowsReason(error) + kNewOutputRemoved;
  return MoveResult::kFailed;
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
  const MoveResult result = Move(from, to, replace, reason);
  if (result == MoveResult::kMoved) {
    armed = false;
    file->temporary.clear();
  }
  return result;
}

void DiscardNewFile(NewFile* file) {
  if (file->fd >= 0) _close(std::exchange(file->fd, -1));
  if (!file->temporary.empty()) RemoveTemporaryFile(file->temporary);
  file->temporary.clear();
}

}  // namespace tool
