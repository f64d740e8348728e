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
// A standard descriptor that is closed at the start is taken by a stand-in
// that fails every read or write with "Bad file descriptor", so that no file
// the tool opens later becomes standard output by chance.
void HoldClosedStandardDescriptors();
// A write to a pipe whose reader has gone ends the program quietly, as the
// broken pipe's signal does (status 141 in a shell), once the display line is
// ended and any temporary file removed; where the signal was ignored at the
// start, the write fails with its reason instead.
void EndQuietlyOnBrokenPipe();
bool StandardErrorIsTerminal();
// Whether a display line without its line end is on standard error; a signal
// that ends the program ends that line first.
void MarkOpenLine(bool open);
unsigned long ProcessId();

// Paths, by this system's rules.
// The characters that end a folder's name in a path; the first joins one.
std::string_view FolderSeparators();
std::string BaseName(const std::string& path);
std::string DirectoryOf(const std::string& path);  // "" for a bare name
std::string JoinPath(const std::string& directory, const std::string& name);
// A hidden name for a temporary file, another on every call.
std::string TemporaryFileName();
// Whether a name holds a character that a terminal obeys rather than shows.
bool HoldsControlCharacter(std::string_view name);
// Why this system makes no file of `name` from a begin line, when it does not.
std::optional<std::string> WhySystemRefusesName(const std::string& name);
// Why this system writes nothing beneath the current folder for a begin line
// naming `path` (given whole, before it is split at separators), beyond what
// every system refuses (a path from the top folder, ".." as any folder): on
// Windows a drive ("C:x", "C:\x"), a root ("\x"), UNC and device paths
// ("\\server\share", "\\?\...", "\\.\..."), and ":" anywhere in it. Nothing on
// POSIX. The text is one clause, "the begin line names ..., which ...".
std::optional<std::string> WhySystemRefusesPath(const std::string& path);
// The longest name a file in `directory` ("" for the current folder) may
// have, and the longest path the system takes, in bytes, where it says.
struct NameLimits {
  std::optional<size_t> name;
  std::optional<size_t> path;
};
NameLimits NameLimitsIn(const std::string& directory);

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
  uint64_t links = 1;  // the names a regular file has, where the system says
  // Whether a file moved into place can take this file's name once it is
  // read: not on Windows for standard input, which the shell holds open.
  bool replaceableOnceRead = true;
};
std::optional<FileFacts> FactsOfOpenFile(int fd, std::string* reason);
std::optional<FileFacts> FactsOfPath(const std::string& path);  // follows links
// Anything at all under the name, a dangling symbolic link included.
bool NameIsTaken(const std::string& path);
// A folder under the name itself (not a link to one).
bool IsFolder(const std::string& path);
// An existing name that is not a plain regular file: a device, a pipe, a
// symbolic link, a folder. Such a name is written through, never replaced.
bool IsWrittenDirectly(const std::string& path);
// Whether the caller may write the existing file `path`; the reason when not.
bool MayWrite(const std::string& path, std::string* reason);

std::optional<int> OpenForReading(const std::string& path, std::string* reason);
// Opens an existing device, pipe or link target for writing (created and
// emptied as a plain open would when it names a regular file).
std::optional<int> OpenForWriting(const std::string& path, std::string* reason);
// Opens an existing regular file for writing into it, as it is.
std::optional<int> OpenInPlace(const std::string& path, std::string* reason);
// Gives an open file exactly these permission bits (nothing to do on Windows).
bool GivePermissions(int fd, unsigned permissions, std::string* reason);
// What a new file gets from 0666 under the umask (on Windows 0644): the mode
// other encoders write for standard input.
unsigned NewFileModeUnderUmask();
// Cuts an open file to nothing.
bool EmptyFile(int fd, std::string* reason);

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

// A file made in the folder of the file it is to become, that takes that
// name only when the work is done. On Linux it has no name at all until then
// (where the file system can make such a file); elsewhere it has a hidden
// temporary name, which an interrupt removes.
struct NewFile {
  int fd = -1;
  std::string temporary;  // its temporary name; "" while it has none
  // The folder it was made in by CreateNewFileIn, whose handle `temporary`
  // is relative to; no folder for CreateNewFile, where `temporary` is a path.
  intptr_t folder = -1;
};

