#include "platform.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tool {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

#if defined(_WIN32)
std::string WindowsReason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
  return length > 0 ? std::string(text, length) : "system error " + std::to_string(error);
}
#endif

}  // namespace

namespace {

// Holds back SIGINT, SIGTERM and SIGHUP while it lives.
class HeldInterrupts {
 public:
#if defined(_WIN32)
  HeldInterrupts() {}
#else
  HeldInterrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
    sigprocmask(SIG_BLOCK, &interrupts, &old_);
  }
  ~HeldInterrupts() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
#endif
};

}  // namespace

void UseBinaryStandardStreams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void IgnoreBrokenPipe() {
#if !defined(_WIN32)
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool StandardErrorIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

std::string ExecutableDirectory() {
#if defined(_WIN32)
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string full(path, length);
#else
  std::error_code error;
  const std::string full = std::filesystem::read_symlink("/proc/self/exe", error).string();
#endif
  return DirectoryOf(full);
}

namespace {

// How much of a path names its folder, separator included.
size_t FolderLength(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut != std::string::npos) return cut + 1;
#if defined(_WIN32)
  // "D:name" is a name in the current folder of drive D.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return 2;
#endif
  return 0;
}

}  // namespace

std::string BaseName(const std::string& path) { return path.substr(FolderLength(path)); }

std::string DirectoryOf(const std::string& path) { return path.substr(0, FolderLength(path)); }

std::string JoinPath(const std::string& directory, const std::string& name) {
  // A folder that ends in a separator, or a bare drive, takes the name as it is.
  return FolderLength(directory) == directory.size() ? directory + name : directory + "/" + name;
}

namespace {

#if defined(_WIN32)
using Stat = struct _stat64;  // sizes beyond 2 GiB in 32-bit builds too
int StatOfOpenFile(int fd, Stat* s) { return _fstat64(fd, s); }
int StatOfPath(const std::string& path, Stat* s) { return _stat64(path.c_str(), s); }
#else
using Stat = struct stat;
int StatOfOpenFile(int fd, Stat* s) { return fstat(fd, s); }
int StatOfPath(const std::string& path, Stat* s) { return stat(path.c_str(), s); }
#endif

FileFacts FactsOfStat(const Stat& s) {
  FileFacts facts;
  facts.regular = (s.st_mode & S_IFMT) == S_IFREG;
  facts.directory = (s.st_mode & S_IFMT) == S_IFDIR;
  facts.size = facts.regular && s.st_size > 0 ? static_cast<uint64_t>(s.st_size) : 0;
#if !defined(_WIN32)
  facts.permissions = static_cast<unsigned>(s.st_mode) & 0777u;
  facts.identity = std::make_pair(static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino));
#endif
  return facts;
}

#if defined(_WIN32)
// Windows' stat gives no inode: the volume and the file index name one file.
std::optional<std::pair<uint64_t, uint64_t>> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return std::make_pair(static_cast<uint64_t>(information.dwVolumeSerialNumber),
                        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}
#endif

}  // namespace

std::optional<FileFacts> FactsOfOpenFile(int fd, std::string* reason) {
  Stat s;
  if (StatOfOpenFile(fd, &s) != 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  FileFacts facts = FactsOfStat(s);
#if defined(_WIN32)
  if (facts.regular) facts.identity = IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
#endif
  return facts;
}

std::optional<FileFacts> FactsOfPath(const std::string& path) {
  Stat s;
  if (StatOfPath(path, &s) != 0) return std::nullopt;
  FileFacts facts = FactsOfStat(s);
#if defined(_WIN32)
  if (facts.regular) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    facts.identity = IdentityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
#endif
  return facts;
}

bool NameIsTaken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool IsWrittenDirectly(const std::string& path) {
#if defined(_WIN32)
  // Devices such as NUL and pipes have no place in a folder: asked, the
  // system says what a name is.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return true;
  }
#endif
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

#if defined(_WIN32)
namespace {
constexpr int kBinary = _O_BINARY;
constexpr int kOwnerOnly = _S_IREAD | _S_IWRITE;
int OpenFile(const char* path, int flags, int mode) { return _open(path, flags, mode); }
}  // namespace
#else
namespace {
constexpr int kBinary = 0;
constexpr int kOwnerOnly = 0600;
int OpenFile(const char* path, int flags, int mode) { return open(path, flags | O_CLOEXEC, mode); }
}  // namespace
#endif

namespace {

// Why `path` did not open, given the error of the open.
std::string WhyNotOpened(const std::string& path, int error) {
#if defined(_WIN32)
  // Windows opens no folder as a file and says only that access is denied.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = EISDIR;
  }
#else
  (void)path;
#endif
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


std::optional<int> CreateTemporaryBeside(const std::string& target, std::string* path, std::string* reason) {
#if defined(_WIN32)
  const unsigned long process = static_cast<unsigned long>(_getpid());
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  // Names only need to differ; exclusive creation settles any clash.
  static unsigned long counter = 0;
  const auto now = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".quorlin-%lu-%lx.tmp", process, (now + ++counter * 7919ul) & 0xFFFFFFul);
    *path = JoinPath(DirectoryOf(target), name);
    // No signal between creation and arming: none can leave the file behind,
    // nor remove a file of that name that is somebody else's.
    int fd = -1;
    int error = 0;
    {
      const HeldInterrupts held;
      fd = OpenFile(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary, kOwnerOnly);
      error = errno;
      if (fd >= 0) RemoveOnInterrupt(*path);
    }
    if (fd >= 0) return fd;
    if (error != EEXIST) {
      *reason = SystemReason(error);
      return std::nullopt;
    }
  }
  *reason = SystemReason(EEXIST);
  return std::nullopt;
}

