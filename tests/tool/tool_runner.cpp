#include "tool_runner.h"

#include <cstdlib>
#include <set>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace quorlin::test {

fs::path ToolPath() {
#if defined(_WIN32)
  char self[MAX_PATH];
  const fs::path program(std::string(self, GetModuleFileNameA(nullptr, self, MAX_PATH)));
#else
  const fs::path program = fs::read_symlink("/proc/self/exe");
#endif
  return program.parent_path() / QUORLIN_TOOL_NAME;
}

std::vector<std::string> ToolCommand() {
  std::vector<std::string> words;
#if defined(QUORLIN_TOOL_LAUNCHER)
  std::istringstream launcher(QUORLIN_TOOL_LAUNCHER);
  for (std::string word; launcher >> word;) words.push_back(word);
#endif
  words.push_back(ToolPath().string());
  return words;
}

bool CommandWorks(const std::string& command) {
#if defined(_WIN32)
  return std::system(("(" + command + ") > NUL 2>&1").c_str()) == 0;
#else
  return std::system(("(" + command + ") > /dev/null 2>&1").c_str()) == 0;
#endif
}

void ToolTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("tool_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  dir_ = fs::path(::testing::TempDir()) / name;
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

Outcome ToolTest::Shell(const std::string& line) {
  std::string tool;
  for (const std::string& word : ToolCommand()) tool += (tool.empty() ? "" : " ") + Quote(word);
  std::string command;
  size_t start = 0;
  for (size_t at; (at = line.find("quorlin", start)) != std::string::npos; start = at + 7) {
    command += line.substr(start, at - start) + tool;
  }
  command += line.substr(start);
  const fs::path errors = In("stderr.txt");
#if defined(_WIN32)
  // cmd.exe takes the outer quotes off a command line that holds several.
  command = "\"cd /d " + Quote(dir_) + " && " + command + " 2> " + Quote(errors) + "\"";
  const int status = std::system(command.c_str());
#else
  command = "cd " + Quote(dir_) + " && { " + command + "\n} 2> " + Quote(errors);
  const int raw = std::system(command.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  return {status, ReadFile(errors)};
}

std::string ToolTest::Listing(const fs::path& folder) const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "stderr.txt") names.insert(name);
  }
  std::string listing;
  for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

}  // namespace quorlin::test
