// Paths cut at their folders: what counts as a folder separator is the
// caller's rule (the system's, see FolderSeparators); the part after the last
// one is the name.
#pragma once

#include <string_view>

namespace tool {

// How much of `path` names its folders, the last separator included.
inline size_t FolderPartLength(std::string_view path, std::string_view separators) {
  const size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// The part of `path` after its last separator.
inline std::string_view BaseName(std::string_view path, std::string_view separators) {
  return path.substr(FolderPartLength(path, separators));
}

}  // namespace tool
