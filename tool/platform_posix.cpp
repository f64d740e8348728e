// The tool's operating-system layer on Linux and other Unix systems: POSIX
// calls, and Linux's own where they exist.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/xattr.h>
#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define QUORLIN_HAS_OPENAT2 1
#endif
#endif

#include "name_checks.h"
#include "platform.h"

namespace tool {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// The signals that end a run, which the tool catches to leave nothing behind.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

// Holds back the signals that end a run while it lives.
class HeldInterrupts {
 public:
  HeldInterrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : kEndingSignals) sigaddset(&interrupts, signal);
    sigprocmask(SIG_BLOCK, &interrupts, &old_);
  }
  ~HeldInterrupts() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

 private:
  sigset_t old_;
};

// What a signal that ends the program must undo first: the temporary file
// being written (a path, or a name in the folder `armedFolder`), and a
// display line without its line end.
char armedPath[PATH_MAX];
std::atomic<int> armedFolder{AT_FDCWD};
std::atomic<bool> armed{false};
std::atomic<bool> lineOpen{false};
// SIGPIPE was ignored when the tool started: a write to a pipe without reader
// then fails as any other write.
bool brokenPipeIgnored = false;

void CleanUpBeforeTheEnd() {
  if (armed.exchange(false)) unlinkat(armedFolder.load(), armedPath, 0);
  if (lineOpen.exchange(false)) {
    const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
}

// Ends the program by `signal` as it would have ended without the handler.
[[noreturn]] void EndBySignal(int signal) {
  CleanUpBeforeTheEnd();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the signal's default action ends the program
}

extern "C" void EndOnSignal(int signal) { EndBySignal(signal); }

void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
    struct sigaction handler {};
    handler.sa_handler = EndOnSignal;
    sigemptyset(&handler.sa_mask);
    for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    sigaction(signal, &handler, nullptr);
  }
}

// While a path is armed, an ending signal removes that file (relative to the
// folder `folder`, AT_FDCWD for a path) before it ends the program. One path
// at a time.
void RemoveOnInterrupt(int folder, const std::string& path) {
  CatchEndingSignals();
  armed.store(false);
  if (path.size() >= sizeof armedPath) return;
  std::memcpy(armedPath, path.c_str(), path.size() + 1);
  armedFolder.store(folder);
  armed.store(true);
}

void KeepOnInterrupt() { armed.store(false); }

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::string NameAsText(const std::string& bytes) { return bytes; }

void WriteToStandardError(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void UseBinaryStandardStreams() {}

void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the other way round, the stand-in fails every use of this one:
    // reads from standard input, writes to standard output and error.
    const int standIn = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (standIn >= 0 && standIn != fd) {
      dup2(standIn, fd);
      close(standIn);
    }
  }
}

void EndQuietlyOnBrokenPipe() {
  struct sigaction old {};
  sigaction(SIGPIPE, nullptr, &old);
  brokenPipeIgnored = old.sa_handler == SIG_IGN;
  // Ignored here, a broken pipe comes back from the write (EPIPE), which
  // then ends the program by the signal, after CleanUpBeforeTheEnd.
  std::signal(SIGPIPE, SIG_IGN);
  CatchEndingSignals();
}

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

void MarkOpenLine(bool open) { lineOpen.store(open); }

// Only "/" separates folders: "\" and ":" are characters of names here.
std::string_view FolderSeparators() { return "/"; }

const char* SystemLineEndName() { return "lf"; }

// C0 controls and DEL; C1 controls (U+0080 to U+009F) written in UTF-8, and a
// byte 0x80 to 0x9F that is not part of a UTF-8 character, which a terminal
// taking 8-bit controls obeys (0x9B starts a control sequence).
bool HoldsControlCharacter(std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte < 0x80) {
      ++at;
      continue;
    }
    uint32_t character = 0;
    const size_t length = Utf8Sequence(name.substr(at), &character);
    if (length == 0) {
      if (byte <= 0x9F) return true;
      ++at;
      continue;
    }
    if (character >= 0x80 && character <= 0x9F) return true;
    at += length;
  }
  return false;
}

