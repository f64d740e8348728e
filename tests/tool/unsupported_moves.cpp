// Preloaded into the tool, this makes the file system look like one that
// cannot rename without replacing (renameat2 fails with EINVAL, as on a file
// system that knows no flags) and, when QUORLIN_NO_HARD_LINKS is set, like one
// without hard links too (link fails with EPERM).
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

extern "C" {

int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}

int link(const char* from, const char* to) {
  if (std::getenv("QUORLIN_NO_HARD_LINKS") != nullptr) {
    errno = EPERM;
    return -1;
  }
  using Link = int (*)(const char*, const char*);
  static const auto next = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
  return next(from, to);
}

}  // extern "C"
