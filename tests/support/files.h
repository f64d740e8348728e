// Files for the tests: whole files read and written as bytes, and scratch
// paths of the current test's own.
#pragma once

#include <filesystem>
#include <string>

namespace quorlin::test {

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Makes the file at `path` hold exactly `bytes`.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
bool FileExists(const std::string& path);

// A path in the scratch folder for the current test's file `name`. Tests run
// side by side, each in a process of its own, in one scratch folder per
// program: every name starts with the test's own name and a dot.
std::string TempPath(const std::string& name);
// Removes what an earlier run left under the current test's TempPath names.
void RemoveEarlierRunsFiles();

}  // namespace quorlin::test
