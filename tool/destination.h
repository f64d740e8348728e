// Where output goes. Standard output and names that are not plain regular
// files (devices, pipes, links, such as /dev/null or /dev/stdout) are written
// directly. A regular file is written as a temporary file beside it, which
// takes the name in one step at the end; until then the name keeps what it
// held, and an interruption or failure leaves nothing behind.
#pragma once

#include <optional>
#include <string>

#include "platform.h"

namespace tool {

enum class MoveMode {
  kReplace,     // what is under the name is replaced, itself (a link is not followed)
  kNeverReplace // anything under the name, even a dangling link, stops the move
};

class Destination {
 public:
  static Destination StandardOutput();
  // A file the user named: devices, pipes and links are written directly.
  static Destination NamedFile(const std::string& path);
  // A name from the begin line, in a folder: always moved into place.
  static Destination FileInFolder(const std::string& path, MoveMode mode);

  Destination(Destination&& other) noexcept;
  Destination& operator=(Destination&&) = delete;
  ~Destination();  // removes a temporary file that was never moved into place

  const std::string& label() const { return label_; }
  bool movedIntoPlace() const { return moved_; }
  // Whether writing would land in `input`, a regular file, by device and inode.
  // For a file moved into place only where the input cannot be replaced once
  // read to its end (on Windows, standard input).
  bool WouldWriteOnto(const FileFacts& input) const;

  bool Open(std::string* reason);
  int fd() const { return fd_; }
  // The temporary file, while there is one: "" otherwise.
  const std::string& temporaryPath() const { return temporary_; }

  // Closes what was opened; a temporary file first gets `permissions`, less
  // the umask, as a file created with them would.
  bool Close(unsigned permissions, std::string* reason);
  // Gives the temporary file its name.
  MoveResult Finish(std::string* reason);

 private:
  Destination(std::string path, std::string label, bool standard, bool moved, MoveMode mode);
  void Abandon();

  std::string path_;
  std::string label_;
  bool standard_;
  bool moved_;
  MoveMode mode_;
  int fd_ = -1;
  std::string temporary_;
};

}  // namespace tool
