#include "destination.h"

#include <utility>

namespace tool {

Destination::Destination(std::string path, std::string label, bool standard, bool moved, MoveMode mode)
    : path_(std::move(path)), label_(std::move(label)), standard_(standard), moved_(moved), mode_(mode) {}

Destination Destination::StandardOutput() {
  return Destination("", "standard output", true, false, MoveMode::kReplace);
}

Destination Destination::NamedFile(const std::string& path) {
  return Destination(path, path, false, !IsWrittenDirectly(path), MoveMode::kReplace);
}

Destination Destination::FileInFolder(const std::string& path, MoveMode mode) {
  return Destination(path, path, false, true, mode);
}

Destination::Destination(Destination&& other) noexcept
    : path_(std::move(other.path_)),
      label_(std::move(other.label_)),
      standard_(other.standard_),
      moved_(other.moved_),
      mode_(other.mode_),
      fd_(std::exchange(other.fd_, -1)),
      temporary_(std::exchange(other.temporary_, std::string())) {}

Destination::~Destination() { Abandon(); }

bool Destination::WouldWriteOnto(const FileFacts& input) const {
  if ((moved_ && input.replaceableOnceRead) || !input.regular || !input.identity) return false;
  std::string reason;
  const std::optional<FileFacts> output = standard_ ? FactsOfOpenFile(kStandardOutput, &reason) : FactsOfPath(path_);
  return output && output->identity == input.identity;
}

bool Destination::Open(std::string* reason) {
  std::optional<int> fd;
  if (standard_) {
    fd = kStandardOutput;
  } else if (moved_) {
    fd = CreateTemporaryBeside(path_, &temporary_, reason);
    if (!fd) temporary_.clear();
  } else {
    fd = OpenForWriting(path_, reason);
  }
  if (!fd) return false;
  fd_ = *fd;
  return true;
}

bool Destination::Close(unsigned permissions, std::string* reason) {
  if (standard_ || fd_ < 0) return true;
  if (!temporary_.empty()) GiveCreatedFileMode(fd_, permissions);
  const int fd = std::exchange(fd_, -1);
  return CloseFile(fd, reason);
}

MoveResult Destination::Finish(std::string* reason) {
  if (temporary_.empty()) return MoveResult::kMoved;
  const MoveResult result = MoveIntoPlace(temporary_, path_, mode_ == MoveMode::kReplace, reason);
  if (result == MoveResult::kMoved) temporary_.clear();
  return result;
}

void Destination::Abandon() {
  if (fd_ >= 0 && !standard_) {
    std::string ignored;
    CloseFile(fd_, &ignored);
  }
  fd_ = -1;
  if (!temporary_.empty()) {
    RemoveTemporaryFile(temporary_);
    temporary_.clear();
  }
}

}  // namespace tool
