#include "files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quorlin::test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

namespace {

// Ended by a dot, which no test name holds, so that no test's prefix begins
// another's and one test's clean-up never reaches another's files.
std::string TestPrefix() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = info == nullptr ? "q" : std::string(info->test_suite_name()) + "_" + info->name();
  std::replace(prefix.begin(), prefix.end(), '/', '_');
  return prefix + ".";
}

}  // namespace

std::string TempPath(const std::string& name) { return ::testing::TempDir() + TestPrefix() + name; }

void RemoveEarlierRunsFiles() {
  // The scratch folder outlives a run: a file or folder the last run left
  // under a test's names would otherwise decide what the test sees.
  const std::string prefix = TestPrefix();
  std::error_code error;
  for (fs::directory_iterator it(::testing::TempDir(), error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().rfind(prefix, 0) == 0) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

}  // namespace quorlin::test