enum class Creation {
  kCreated,
  // Moving a new file into the place of the existing one would lose
  // something of it: the existing file is to be written in place.
  kWriteInPlace,
  kFailed,
};
// Makes the new file for `target`. It has its final permission bits before it
// holds a byte or has a name anybody else can open: `permissions` less the
// umask, or, with `keepExisting` and a regular file at `target`, that file's
// own permission bits and, where the caller may give them, its owner, group
// and extended attributes. kWriteInPlace (with `keepExisting` only) when the
// new file cannot have all of those, when the existing file has more than one
// link, or when its folder may not be written.
Creation CreateNewFile(const std::string& target, unsigned permissions, bool keepExisting, NewFile* file,
                       std::string* reason);
// Ends the writing: a named temporary file is closed; an unnamed one stays
// open until it takes its name.
bool CloseNewFile(NewFile* file, std::string* reason);

enum class MoveResult { kMoved, kNameTaken, kFailed, kCloseFailed };
// Gives the new file the name `target` in one step. With `replace` an existing
// name is replaced itself (a link there is never followed); without it
// nothing that exists under `target` is touched.
MoveResult NameNewFile(NewFile* file, const std::string& target, bool replace, std::string* reason);
// Closes a new file that never took its name, and removes it.
void DiscardNewFile(NewFile* file);

// A folder held open, so that a file is made and named in that folder itself,
// whatever becomes of the path that led to it: a descriptor on POSIX, a HANDLE
// on Windows. -1 (and on Windows also 0) is no folder.
struct Folder {
  intptr_t handle = -1;
};
// Opens the folder that `folders` names beneath the current folder: folder
// names separated by FolderSeparators() ("" or "." is the current folder
// itself; empty names and "." between are skipped). Every step is taken
// without following a link (POSIX: a symbolic link; Windows: any reparse
// point, a junction or mount point too), and never up or out (".." anywhere,
// a path from the top folder or a drive fail), so that nothing another user
// links into the path can lead elsewhere. No folder is made. On failure
// nothing, with `reason` naming the folder as far as it got and the system's
// reason: "\"sub/dir\": No such file or directory" (ShownName's quotes).
std::optional<Folder> OpenFoldersBeneath(const std::string& folders, std::string* reason);
// Closes the folder; one closed or never opened is left alone.
void CloseFolder(Folder* folder);
// What is under `name` (one name, no separator) in the folder, itself: a link
// is not followed, and shows neither regular nor directory. Nothing when
// nothing is under the name; a dangling link is something.
std::optional<FileFacts> FactsOfNameIn(const Folder& folder, const std::string& name);
// MayWrite, of `name` in the folder.
bool MayWriteIn(const Folder& folder, const std::string& name, std::string* reason);
// OpenInPlace, of `name` in the folder: the existing regular file itself,
// never through a link.
std::optional<int> OpenInPlaceIn(const Folder& folder, const std::string& name, std::string* reason);
// CreateNewFile for the file `name` is to become in the folder: the new file
// is made through the folder's handle (POSIX: O_TMPFILE or a hidden name by
// openat; Windows: a hidden name relative to the handle), and the existing
// file looked at through it. The NewFile keeps `folder` (not its own: the
// caller keeps the folder open until the file is named or discarded), which
// NameNewFileIn, CloseNewFile and DiscardNewFile use.
Creation CreateNewFileIn(const Folder& folder, const std::string& name, unsigned permissions, bool keepExisting,
                         NewFile* file, std::string* reason);
// NameNewFile for a file made by CreateNewFileIn: it takes `name` in its own
// folder, by that folder's handle (POSIX: linkat/renameat relative to it;
// Windows: a rename by the file's handle with the folder as its root).
MoveResult NameNewFileIn(NewFile* file, const std::string& name, bool replace, std::string* reason);

}  // namespace tool
