// Preloaded into the tool, this takes away what its unnamed files need. With
// QUORLIN_NO_UNNAMED_FILES set, open with O_TMPFILE fails as on a file system
// that makes no unnamed files (EOPNOTSUPP); with QUORLIN_NO_LINK_BY_DESCRIPTOR
// set, linkat with AT_EMPTY_PATH fails as it does for a caller without the
// right to link by descriptor on most kernels (ENOENT).
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Open = int (*)(const char*, int, ...);

int OpenOrRefuse(const char* symbol, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("QUORLIN_NO_UNNAMED_FILES") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
  return next(path, flags, mode);
}

mode_t ModeOf(int flags, va_list arguments) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenOrRefuse("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenOrRefuse("open64", path, flags, mode);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  if ((flags & AT_EMPTY_PATH) != 0 && std::getenv("QUORLIN_NO_LINK_BY_DESCRIPTOR") != nullptr) {
    errno = ENOENT;
    return -1;
  }
  using Link = int (*)(int, const char*, int, const char*, int);
  static const auto next = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
  return next(fromFolder, from, toFolder, to, flags);
}

}  // extern "C"
