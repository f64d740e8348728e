// What the systems' layers share: paths split by the system's separators,
// temporary names, folders, and the input's descriptor.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "names.h"
#include "platform.h"

namespace tool {

std::string BaseName(const std::string& path) { return std::string(tool::BaseName(path, FolderSeparators())); }

std::string DirectoryOf(const std::string& path) {
  return path.substr(0, tool::FolderPartLength(path, FolderSeparators()));
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  // A folder that ends in a separator, or a bare drive, takes the name as it is.
  const bool ended = tool::FolderPartLength(directory, FolderSeparators()) == directory.size();
  return ended ? directory + name : directory + FolderSeparators().front() + name;
}

std::string TemporaryFileName() {
  // Names only need to differ; exclusive creation settles any clash.
  static unsigned long counter = 0;
  const auto now = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char name[64];
  std::snprintf(name, sizeof name, ".quorlin-%lu-%lx.tmp", ProcessId(), (now + ++counter * 7919ul) & 0xFFFFFFul);
  return name;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

void InputDescriptor::Close() {
  std::string ignored;
  if (fd_ != kStandardInput && fd_ >= 0) CloseFile(fd_, &ignored);
  fd_ = -1;
}

}  // namespace tool