std::optional<std::string> WhySystemRefusesName(const std::string&) { return std::nullopt; }

NameLimits NameLimitsIn(const std::string& directory) {
  const std::string folder = directory.empty() ? "." : directory;
  NameLimits limits;
  const long name = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name > 0) limits.name = static_cast<size_t>(name);
  const long path = pathconf(folder.c_str(), _PC_PATH_MAX);
  // The system's count holds the terminating zero byte.
  if (path > 1) limits.path = static_cast<size_t>(path - 1);
  return limits;
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

namespace {

using Stat = struct stat;
int StatOfOpenFile(int fd, Stat* s) { return fstat(fd, s); }
int StatOfPath(const std::string& path, Stat* s) { return stat(path.c_str(), s); }

FileFacts FactsOfStat(const Stat& s) {
  FileFacts facts;
  facts.regular = (s.st_mode & S_IFMT) == S_IFREG;
  facts.directory = (s.st_mode & S_IFMT) == S_IFDIR;
  facts.size = facts.regular && s.st_size > 0 ? static_cast<uint64_t>(s.st_size) : 0;
  facts.permissions = static_cast<unsigned>(s.st_mode) & 0777u;
  facts.identity = std::make_pair(static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino));
  facts.links = static_cast<uint64_t>(s.st_nlink);
  return facts;
}

}  // namespace

