// The tool's operating-system layer on Linux and other Unix systems: POSIX
// calls, and Linux's own where they exist.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform.h"

namespace tool {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// Holds back SIGINT, SIGTERM and SIGHUP while it lives.
class HeldInterrupts {
 public:
  HeldInterrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
    sigprocmask(SIG_BLOCK, &interrupts, &old_);
  }
  ~HeldInterrupts() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::string NameAsText(const std::string& bytes) { return bytes; }

void WriteToStandardError(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void UseBinaryStandardStreams() {}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

std::string_view FolderSeparators() { return "/\\"; }

const char* SystemLineEndName() { return "lf"; }

std::optional<std::string> WhySystemRefusesName(const std::string&) { return std::nullopt; }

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

namespace {
int OpenFile(const char* path, int flags, int mode) { return open(path, flags | O_CLOEXEC, mode); }
}  // namespace

std::optional<int> OpenForReading(const std::string& path, std::string* reason) {
  const int fd = OpenFile(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  return fd;
}

std::optional<int> OpenForWriting(const std::string& path, std::string* reason) {
  const int fd = OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  return fd;
}


std::optional<int> CreateTemporaryBeside(const std::string& target, std::string* path, std::string* reason) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = JoinPath(DirectoryOf(target), TemporaryFileName());
    // No signal between creation and arming: none can leave the file behind,
    // nor remove a file of that name that is somebody else's.
    int fd = -1;
    int error = 0;
    {
      const HeldInterrupts held;
      fd = OpenFile(path->c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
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

void GiveCreatedFileMode(int fd, unsigned permissions) {
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, static_cast<mode_t>(permissions & 0777u) & ~mask);
}

void RemoveTemporaryFile(const std::string& path) {
  const HeldInterrupts held;
  std::remove(path.c_str());
  KeepOnInterrupt();
}

namespace {

// How link says that the file system has no hard links.
bool CannotLink(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

MoveResult RenameReplacing(const std::string& from, const std::string& to, std::string* reason) {
  if (rename(from.c_str(), to.c_str()) == 0) return MoveResult::kMoved;
  *reason = SystemReason(errno);
  return MoveResult::kFailed;
}

MoveResult Move(const std::string& from, const std::string& to, bool replace, std::string* reason) {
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
