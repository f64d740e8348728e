// The tool run as a child process whose input the test gives piece by piece,
// so that the run can be held at any stage: what it has written looked at
// from outside, a signal sent, the rest of the input given or not. Linux and
// other systems with /proc only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlin::test {

namespace fs = std::filesystem;

// The file a running process `pid` has open for writing in `folder`, named
// or not, as /proc/PID/fd/N (which leads to the file itself, with or without
// a name), once it holds at least `least` bytes; "" when there is none within
// five seconds. Files named in `ignored` are not looked at.
fs::path FileBeingWritten(pid_t pid, const fs::path& folder, uintmax_t least,
                          const std::vector<std::string>& ignored = {"stderr.txt"});

class HeldRun {
 public:
  // Starts the tool with `arguments` in `folder`, its standard input a socket
  // that Feed writes, its standard error into `errors`, with `environment`
  // added to its own, without core files.
  HeldRun(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& errors,
          const std::vector<std::pair<std::string, std::string>>& environment = {});
  ~HeldRun();  // a tool still running is killed
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  pid_t pid() const { return child_; }
  // False when the tool no longer reads (it ended).
  bool Feed(std::string_view bytes);
  void EndInput();
  void Signal(int signal);
  // Whether the tool ends within `seconds` with its input still open.
  bool EndsWithin(double seconds);
  // The status waitpid gives; the input ends first.
  int Wait();

 private:
  pid_t child_ = -1;
  int feed_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace quorlin::test
