// Where output goes. Standard output and names that are not plain regular
// files (devices, pipes, links, such as /dev/null or /dev/stdout) are written
// directly. A regular file is written as a new file in its folder, which takes
// the name in one step at the end; until then the name keeps what it held,
// and an interruption or failure leaves nothing behind. An existing file named
// by the user keeps what protects it: where a new file could not carry it all,
// the file is written in place instead.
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
  // A file the user named: devices, pipes and links are written directly; an
  // existing regular file keeps its permission bits, owner, group and
  // extended attributes, and one the caller may not write is refused.
  // With `exactMode`, the regular file written gets exactly the permission
  // bits it is opened with, whatever the umask, an existing one too where it
  // may (as POSIX's uudecode gives them); devices and pipes are left alone.
  static Destination NamedFile(const std::string& path, bool exactMode = false);
  // A name from the begin line, in a folder: always a new file moved into
  // place, with the permissions it is opened with.
  static Destination FileInFolder(const std::string& path, MoveMode mode);
  // A begin line's file as uudecode writes it: `name` in the open `folder`,
  // which the destination takes over, everything looked at and made through
  // that folder's handle; otherwise as NamedFile(path, true) has it, an
  // existing regular file keeping its protections. `label` is the path the
  // messages show. Nothing under the name is written through: the caller has
  // refused what is not a regular file.
  static Destination FileBeneath(Folder folder, const std::string& name, const std::string& label);

  Destination(Destination&& other) noexcept;
  Destination& operator=(Destination&&) = delete;
  ~Destination();  // removes a new file that never took its name

  const std::string& label() const { return label_; }

  enum class Opened { kOpened, kOntoInput, kFailed };
  // Opens the output; a new file gets `permissions`, less the umask, before
  // it holds a byte. Output that would be written directly onto `input`, a
  // regular file (by device and inode), is not opened: kOntoInput. A new file
  // is never the input: the input is read to its end first. On failure
  // `what` says what failed and why ("cannot create: ...").
  Opened Open(unsigned permissions, const FileFacts& input, std::string* what);
  int fd() const { return fd_; }

  // Ends the writing.
  bool Close(std::string* reason);
  // Gives a new file its name.
  MoveResult Finish(std::string* reason);

 private:
  enum class Kind { kStandard, kDirect, kNew, kInPlace };
  Destination(std::string path, Kind kind, bool keep, MoveMode mode, bool exactMode = false);
  // The file functions, by path or through the folder.
  std::optional<FileFacts> FactsOfTarget() const;
  bool TargetIsTaken() const;
  bool MayWriteTarget(std::string* reason) const;
  Creation CreateTarget(unsigned permissions, std::string* reason);
  std::optional<int> OpenTargetInPlace(std::string* reason) const;
  // Writes into the existing file; with `exactMode_` it takes `permissions`.
  Opened OpenInPlace(unsigned permissions, const FileFacts& input, std::string* what);
  void Abandon();

  std::string path_;
  std::string label_;
  Kind kind_;
  bool keep_;  // an existing file keeps its protections
  MoveMode mode_;
  bool exactMode_;
  int fd_ = -1;
  NewFile file_;
  std::optional<Folder> folder_;  // the open folder `path_` is a name in, when it is one
};

}  // namespace tool
