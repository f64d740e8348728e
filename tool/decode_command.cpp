#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "coder_channels.h"
#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "name_checks.h"
#include "output_buffer.h"
#include "platform.h"
#include "progress.h"
#include "quorlin/coder.h"
#include "quorlin/names.h"

namespace tool {

namespace {

// Why a begin line's name does not become a file in `directory`, when it
// does not: found before a byte is decoded, rather than when the decoded file
// is to take its name.
std::optional<std::string> WhyNameDoesNotFit(const std::string& name, const std::string& directory,
                                             const std::string& path) {
  if (auto refused = WhyBeginNameIsRefused(name)) return refused;
  const NameLimits limits = NameLimitsIn(directory);
  if (limits.name && name.size() > *limits.name) {
    return "the begin line names " + ShownName(name) + ", longer than a name in " +
           (directory.empty() ? std::string("this folder") : ShownName(directory)) + " may be (" +
           std::to_string(*limits.name) + " bytes)";
  }
  if (limits.path && path.size() > *limits.path) {
    return "the begin line names " + ShownName(name) + ", which makes a path longer than the system takes (" +
           std::to_string(*limits.path) + " bytes)";
  }
  return std::nullopt;
}

// What a new file gets, less the umask, when the begin line gives no mode.
constexpr unsigned kNewFileMode = 0666;

constexpr const char* kNameTaken = "already exists; give -f to replace it, or -o to choose another file";

// Decoded bytes against the size of their text: 45 bytes a line of 62
// characters, near enough for a progress display.
uint64_t TextSizeOf(uint64_t decoded) { return decoded / 45 * 62; }

// What the begin line's name field names: what follows its last folder
// separator, by this system's rules.
std::string NameOfField(quorlin::ByteView field) {
  const std::string whole =
      NameAsText(std::string(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length)));
  return std::string(quorlin::BaseName(whole, FolderSeparators()));
}

}  // namespace

int Decode(const Options& options) {
  std::string reason;
  const bool fromStandardInput = options.input == "-";
  const std::string inputLabel = fromStandardInput ? "standard input" : options.input;
  std::optional<int> input = kStandardInput;
  if (!fromStandardInput) {
    input = OpenForReading(options.input, &reason);
    if (!input) return Report(kFileError, inputLabel, "cannot open: " + reason);
  }
  InputDescriptor inputFile(*input);
  const std::optional<FileFacts> facts = FactsOfOpenFile(*input, &reason);
  if (!facts) return Report(kFileError, inputLabel, "cannot read: " + reason);
  if (facts->directory) return Report(kFileError, inputLabel, "cannot read: Is a directory");

  // Every input, a regular file included, is read through the descriptor
  // opened here, in pieces as large as the encoder's.
  InputReader reader(inputFile.fd());
  const auto coder = std::make_unique<quorlin::Coder>();
  quorlin::ResetCoder(*coder, false);
  quorlin::OpenChannel(*coder, reader.Channel());

  const std::string name = NameOfField(quorlin::BeginDecoding(*coder));
  // A name is known to come from a begin line at once; an empty one only
  // once the first chunk says whether there was a begin line at all.
  quorlin::ByteView chunk{nullptr, quorlin::kNoChunk};
  bool chunkRead = false;
  if (name.empty()) {
    chunk = quorlin::CoderNextChunk(*coder);
    chunkRead = true;
    if (reader.failed()) return Report(kFileError, inputLabel, "cannot read: " + reader.reason());
    if (chunk.length == quorlin::kNoChunk && coder->eof && coder->errorValue == quorlin::kErrorInputEnded) {
      return Report(kDamagedInput, inputLabel, "no begin line found");
    }
  }

  std::optional<Destination> chosen;
  if (options.output) {
    chosen.emplace(*options.output == "-" ? Destination::StandardOutput() : Destination::NamedFile(*options.output));
  } else {
    const std::string directory = options.directory.value_or("");
    const std::string path = JoinPath(directory, name);
    if (auto refused = WhyNameDoesNotFit(name, directory, path)) {
      return Report(kUsageError, inputLabel, *refused + "; give the output file with -o");
    }
    // Checked again, in one step, when the file is moved into place.
    if (!options.force && NameIsTaken(path)) return Report(kUsageError, path, kNameTaken);
    if (options.force && IsFolder(path)) {
      return Report(kUsageError, path, "is a folder, which -f does not replace; give -o to choose another file");
    }
    chosen.emplace(Destination::FileInFolder(path, options.force ? MoveMode::kReplace : MoveMode::kNeverReplace));
  }
  Destination& destination = *chosen;
  // The begin line's permission bits, when it gives them as octal digits.
  const unsigned permissions = coder->hasFileMode ? static_cast<unsigned>(coder->fileMode) : kNewFileMode;
  std::string failure;
  switch (destination.Open(permissions, *facts, &failure)) {
    case Destination::Opened::kOpened:
      break;
    case Destination::Opened::kOntoInput:
      return Report(kUsageError, destination.label(), "is the input itself; give another output");
    case Destination::Opened::kFailed:
      return Report(kFileError, destination.label(), failure);
  }
  if (!chunkRead) {
    chunk = quorlin::CoderNextChunk(*coder);
    if (reader.failed()) return Report(kFileError, inputLabel, "cannot read: " + reader.reason());
  }

  OutputBuffer buffer(destination.fd());
  Progress progress("decoding " + inputLabel, facts->size, options.quiet);
  uint64_t decoded = 0;
  while (!buffer.failed()) {
    if (chunk.length > 0) {
      buffer.Append(std::string_view(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length)));
      decoded += static_cast<uint64_t>(chunk.length);
      progress.Advance(TextSizeOf(decoded));
    }
    // There is no chunk once EOF is set, and before only on a decoder that never began.
    chunk = quorlin::CoderNextChunk(*coder);
    if (chunk.length == quorlin::kNoChunk) break;
  }
  if (reader.failed()) return Report(kFileError, inputLabel, "cannot read: " + reader.reason());
  if (!buffer.Flush()) return Report(kFileError, destination.label(), "cannot write: " + buffer.reason());
  const int32_t error = coder->errorValue;
  inputFile.Close();
  if (!destination.Close(&reason)) {
    return Report(kFileError, destination.label(), "cannot close: " + reason);
  }
  quorlin::CoderClose(*coder);
  switch (destination.Finish(&reason)) {
    case MoveResult::kMoved:
      break;
    case MoveResult::kNameTaken:
      return Report(kUsageError, destination.label(), kNameTaken);
    case MoveResult::kFailed:
      return Report(kFileError, destination.label(), "cannot move into place: " + reason);
    case MoveResult::kCloseFailed:
      return Report(kFileError, destination.label(), "cannot close: " + reason);
  }
  // Damaged input keeps what was decoded, in place.
  if (error == quorlin::kErrorInputEnded) return Report(kDamagedInput, inputLabel, "input ended before the end of the data");
  if (error == quorlin::kErrorEndLineMissing) return Report(kDamagedInput, inputLabel, "the end line is missing");
  progress.Finish();
  return kSuccess;
}

}  // namespace tool