std::optional<FileFacts> FactsOfOpenFile(int fd, std::string* reason) {
  Stat s;
  if (StatOfOpenFile(fd, &s) != 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  return FactsOfStat(s);
}

std::optional<FileFacts> FactsOfPath(const std::string& path) {
  Stat s;
  if (StatOfPath(path, &s) != 0) return std::nullopt;
  return FactsOfStat(s);
}

bool NameIsTaken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool IsWrittenDirectly(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool MayWrite(const std::string& path, std::string* reason) {
  // By the rights the tool runs with, as opening it for writing would test them.
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

namespace {
int OpenFile(const char* path, int flags, int mode) { return open(path, flags | O_CLOEXEC | O_NOCTTY, mode); }

std::optional<int> Opened(int fd, std::string* reason) {
  if (fd < 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  return fd;
}
}  // namespace

std::optional<int> OpenForReading(const std::string& path, std::string* reason) {
  return Opened(OpenFile(path.c_str(), O_RDONLY, 0), reason);
}

std::optional<int> OpenForWriting(const std::string& path, std::string* reason) {
  return Opened(OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), reason);
}

std::optional<int> OpenInPlace(const std::string& path, std::string* reason) {
  // Never through a link that took the file's place since it was looked at.
  return Opened(OpenFile(path.c_str(), O_WRONLY | O_NOFOLLOW, 0), reason);
}

bool GivePermissions(int fd, unsigned permissions, std::string* reason) {
  if (fchmod(fd, static_cast<mode_t>(permissions)) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

unsigned NewFileModeUnderUmask() {
  // The umask can only be read by setting it; the tool runs one thread.
  const mode_t mask = umask(022);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

bool EmptyFile(int fd, std::string* reason) {
  if (ftruncate(fd, 0) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

std::optional<size_t> ReadSome(int fd, char* bytes, size_t size, std::string* reason) {
  for (;;) {
    const ssize_t got = read(fd, bytes, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    *reason = SystemReason(errno);
    return std::nullopt;
  }
}

bool WriteAll(int fd, const char* bytes, size_t size, std::string* reason) {
  while (size > 0) {
    const ssize_t wrote = write(fd, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno == EPIPE && !brokenPipeIgnored) EndBySignal(SIGPIPE);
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
  const int closed = close(fd);
  if (closed != 0) {
    *reason = SystemReason(errno);
    return false;
  }
  return true;
}

namespace {

std::string FolderOf(const std::string& target) {
  const std::string folder = DirectoryOf(target);
  return folder.empty() ? "." : folder;
}

// The descriptor a NewFile's folder stands for: AT_FDCWD for none, where the
// names are paths.
int FolderFd(intptr_t folder) { return folder < 0 ? AT_FDCWD : static_cast<int>(folder); }

// Errors that say a folder may not be written by the caller.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM; }

#if defined(__linux__) && defined(O_TMPFILE)
// Errors that say the file system (or the kernel) makes no unnamed files.
bool MakesNoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

std::string ProcessPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file `fd` the name `path` (relative to the folder `dir`);
// 0 or the error.
int LinkUnnamed(int fd, int dir, const std::string& path) {
  if (linkat(fd, "", dir, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // Without the right to link by descriptor, the same through the process's
  // own view of its descriptors.
  if (errno != ENOENT && errno != EPERM) return errno;
  if (linkat(AT_FDCWD, ProcessPathOf(fd).c_str(), dir, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// An unnamed file in `folder`, a path, or in the open folder `dir` when it is
// one; -1 with `error` when there is none, or when it could never take a name
// (neither way of linking it is there).
int CreateUnnamed(int dir, const std::string& folder, mode_t mode, int* error) {
  const int fd = dir == AT_FDCWD ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)
                                 : openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  *error = errno;
  if (fd < 0) return -1;
  if (access(ProcessPathOf(fd).c_str(), F_OK) != 0) {
    close(fd);
    *error = EOPNOTSUPP;
    return -1;
  }
  return fd;
}
#endif

// A hidden file beside `target` (relative to the folder `dir`), created
// exclusively; armed for removal on an interrupt from the moment it exists.
int CreateNamed(int dir, const std::string& target, mode_t mode, std::string* path, int* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = JoinPath(DirectoryOf(target), TemporaryFileName());
    // No signal between creation and arming: none can leave the file behind,
    // nor remove a file of that name that is somebody else's.
    const HeldInterrupts held;
    const int fd = dir == AT_FDCWD ? OpenFile(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode)
                                   : openat(dir, path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                                                                    O_NOCTTY, mode);
    *error = errno;
    if (fd >= 0) {
      RemoveOnInterrupt(dir, *path);
      return fd;
    }
    if (*error != EEXIST) break;
  }
  path->clear();
  return -1;
}

#if defined(__linux__)
// The names of a file's extended attributes; nothing on failure.
std::optional<std::vector<std::string>> AttributeNames(ssize_t (*list)(const void*, char*, size_t),
                                                       const void* file) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = list(file, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP || errno == ENOSYS) return std::vector<std::string>();
      return std::nullopt;
    }
    std::vector<char> names(static_cast<size_t>(size) + 1);
    const ssize_t got = list(file, names.data(), static_cast<size_t>(size));
    if (got < 0 && errno == ERANGE) continue;  // grown in between
    if (got < 0) return std::nullopt;
    std::vector<std::string> result;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      result.emplace_back(names.data() + at);
      at += result.back().size() + 1;
    }
    return result;
  }
  return std::nullopt;
}

ssize_t ListOfPath(const void* path, char* names, size_t size) {
  return llistxattr(static_cast<const char*>(path), names, size);
}
ssize_t ListOfOpenFile(const void* fd, char* names, size_t size) {
  return flistxattr(*static_cast<const int*>(fd), names, size);
}

// Gives the new file `fd` exactly the extended attributes (access control
// lists included) of `path`: those it has copied, those it gained in its
// folder removed. False when one cannot be given.
bool GiveAttributesOf(const std::string& path, int fd) {
  const auto old = AttributeNames(ListOfPath, path.c_str());
  const auto gained = AttributeNames(ListOfOpenFile, &fd);
  if (!old || !gained) return false;
  for (const std::string& name : *gained) {
    bool kept = false;
    for (const std::string& oldName : *old) kept = kept || oldName == name;
    if (!kept && fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const std::string& name : *old) {
    const ssize_t size = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<size_t>(size) + 1);
    const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), static_cast<size_t>(size));
    if (got < 0 || fsetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) return false;
  }
  return true;
}

// A path to `name` in the open folder `dir` that reaches that folder itself,
// whatever became of the path that led to it: the attribute calls take no
// folder's descriptor.
std::string AttributePath(int dir, const std::string& name) {
  return dir == AT_FDCWD ? name : "/proc/self/fd/" + std::to_string(dir) + "/" + name;
}
#else
bool GiveAttributesOf(const std::string&, int) { return true; }
std::string AttributePath(int, const std::string& name) { return name; }
#endif

// Gives the new file `fd` what protects `old`, the file `name` in the folder
// `dir`: owner and group first (a change of owner clears the set-user-ID
// bit), its extended attributes, then its permission bits. False when it
// cannot have them all.
bool GiveProtectionsOf(int dir, const std::string& name, const Stat& old, int fd) {
  Stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (!GiveAttributesOf(AttributePath(dir, name), fd)) return false;
  if (fchmod(fd, old.st_mode & 07777) != 0) return false;
  // The system may quietly drop a bit (set-group-ID for a group the caller
  // is not in).
  if (fstat(fd, &now) != 0) return false;
  return (now.st_mode & 07777) == (old.st_mode & 07777) && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

// How link says that the file system has no hard links.
bool CannotLink(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

MoveResult RenameReplacing(int dir, const std::string& from, const std::string& to, std::string* reason) {
  if (renameat(dir, from.c_str(), dir, to.c_str()) == 0) return MoveResult::kMoved;
  *reason = SystemReason(errno);
  return MoveResult::kFailed;
}

bool NameIsTakenIn(int dir, const std::string& name) {
  Stat s;
  return fstatat(dir, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Moves `from` to `to`, both relative to the folder `dir`.
MoveResult Move(int dir, const std::string& from, const std::string& to, bool replace, std::string* reason) {
  if (replace) return RenameReplacing(dir, from, to, reason);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return MoveResult::kMoved;
  if (errno == EEXIST) return MoveResult::kNameTaken;
  // Some file systems cannot do it in one call; a hard link never replaces either.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    *reason = SystemReason(errno);
    return MoveResult::kFailed;
  }
#endif
  const int linked = dir == AT_FDCWD ? link(from.c_str(), to.c_str()) : linkat(dir, from.c_str(), dir, to.c_str(), 0);
  if (linked == 0) {
    unlinkat(dir, from.c_str(), 0);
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
  if (NameIsTakenIn(dir, to)) return MoveResult::kNameTaken;
  return RenameReplacing(dir, from, to, reason);
}

#if defined(__linux__) && defined(O_TMPFILE)
// Names the unnamed file `target` (relative to `dir`); with `replace`, over
// what is under the name, through a hidden name of its own for the two steps
// between (signals are held).
MoveResult NameUnnamed(NewFile* file, int dir, const std::string& target, bool replace, std::string* reason) {
  const HeldInterrupts held;
  int error = LinkUnnamed(file->fd, dir, target);
  if (error == 0) {
    if (!CloseFile(std::exchange(file->fd, -1), reason)) {
      unlinkat(dir, target.c_str(), 0);  // linking refuses an existing name: this one is the tool's
      return MoveResult::kCloseFailed;
    }
    return MoveResult::kMoved;
  }
  if (error != EEXIST) {
    *reason = SystemReason(error);
    return MoveResult::kFailed;
  }
  if (!replace) return MoveResult::kNameTaken;
  std::string hidden;
  for (int attempt = 0; attempt < 100; ++attempt) {
    hidden = JoinPath(DirectoryOf(target), TemporaryFileName());
    error = LinkUnnamed(file->fd, dir, hidden);
    if (error != EEXIST) break;
  }
  if (error != 0) {
    *reason = SystemReason(error);
    return MoveResult::kFailed;
  }
  if (!CloseFile(std::exchange(file->fd, -1), reason)) {
    unlinkat(dir, hidden.c_str(), 0);
    return MoveResult::kCloseFailed;
  }
  const MoveResult result = RenameReplacing(dir, hidden, target, reason);
  if (result != MoveResult::kMoved) unlinkat(dir, hidden.c_str(), 0);
  return result;
}
#endif

// CreateNewFile for `target`, relative to the folder `dir` (AT_FDCWD: a path).
Creation CreateNewFileAt(int dir, const std::string& target, unsigned permissions, bool keepExisting, NewFile* file,
                         std::string* reason) {
  Stat old{};
  const bool keeping =
      keepExisting && fstatat(dir, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  // A new file would take the name from the other links.
  if (keeping && old.st_nlink > 1) return Creation::kWriteInPlace;
  // A file that keeps another's protections is its owner's alone until it has
  // them all: another group than its owner's may not see it meanwhile.
  const mode_t mode = keeping ? (old.st_mode & 0700) : static_cast<mode_t>(permissions & 0777u);
  int fd = -1;
  int error = 0;
  file->folder = dir == AT_FDCWD ? -1 : dir;
#if defined(__linux__) && defined(O_TMPFILE)
  fd = CreateUnnamed(dir, FolderOf(target), mode, &error);
  if (fd < 0 && MakesNoUnnamedFiles(error)) fd = CreateNamed(dir, target, mode, &file->temporary, &error);
#else
  fd = CreateNamed(dir, target, mode, &file->temporary, &error);
#endif
  if (fd < 0) {
    if (keeping && FolderRefuses(error)) return Creation::kWriteInPlace;
    *reason = SystemReason(error);
    return Creation::kFailed;
  }
  file->fd = fd;
  if (keeping && !GiveProtectionsOf(dir, target, old, fd)) {
    DiscardNewFile(file);
    return Creation::kWriteInPlace;
  }
  return Creation::kCreated;
}

MoveResult NameNewFileAt(NewFile* file, int dir, const std::string& target, bool replace, std::string* reason) {
#if defined(__linux__) && defined(O_TMPFILE)
  if (file->temporary.empty()) return NameUnnamed(file, dir, target, replace, reason);
#endif
  const HeldInterrupts held;
  const MoveResult result = Move(dir, file->temporary, target, replace, reason);
  if (result == MoveResult::kMoved) {
    KeepOnInterrupt();
    file->temporary.clear();
  }
  return result;
}

}  // namespace

Creation CreateNewFile(const std::string& target, unsigned permissions, bool keepExisting, NewFile* file,
                       std::string* reason) {
  return CreateNewFileAt(AT_FDCWD, target, permissions, keepExisting, file, reason);
}

bool CloseNewFile(NewFile* file, std::string* reason) {
  if (file->temporary.empty() || file->fd < 0) return true;
  return CloseFile(std::exchange(file->fd, -1), reason);
}

MoveResult NameNewFile(NewFile* file, const std::string& target, bool replace, std::string* reason) {
  return NameNewFileAt(file, AT_FDCWD, target, replace, reason);
}

void DiscardNewFile(NewFile* file) {
  if (file->fd >= 0) close(std::exchange(file->fd, -1));
  if (!file->temporary.empty()) {
    const HeldInterrupts held;
    unlinkat(FolderFd(file->folder), file->temporary.c_str(), 0);
    KeepOnInterrupt();
    file->temporary.clear();
  }
}

// Folders beneath the current one, and files made through them.

std::optional<std::string> WhySystemRefusesPath(const std::string&) { return std::nullopt; }

namespace {

// How a folder on the way is opened: for looking up names in it and making
// files there, without the right to read it where the system allows.
#if defined(O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kFolderFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The folder names of `folders`, "" and "." left out; nothing when one is
// "..", or when the path starts at the top folder.
std::optional<std::vector<std::string>> FolderNames(const std::string& folders) {
  if (!folders.empty() && folders[0] == '/') return std::nullopt;
  std::vector<std::string> names;
  for (size_t start = 0; start < folders.size();) {
    size_t end = folders.find('/', start);
    if (end == std::string::npos) end = folders.size();
    const std::string name = folders.substr(start, end - start);
    if (name == "..") return std::nullopt;
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  return names;
}

// The folders opened one at a time, each from the one before, none through a
// link; on failure the folder as far as it got, and why.
std::optional<int> WalkFolders(const std::vector<std::string>& names, std::string* reason) {
  int fd = openat(AT_FDCWD, ".", kFolderFlags);
  if (fd < 0) {
    *reason = "\".\": " + SystemReason(errno);
    return std::nullopt;
  }
  std::string walked;
  for (const std::string& name : names) {
    walked += walked.empty() ? name : "/" + name;
    const int next = openat(fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
    const int error = errno;
    Stat s;
    const bool looked = fstatat(fd, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0;
    close(fd);
    Stat opened;
    if (next >= 0 && fstat(next, &opened) == 0 && S_ISDIR(opened.st_mode)) {
      fd = next;
      continue;
    }
    if (next >= 0) close(next);
    if (looked && S_ISLNK(s.st_mode)) {
      *reason = ShownName(walked) + ": is a symbolic link, which is not followed";
    } else if (looked && !S_ISDIR(s.st_mode)) {
      *reason = ShownName(walked) + ": " + SystemReason(ENOTDIR);
    } else {
      *reason = ShownName(walked) + ": " + SystemReason(next >= 0 ? ENOTDIR : error);
    }
    return std::nullopt;
  }
  return fd;
}

#if defined(QUORLIN_HAS_OPENAT2)
// The folders in one call, where the kernel has openat2: no link followed and
// nothing outside the current folder reached. Nothing where it cannot be
// asked (an older kernel, or a filter that forbids the call) or fails.
std::optional<int> OpenBeneath(const std::vector<std::string>& names) {
  std::string path = ".";
  for (const std::string& name : names) path += "/" + name;
  struct open_how how {};
  how.flags = static_cast<uint64_t>(kFolderFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd < 0) return std::nullopt;
  return static_cast<int>(fd);
}
#endif

}  // namespace

std::optional<Folder> OpenFoldersBeneath(const std::string& folders, std::string* reason) {
  const std::optional<std::vector<std::string>> names = FolderNames(folders);
  if (!names) {
    *reason = ShownName(folders) + ": is not beneath the current folder";
    return std::nullopt;
  }
  std::optional<int> fd;
#if defined(QUORLIN_HAS_OPENAT2)
  fd = OpenBeneath(*names);
#endif
  // Without openat2 (ENOSYS, or EPERM from a filter), and to tell which folder
  // failed and why where it failed: the same, one folder at a time.
  if (!fd) fd = WalkFolders(*names, reason);
  if (!fd) return std::nullopt;
  return Folder{*fd};
}

void CloseFolder(Folder* folder) {
  if (folder->handle >= 0) close(static_cast<int>(std::exchange(folder->handle, -1)));
}

std::optional<FileFacts> FactsOfNameIn(const Folder& folder, const std::string& name) {
  Stat s;
  if (fstatat(FolderFd(folder.handle), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FactsOfStat(s);
}

bool MayWriteIn(const Folder& folder, const std::string& name, std::string* reason) {
  if (faccessat(FolderFd(folder.handle), name.c_str(), W_OK, AT_EACCESS) == 0) return true;
  *reason = SystemReason(errno);
  return false;
}

std::optional<int> OpenInPlaceIn(const Folder& folder, const std::string& name, std::string* reason) {
  // Never through a link, and never waiting on a pipe that took the file's
  // place since it was looked at.
  const int fd = openat(FolderFd(folder.handle), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  Stat s;
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    *reason = "it is no longer a regular file";
    close(fd);
    return std::nullopt;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Creation CreateNewFileIn(const Folder& folder, const std::string& name, unsigned permissions, bool keepExisting,
                         NewFile* file, std::string* reason) {
  return CreateNewFileAt(FolderFd(folder.handle), name, permissions, keepExisting, file, reason);
}

MoveResult NameNewFileIn(NewFile* file, const std::string& name, bool replace, std::string* reason) {
  return NameNewFileAt(file, FolderFd(file->folder), name, replace, reason);
}

}  // namespace tool
