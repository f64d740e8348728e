#include "file_permissions.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace quorlin {

#if defined(__unix__) || defined(__APPLE__)

namespace {

// Linux reports the umask without changing it; elsewhere it is read by
// setting it and putting it back at once.
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned int value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &value) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(value);
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace

void ApplyFileMode(const char* path, int32_t mode) {
  if (path == nullptr || *path == '\0') return;
  // Looked at before opening, since opening a device can have effects of its
  // own; checked again on the open file, which is what is changed.
  struct stat named;
  if (lstat(path, &named) != 0 || !S_ISREG(named.st_mode)) return;
  bool readable = true;
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#if defined(__linux__) && defined(O_PATH)
  // Its owner may change the mode of a file it may not read (a mode such as
  // 044 or 0). A path descriptor needs no access to the file, and its mode is
  // changed through the descriptor's own name, which stays on that file.
  if (fd < 0 && errno == EACCES) {
    fd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    readable = false;
  }
#endif
  if (fd < 0) return;
  struct stat opened;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    const mode_t bits = static_cast<mode_t>(mode) & 0777 & ~CurrentUmask();
    if (readable) {
      (void)fchmod(fd, bits);
    } else {
      char own[32];
      std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
      (void)chmod(own, bits);
    }
  }
  close(fd);
}

#else

void ApplyFileMode(const char*, int32_t) {}

#endif

}  // namespace quorlin
