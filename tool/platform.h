// What the tool needs of the operating system beyond the C and C++ libraries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tool {

void UseBinaryStandardStreams();  // no line-end translation on Windows
void UseLargeBuffer(std::FILE* file);  // one buffer for the whole program, for the output
bool StandardErrorIsTerminal();
std::string ExecutableDirectory();  // with a trailing separator
std::optional<uint64_t> FileSize(const std::string& path);
bool PathExists(const std::string& path);
// An existing path that is not a regular file: a device, a pipe, a folder.
bool IsSpecialFile(const std::string& path);
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace tool
