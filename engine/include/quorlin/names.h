// Names as UU text carries them: the begin line's name field may hold folders,
// written by whichever system made the text. What counts as a folder
// separator is the reader's rule; the part after the last one is the name.
#pragma once

#include <string_view>

namespace quorlin {

// Every separator of the systems UU text comes from: "/" (Unix), "\" (DOS and
// Windows), ":" (a drive, and the classic Mac OS).
constexpr std::string_view kAnySeparator = "/\\:";

// How much of `path` names its folders, the last separator included.
inline size_t FolderPartLength(std::string_view path, std::string_view separators) {
  const size_t cut = path.find_last_of(separators);
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// The part of `path` after its last separator.
inline std::string_view BaseName(std::string_view path, std::string_view separators) {
  return path.substr(FolderPartLength(path, separators));
}

}  // namespace quorlin
