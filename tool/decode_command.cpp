#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "coder_channels.h"
#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "output_buffer.h"
#include "platform.h"
#include "progress.h"
#include "quorlin/coder.h"
#include "quorlin/names.h"

namespace tool {

namespace {

// A name from the begin line becomes a file in the chosen folder only when it
// is plainly a file name.
std::optional<std::string> WhyNameIsRefused(const std::string& name) {
  if (name.empty()) return std::string("the begin line names no file");
  if (name == "." || name == "..") return "the begin line names \"" + name + "\", which is not a file name";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return std::string("the name in the begin line holds a control character");
  }
  return WhySystemRefusesName(name);
}

// What a new file gets, less the umask, when the begin line gives no mode.
constexpr unsigned kNewFileMode = 0666;

constexpr const char* kNameTaken = "already exists; give -f to replace it, or -o to choose another file";

// Decoded bytes against the size of their text: 45 bytes a line of 62
// characters, near enough for a progress display.
uint64_t TextSizeOf(uint64_t decoded) { return decoded / 45 * 62; }

// What the begin line's name field names, as any system may have written it.
std::string NameOfField(quorlin::ByteView field) {
  const std::string whole =
      NameAsText(std::string(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length)));
  return std::string(quorlin::BaseName(whole, quorlin::kAnySeparator));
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
  quorlin::ByteView chunk = quorlin::CoderNextChunk(*coder);
  if (reader.failed()) return Report(kFileError, inputLabel, "cannot read: " + reader.reason());
  if (chunk.length == quorlin::kNoChunk && coder->eof && coder->errorValue == quorlin::kErrorInputEnded &&
      name.empty()) {
    return Report(kDamagedInput, inputLabel, "no begin line found");
  }

  std::optional<Destination> chosen;
  if (options.output) {
    chosen.emplace(*options.output == "-" ? Destination::StandardOutput() : Destination::NamedFile(*options.output));
  } else {
    if (auto refused = WhyNameIsRefused(name)) {
      return Report(kUsageError, inputLabel, *refused + "; give the output file with -o");
    }
    const std::string path = JoinPath(options.directory.value_or(""), name);
    // Checked again, in one step, when the file is moved into place.
    if (!options.force && NameIsTaken(path)) return Report(kUsageError, path, kNameTaken);
    chosen.emplace(Destination::FileInFolder(path, options.force ? MoveMode::kReplace : MoveMode::kNeverReplace));
  }
  Destination& destination = *chosen;
  if (destination.WouldWriteOnto(*facts)) {
    return Report(kUsageError, destination.label(), "is the input itself; give another output");
  }
  if (!destination.Open(&reason)) return Report(kFileError, destination.label(), "cannot create: " + reason);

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
  // The begin line's permission bits, when it gives them as octal digits.
  const unsigned permissions = coder->hasFileMode ? static_cast<unsigned>(coder->fileMode) : kNewFileMode;
  if (!destination.Close(permissions, &reason)) {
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
  }
  // Damaged input keeps what was decoded, in place.
  if (error == quorlin::kErrorInputEnded) return Report(kDamagedInput, inputLabel, "input ended before the end of the data");
  if (error == quorlin::kErrorEndLineMissing) return Report(kDamagedInput, inputLabel, "the end line is missing");
  progress.Finish();
  return kSuccess;
}

}  // namespace tool