std::optional<size_t> ReadSome(int fd, char* bytes, size_t size, std::string* reason) {
  for (;;) {
#if defined(_WIN32)
    const int got = _read(fd, bytes, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
#else
    const ssize_t got = read(fd, bytes, size);
#endif
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    *reason = SystemReason(errno);
    return std::nullopt;
  }
}

bool WriteAll(int fd, const char* bytes, size_t size, std::string* reason) {
  while (size > 0) {
#if defined(_WIN32)
    const int wrote = _write(fd, bytes, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
#else
    const ssize_t wrote = write(fd, bytes, size);
#endif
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
#if defined(_WIN32)
  const int closed = _close(fd);
#else
  const int closed = close(fd);
#endif
  if (closed != 0) {
    *reason = SystemReason(errno);
    return false;
  }
  return true;
}

void InputDescriptor::Close() {
  std::string ignored;
  if (fd_ != kStandardInput && fd_ >= 0) CloseFile(fd_, &ignored);
  fd_ = -1;
}

void GiveNewFileMode(int fd) {
#if defined(_WIN32)
  (void)fd;
#else
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
#endif
}

void RemoveTemporaryFile(const std::string& path) {
  const HeldInterrupts held;
  std::remove(path.c_str());
  KeepOnInterrupt();
}

namespace {

#if !defined(_WIN32)
// How link says that the file system has no hard links.
bool CannotLink(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

MoveResult RenameReplacing(const std::string& from, const std::string& to, std::string* reason) {
  if (rename(from.c_str(), to.c_str()) == 0) return MoveResult::kMoved;
  *reason = SystemReason(errno);
  return MoveResult::kFailed;
}
#endif

MoveResult Move(const std::string& from, const std::string& to, bool replace, std::string* reason) {
#if defined(_WIN32)
  if (MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return MoveResult::kMoved;
  const DWORD error = GetLastError();
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return MoveResult::kNameTaken;
  *reason = WindowsReason(error);
  return MoveResult::kFailed;
#else
  if (replace) return RenameReplacing(from, to, reason);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveResult::kMoved;
  if (errno == EEXIST) return MoveResult::kNameTaken;
  // Some file systems cannot do it in one call; a hard link never replaces either.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    *reason = SystemReason(errno);
    return MoveResult::kFailed;
  }
#endif
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return MoveResult::kMoved;
  }
  if (errno == EEXIST) return MoveResult::kNameTaken;
  if (!CannotLink(errno)) {
    *reason = SystemReason(errno);
    return MoveResult::kFailed;
  }
  // A file system with neither (some network and user-space ones): the name
  // is looked at first, so only a file made in between could be replaced,
  // rather than the work being lost on every such file system.
  if (NameIsTaken(to)) return MoveResult::kNameTaken;
  return RenameReplacing(from, to, reason);
#endif
}

}  // namespace

MoveResult MoveIntoPlace(const std::string& from, const std::string& to, bool replace, std::string* reason) {
  const HeldInterrupts held;
  const MoveResult result = Move(from, to, replace, reason);
  if (result == MoveResult::kMoved) KeepOnInterrupt();
  return result;
}

namespace {

char armedPath[4096];
std::atomic<bool> armed{false};

#if !defined(_WIN32)
extern "C" void RemoveArmedFileAndStop(int signal) {
  if (armed.load()) unlink(armedPath);
  // The signal ends the program as it would have without this handler.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void CatchInterrupts() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
    struct sigaction handler {};
    handler.sa_handler = RemoveArmedFileAndStop;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
}
#else
void CatchInterrupts() {}
#endif

}  // namespace

void RemoveOnInterrupt(const std::string& path) {
  CatchInterrupts();
  armed.store(false);
  if (path.size() >= sizeof armedPath) return;
  std::memcpy(armedPath, path.c_str(), path.size() + 1);
  armed.store(true);
}

void KeepOnInterrupt() { armed.store(false); }

}  // namespace tool
