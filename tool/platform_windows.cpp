// The tool's operating-system layer on Windows: the C run-time's functions
// and Windows' own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cctype>

#include "name_checks.h"
#include "platform.h"

namespace tool {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

std::string WindowsReason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
  return length > 0 ? std::string(text, length) : "system error " + std::to_string(error);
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
  const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0);
  return numbered && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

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

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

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
  if (!MakesNoFileOf(name)) return std::nullopt;
  return "the begin line names " + ShownName(name) + ", which is not a file name on Windows";
}

namespace {

using Stat = struct _stat64;  // sizes beyond 2 GiB in 32-bit builds too
int StatOfOpenFile(int fd, Stat* s) { return _fstat64(fd, s); }
int StatOfPath(const std::string& path, Stat* s) { return _stat64(path.c_str(), s); }

FileFacts FactsOfStat(const Stat& s) {
  FileFacts facts;
  facts.regular = (s.st_mode & S_IFMT) == S_IFREG;
  facts.directory = (s.st_mode & S_IFMT) == S_IFDIR;
  facts.size = facts.regular && s.st_size > 0 ? static_cast<uint64_t>(s.st_size) : 0;
  return facts;
}

// Windows' stat gives no inode: the volume and the file index name one file.
std::optional<std::pair<uint64_t, uint64_t>> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return std::make_pair(static_cast<uint64_t>(information.dwVolumeSerialNumber),
                        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

}  // namespace

std::optional<FileFacts> FactsOfOpenFile(int fd, std::string* reason) {
  Stat s;
  if (StatOfOpenFile(fd, &s) != 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  FileFacts facts = FactsOfStat(s);
  if (facts.regular) facts.identity = IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  return facts;
}

std::optional<FileFacts> FactsOfPath(const std::string& path) {
  Stat s;
  if (StatOfPath(path, &s) != 0) return std::nullopt;
  FileFacts facts = FactsOfStat(s);
  if (facts.regular) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    facts.identity = IdentityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  return facts;
}

bool NameIsTaken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool IsWrittenDirectly(const std::string& path) {
  // Devices such as NUL and pipes have no place in a folder: asked, the
  // system says what a name is.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return true;
  }
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool MayWrite(const std::string& path, std::string* reason) {
  if (_access(path.c_str(), 2) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

namespace {
constexpr int kBinary = _O_BINARY;
constexpr int kOwnerOnly = _S_IREAD | _S_IWRITE;
int OpenFile(const char* path, int flags, int mode) { return _open(path, flags, mode); }
}  // namespace

namespace {

// Why `path` did not open, given the error of the open.
std::string WhyNotOpened(const std::string& path, int error) {
  // Windows opens no folder as a file and says only that access is denied.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = EISDIR;
  }
  return SystemReason(error);
}

}  // namespace

std::optional<int> OpenForReading(const std::string& path, std::string* reason) {
  const int fd = OpenFile(path.c_str(), O_RDONLY | kBinary, 0);
  if (fd < 0) {
    *reason = WhyNotOpened(path, errno);
    return std::nullopt;
  }
  return fd;
}

std::optional<int> OpenForWriting(const std::string& path, std::string* reason) {
  const int fd = OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kBinary, 0666);
  if (fd < 0) {
    *reason = WhyNotOpened(path, errno);
    return std::nullopt;
  }
  return fd;
}


std::optional<int> OpenInPlace(const std::string& path, std::string* reason) {
  const int fd = OpenFile(path.c_str(), O_WRONLY | kBinary, 0);
  if (fd < 0) {
    *reason = WhyNotOpened(path, errno);
    return std::nullopt;
  }
  return fd;
}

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

// A hidden temporary file beside the target, made with exclusive creation.
// Windows keeps no permission bits, and an existing file is replaced as a
// whole: nothing is written in place.
Creation CreateNewFile(const std::string& target, unsigned, bool, NewFile* file, std::string* reason) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    file->temporary = JoinPath(DirectoryOf(target), TemporaryFileName());
    const int fd = OpenFile(file->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary, kOwnerOnly);
    const int error = errno;
    if (fd >= 0) {
      file->fd = fd;
      return Creation::kCreated;
    }
    if (error != EEXIST) {
      file->temporary.clear();
      *reason = SystemReason(error);
      return Creation::kFailed;
    }
  }
  file->temporary.clear();
  *reason = SystemReason(EEXIST);
  return Creation::kFailed;
}

bool CloseNewFile(NewFile* file, std::string* reason) {
  if (file->fd < 0) return true;
  return CloseFile(std::exchange(file->fd, -1), reason);
}

MoveResult NameNewFile(NewFile* file, const std::string& target, bool replace, std::string* reason) {
  if (MoveFileExA(file->temporary.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    file->temporary.clear();
    return MoveResult::kMoved;
  }
  const DWORD error = GetLastError();
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return MoveResult::kNameTaken;
  *reason = WindowsReason(error);
  return MoveResult::kFailed;
}

// No handler removes a temporary file on an interrupt on Windows yet: an
// interrupted run leaves it behind.
void DiscardNewFile(NewFile* file) {
  if (file->fd >= 0) _close(std::exchange(file->fd, -1));
  if (!file->temporary.empty()) std::remove(file->temporary.c_str());
  file->temporary.clear();
}

}  // namespace tool
