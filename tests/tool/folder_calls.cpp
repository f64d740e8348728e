// A library that, preloaded into the tool, takes away what uudecode uses to
// write beneath the current folder where a system may lack it: openat2
// (QUORLIN_NO_OPENAT2: ENOSYS, as from an older kernel), and unnamed files
// made through a folder's descriptor (QUORLIN_NO_UNNAMED_FILES_IN_FOLDERS:
// EOPNOTSUPP from openat with O_TMPFILE, as from a file system without them).
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {

long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long words[6];
  for (long& word : words) word = va_arg(arguments, long);
  va_end(arguments);
#if defined(SYS_openat2)
  if (number == SYS_openat2 && std::getenv("QUORLIN_NO_OPENAT2") != nullptr) {
    errno = ENOSYS;
    return -1;
  }
#endif
  using Call = long (*)(long, ...);
  static const auto next = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "syscall"));
  return next(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}

namespace {
int OpenAtOrRefuse(const char* symbol, int folder, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("QUORLIN_NO_UNNAMED_FILES_IN_FOLDERS") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using OpenAt = int (*)(int, const char*, int, ...);
  const auto next = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol));
  return next(folder, path, flags, mode);
}

mode_t ModeOf(int flags, va_list arguments) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}
}  // namespace

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAtOrRefuse("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAtOrRefuse("openat64", folder, path, flags, mode);
}

}  // extern "C"
