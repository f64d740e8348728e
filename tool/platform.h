// What the tool needs of the operating system beyond the C and C++ libraries,
// one implementation a system: platform_posix.cpp (Linux and other Unix
// systems) and platform_windows.cpp, and what both share in paths.cpp. Every
// failure comes back with the system's reason as text. Paths and names are
// UTF-8 on Windows too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// The command line's words (Windows gives them as wide characters, here
// made UTF-8).
std::vector<std::string> CommandLineWords(int argc, char** argv);
// A begin line's name as the text the file functions take: on Windows, bytes
// that are not valid UTF-8 are read in the ANSI code page.
std::string NameAsText(const std::string& bytes);
// A message on standard error (a Windows console is given its characters).
void WriteToStandardError(const std::string& text);

void UseBinaryStandardStreams();  // no line-end translation on Windows
void IgnoreBrokenPipe();          // a closed pipe gives a failed write, not a silent death
bool StandardErrorIsTerminal();
unsigned long ProcessId();

// Paths, by this system's rules.
std::string_view FolderSeparators();  // the characters that end a folder's name in a path
std::string BaseName(const std::string& path);
std::string DirectoryOf(const std::string& path);  // "" for a bare name
std::string JoinPath(const std::string& directory, const std::string& name);
// A hidden name for a temporary file, another on every call.
std::string TemporaryFileName();
// Why this system makes no file of `name` from a begin line, when it does not.
std::optional<std::string> WhySystemRefusesName(const std::string& name);

// The line end of the system's own text files: "lf" or "crlf".
const char* SystemLineEndName();

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// What the system says about an open file or a path.
struct FileFacts {
  bool regular = false;
  bool directory = false;
  uint64_t size = 0;
  unsigned permissions = 0644;  // the permission bits, on systems that keep them
  // Device and inode (on Windows, volume and file index) of a regular file:
  // equal identities are one file.
  std::optional<std::pair<uint64_t, uint64_t>> identity;
  // Whether a file moved into place can take this file's name once it is
  // read: not on Windows for standard input, which the shell holds open.
  bool replaceableOnceRead = true;
};
std::optional<FileFacts> FactsOfOpenFile(int fd, std::string* reason);
std::optional<FileFacts> FactsOfPath(const std::string& path);  // follows links
// Anything at all under the name, a dangling symbolic link included.
bool NameIsTaken(const std::string& path);
// An existing name that is not a plain regular file: a device, a pipe, a
// symbolic link, a folder. Such a name is written through, never replaced.
bool IsWrittenDirectly(const std::string& path);

std::optional<int> OpenForReading(const std::string& path, std::string* reason);
// Opens an existing device, pipe or link target for writing (created and
// emptied as a plain open would when it names a regular file).
std::optional<int> OpenForWriting(const std::string& path, std::string* reason);
// A new file beside `target`, in its folder, made with exclusive creation and
// readable by its owner alone; its path goes to `path`.
std::optional<int> CreateTemporaryBeside(const std::string& target, std::string* path, std::string* reason);

// Reads up to `size` bytes; 0 at the end; nothing on failure.
std::optional<size_t> ReadSome(int fd, char* bytes, size_t size, std::string* reason);
bool WriteAll(int fd, const char* bytes, size_t size, std::string* reason);
bool CloseFile(int fd, std::string* reason);

// An input's descriptor, closed at the latest when this ends; standard input
// is never closed.
class InputDescriptor {
 public:
  explicit InputDescriptor(int fd) : fd_(fd) {}
  InputDescriptor(const InputDescriptor&) = delete;
  InputDescriptor& operator=(const InputDescriptor&) = delete;
  ~InputDescriptor() { Close(); }
  int fd() const { return fd_; }
  void Close();

 private:
  int fd_;
};
// Gives an open file `permissions` masked with the umask, as creating it with
// them would have, on systems that keep permission bits.
void GiveCreatedFileMode(int fd, unsigned permissions);
// Removes a temporary file and disarms its removal on an interrupt.
void RemoveTemporaryFile(const std::string& path);

enum class MoveResult { kMoved, kNameTaken, kFailed };
// Moves `from` to `to` in one step. With `replace` an existing name is
// replaced itself (a link there is never followed); without it nothing that
// exists under `to` is touched. A moved file is no longer removed on an interrupt.
MoveResult MoveIntoPlace(const std::string& from, const std::string& to, bool replace, std::string* reason);

// While a path is armed, SIGINT, SIGTERM and SIGHUP remove that file before the
// signal ends the program. One path at a time; it is copied.
void RemoveOnInterrupt(const std::string& path);
void KeepOnInterrupt();

}  // namespace tool
