#include "destination.h"

#include <utility>

namespace tool {

namespace {
bool SameFile(const std::optional<FileFacts>& output, const FileFacts& input) {
  return input.regular && input.identity && output && output->identity == input.identity;
}
}  // namespace

Destination::Destination(std::string path, Kind kind, bool keep, MoveMode mode, bool exactMode)
    : path_(std::move(path)), label_(kind == Kind::kStandard ? "standard output" : path_), kind_(kind), keep_(keep),
      mode_(mode), exactMode_(exactMode) {}

Destination Destination::StandardOutput() { return Destination("", Kind::kStandard, false, MoveMode::kReplace); }

Destination Destination::NamedFile(const std::string& path, bool exactMode) {
  return Destination(path, IsWrittenDirectly(path) ? Kind::kDirect : Kind::kNew, true, MoveMode::kReplace,
                     exactMode);
}

Destination Destination::FileInFolder(const std::string& path, MoveMode mode) {
  return Destination(path, Kind::kNew, false, mode);
}

Destination Destination::FileBeneath(Folder folder, const std::string& name, const std::string& label) {
  Destination destination(name, Kind::kNew, true, MoveMode::kReplace, true);
  destination.label_ = label;
  destination.folder_ = folder;
  return destination;
}

std::optional<FileFacts> Destination::FactsOfTarget() const {
  return folder_ ? FactsOfNameIn(*folder_, path_) : FactsOfPath(path_);
}

bool Destination::TargetIsTaken() const { return folder_ ? FactsOfNameIn(*folder_, path_).has_value() : NameIsTaken(path_); }

bool Destination::MayWriteTarget(std::string* reason) const {
  return folder_ ? MayWriteIn(*folder_, path_, reason) : MayWrite(path_, reason);
}

Creation Destination::CreateTarget(unsigned permissions, std::string* reason) {
  return folder_ ? CreateNewFileIn(*folder_, path_, permissions, keep_, &file_, reason)
                 : CreateNewFile(path_, permissions, keep_, &file_, reason);
}

std::optional<int> Destination::OpenTargetInPlace(std::string* reason) const {
  return folder_ ? OpenInPlaceIn(*folder_, path_, reason) : tool::OpenInPlace(path_, reason);
}

Destination::Destination(Destination&& other) noexcept
    : path_(std::move(other.path_)),
      label_(std::move(other.label_)),
      kind_(other.kind_),
      keep_(other.keep_),
      mode_(other.mode_),
      exactMode_(other.exactMode_),
      fd_(std::exchange(other.fd_, -1)),
      file_(std::exchange(other.file_, NewFile())),
      folder_(std::exchange(other.folder_, std::nullopt)) {}

Destination::~Destination() {
  Abandon();
  if (folder_) CloseFolder(&*folder_);
}

Destination::Opened Destination::Open(unsigned permissions, const FileFacts& input, std::string* what) {
  std::string reason;
  switch (kind_) {
    case Kind::kStandard:
      if (SameFile(FactsOfOpenFile(kStandardOutput, &reason), input)) return Opened::kOntoInput;
      fd_ = kStandardOutput;
      return Opened::kOpened;
    case Kind::kDirect: {
      if (SameFile(FactsOfPath(path_), input)) return Opened::kOntoInput;
      const std::optional<int> fd = OpenForWriting(path_, &reason);
      if (!fd) {
        *what = "cannot create: " + reason;
        return Opened::kFailed;
      }
      fd_ = *fd;
      return Opened::kOpened;
    }
    case Kind::kNew: {
      // Where a new file cannot take the input's name once the input is read
      // (on Windows, standard input that the shell holds open), writing onto
      // it is refused as a direct write onto it would be.
      if (!input.replaceableOnceRead && SameFile(FactsOfTarget(), input)) return Opened::kOntoInput;
      // A file the caller may not write stays as it is, as the shell's ">"
      // and other decoders leave it.
      const bool existed = TargetIsTaken();
      if (keep_ && existed && !MayWriteTarget(&reason)) {
        *what = "cannot write: " + reason;
        return Opened::kFailed;
      }
      switch (CreateTarget(permissions, &reason)) {
        case Creation::kCreated:
          fd_ = file_.fd;
          // Before it holds a byte. A file that existed keeps its mode where
          // it cannot take this one (POSIX: not an error).
          if (exactMode_ && !GivePermissions(fd_, permissions & 0777u, &reason) && !existed) {
            *what = "cannot create: " + reason;
            Abandon();
            return Opened::kFailed;
          }
          return Opened::kOpened;
        case Creation::kWriteInPlace:
          kind_ = Kind::kInPlace;
          return OpenInPlace(permissions, input, what);
        case Creation::kFailed:
          break;
      }
      *what = "cannot create: " + reason;
      return Opened::kFailed;
    }
    case Kind::kInPlace:
      return OpenInPlace(permissions, input, what);
  }
  return Opened::kFailed;
}

Destination::Opened Destination::OpenInPlace(unsigned permissions, const FileFacts& input, std::string* what) {
  std::string reason;
  const std::optional<int> fd = OpenTargetInPlace(&reason);
  if (!fd) {
    *what = "cannot write: " + reason;
    return Opened::kFailed;
  }
  fd_ = *fd;
  // Looked at through the open file, before a byte of it is changed.
  const std::optional<FileFacts> opened = FactsOfOpenFile(fd_, &reason);
  if (SameFile(opened, input)) {
    CloseFile(std::exchange(fd_, -1), &reason);
    return Opened::kOntoInput;
  }
  // A begin line's file is never written through another name: a hard link
  // that somebody made into the folder may be to a file that is not theirs.
  if (folder_ && opened && opened->links > 1) {
    CloseFile(std::exchange(fd_, -1), &reason);
    *what = "cannot write: it has other hard links, which a begin line's name is not written through; give the "
            "output file with -o";
    return Opened::kFailed;
  }
  if (!EmptyFile(fd_, &reason)) {
    *what = "cannot write: " + reason;
    return Opened::kFailed;
  }
  // Where it may (POSIX: not an error where it may not).
  if (exactMode_) GivePermissions(fd_, permissions & 0777u, &reason);
  return Opened::kOpened;
}

bool Destination::Close(std::string* reason) {
  if (kind_ == Kind::kStandard || fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  // An unnamed new file stays open until it takes its name.
  if (kind_ == Kind::kNew) return CloseNewFile(&file_, reason);
  return CloseFile(fd, reason);
}

MoveResult Destination::Finish(std::string* reason) {
  if (kind_ != Kind::kNew) return MoveResult::kMoved;
  const bool replace = mode_ == MoveMode::kReplace;
  return folder_ ? NameNewFileIn(&file_, path_, replace, reason) : NameNewFile(&file_, path_, replace, reason);
}

void Destination::Abandon() {
  if (kind_ == Kind::kNew) {
    DiscardNewFile(&file_);
  } else if (fd_ >= 0 && kind_ != Kind::kStandard) {
    std::string ignored;
    CloseFile(fd_, &ignored);
  }
  fd_ = -1;
}

}  // namespace tool
