#include "tool_runner.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace quorlin::test {

namespace {

// How often a command whose shell, or whose only program, did not start is
// run before the test fails with that said. Such a failure says nothing of
// the tool: under Wine a new process fails, now and then, before any of its
// code runs, and the next start of the same program succeeds.
constexpr int kStartTries = 5;

void PauseBeforeTry(int tried) { std::this_thread::sleep_for(std::chrono::milliseconds(100 * tried)); }

#if defined(_WIN32)
// The status cmd.exe gives a command whose program it could not start (the
// tool's own statuses are 0 to 3).
constexpr int kProgramNotStarted = 9009;

std::string WindowsReason(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  return "Windows error " + std::to_string(error) + (length > 0 ? " (" + std::string(text, length) + ")" : "");
}

// Runs `command` through cmd.exe as std::system does, but tells a shell that
// did not start, of which nothing ran, from a status of the command: nothing
// is returned then, and `why` says why.
std::optional<int> RunShell(const std::string& command, std::string* why) {
  std::string shell;
  if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && *comspec != '\0') {
    shell = comspec;
  } else {
    char folder[MAX_PATH];
    shell = std::string(folder, GetSystemDirectoryA(folder, MAX_PATH)) + "\\cmd.exe";
  }
  std::string line = "\"" + shell + "\" /c " + command;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(shell.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    *why = "cannot start " + shell + ": " + WindowsReason(GetLastError());
    return std::nullopt;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  const bool known = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!known) {
    *why = "cannot get the status of " + shell + ": " + WindowsReason(GetLastError());
    return std::nullopt;
  }
  return static_cast<int>(status);
}
#else
std::optional<int> RunShell(const std::string& command, std::string* why) {
  const int raw = std::system(command.c_str());
  if (raw == -1) {
    *why = std::string("cannot start the shell: ") + std::strerror(errno);
    return std::nullopt;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

// RunShell, tried again while the shell does not start.
std::optional<int> RunShellTrying(const std::string& command, std::string* why) {
  for (int tried = 1;; ++tried) {
    const std::optional<int> status = RunShell(command, why);
    if (status || tried == kStartTries) return status;
    std::fprintf(stderr, "note: %s; trying again\n", why->c_str());
    PauseBeforeTry(tried);
  }
}

}  // namespace

std::string Said(const std::string& lines) {
#if defined(_WIN32)
  std::string out;
  for (char c : lines) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
#else
  return lines;
#endif
}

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
  const std::string line = "(" + command + ") > NUL 2>&1";
#else
  const std::string line = "(" + command + ") > /dev/null 2>&1";
#endif
  std::string why;
  const std::optional<int> status = RunShellTrying(line, &why);
  // Whether the command is there is the question, not whether a shell starts.
  if (!status) ADD_FAILURE() << "cannot find out whether `" << command << "` works: " << why;
  return status == 0;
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
  // A line of one command, whose program did not start, ran nothing but its
  // redirections, which do the same again: it may be run again whole. A line
  // of several may have run some of them.
  const bool oneCommand = line.find_first_of("&|") == std::string::npos;
#else
  command = "cd " + Quote(dir_) + " && { " + command + "\n} 2> " + Quote(errors);
#endif
  std::string why;
  for (int tried = 1;; ++tried) {
    // No message of an earlier command is taken for this one's.
    fs::remove(errors);
    const std::optional<int> status = RunShellTrying(command, &why);
    if (!status) break;
#if defined(_WIN32)
    if (*status == kProgramNotStarted) {
      std::string said = ReadFile(errors);
      while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
      why = "cmd.exe could not start a program of the line: " + said;
      if (oneCommand && tried < kStartTries) {
        std::fprintf(stderr, "note: %s; trying again\n", why.c_str());
        PauseBeforeTry(tried);
        continue;
      }
      break;
    }
#endif
    return {*status, ReadFile(errors)};
  }
  ADD_FAILURE() << "`" << line << "` did not run, which says nothing of the tool: " << why;
  return {-1, "did not run: " + why};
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

std::string InFolder(const std::string& folder, const std::string& name) {
#if defined(_WIN32)
  return folder + "\\" + name;
#else
  return folder + "/" + name;
#endif
}

}  // namespace quorlin::test
