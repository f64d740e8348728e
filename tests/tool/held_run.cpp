#include "held_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "tool_runner.h"

namespace quorlin::test {

namespace {

// Whether descriptor `fd` of `pid` was opened for writing, by its flags.
bool OpenForWriting(pid_t pid, const std::string& fd) {
  std::ifstream info(fs::path("/proc") / std::to_string(pid) / "fdinfo" / fd);
  for (std::string word; info >> word;) {
    if (word == "flags:") {
      unsigned long flags = 0;
      info >> std::oct >> flags;
      return (flags & O_ACCMODE) != O_RDONLY;
    }
  }
  return false;
}

}  // namespace

fs::path FileBeingWritten(pid_t pid, const fs::path& folder, uintmax_t least, const std::vector<std::string>& ignored) {
  const fs::path descriptors = fs::path("/proc") / std::to_string(pid) / "fd";
  const std::string inside = fs::canonical(folder).string() + "/";
  for (int wait = 0; wait < 500; ++wait) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      std::error_code unreadable;
      // "/folder/name", or "/folder/#12345 (deleted)" for a file without a name.
      const std::string target = fs::read_symlink(entry.path(), unreadable).string();
      if (unreadable || target.compare(0, inside.size(), inside) != 0) continue;
      if (!OpenForWriting(pid, entry.path().filename().string())) continue;
      const std::string name = target.substr(inside.size());
      if (name.find('/') != std::string::npos) continue;
      bool skip = false;
      for (const std::string& other : ignored) skip = skip || name == other;
      if (skip) continue;
      const uintmax_t size = fs::file_size(entry.path(), unreadable);
      if (!unreadable && size >= least) return entry.path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

HeldRun::HeldRun(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& errors,
                 const std::vector<std::pair<std::string, std::string>>& environment) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
  std::vector<std::string> words = ToolCommand();
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string errorsPath = errors.string();
  const std::string folderPath = folder.string();
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[0], 0);
    close(ends[0]);
    close(ends[1]);
    const int errorsFile = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorsFile >= 0) dup2(errorsFile, 2);
    if (chdir(folderPath.c_str()) != 0) _exit(126);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(ends[0]);
  if (child < 0) {
    close(ends[1]);
    return;
  }
  child_ = child;
  feed_ = ends[1];
}

HeldRun::~HeldRun() {
  if (child_ > 0 && !waited_) {
    kill(child_, SIGKILL);
    Wait();
  }
  if (feed_ >= 0) close(feed_);
}

bool HeldRun::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (feed_ < 0) return false;
    const ssize_t wrote = send(feed_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

void HeldRun::EndInput() {
  if (feed_ >= 0) close(std::exchange(feed_, -1));
}

void HeldRun::Signal(int signal) {
  if (child_ > 0 && !waited_) kill(child_, signal);
}

bool HeldRun::EndsWithin(double seconds) {
  if (child_ <= 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!waited_ && std::chrono::steady_clock::now() < end) {
    if (waitpid(child_, &status_, WNOHANG) == child_) waited_ = true;
    if (!waited_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return waited_;
}

int HeldRun::Wait() {
  EndInput();
  if (child_ <= 0) return -1;
  if (!waited_ && waitpid(child_, &status_, 0) == child_) waited_ = true;
  return status_;
}

}  // namespace quorlin::test
