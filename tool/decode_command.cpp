#include <cctype>
#include <optional>
#include <string>

#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "output_buffer.h"
#include "platform.h"
#include "progress.h"
#include "quorlin_client.h"

namespace tool {

namespace {

#if defined(_WIN32)
// Windows makes no file of a device's name (in every folder, whatever follows
// its first dot), of a name holding a character it reserves, or of one of
// dots and spaces only, which it trims to the folder itself. Found out only
// when the decoded file is to take its name, the work would be lost.
bool WindowsMakesNoFileOf(const std::string& name) {
  if (name.find_first_of("<>:\"/\\|?*") != std::string::npos) return true;
  if (name.find_first_not_of(". ") == std::string::npos) return true;
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0);
  return numbered && stem[3] >= '1' && stem[3] <= '9';
}
#endif

// A name from the begin line becomes a file in the chosen folder only when it
// is plainly a file name.
std::optional<std::string> WhyNameIsRefused(const std::string& name) {
  if (name.empty()) return std::string("the begin line names no file");
  if (name == "." || name == "..") return "the begin line names \"" + name + "\", which is not a file name";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return std::string("the name in the begin line holds a control character");
  }
#if defined(_WIN32)
  if (WindowsMakesNoFileOf(name)) {
    return "the begin line names \"" + name + "\", which is not a file name on Windows";
  }
#endif
  return std::nullopt;
}

// Large enough that the cost of each system call vanishes, small enough to
// stay in the processor's cache while it is decoded.
constexpr size_t kAnswerSize = 64 * 1024;

constexpr const char* kNameTaken = "already exists; give -f to replace it, or -o to choose another file";

// Decoded bytes against the size of their text: 45 bytes a line of 62
// characters, near enough for a progress display.
uint64_t TextSizeOf(uint64_t decoded) { return decoded / 45 * 62; }

}  // namespace

int Decode(const Options& options, standin::StandInHost& host) {
  using standin::Value;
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

  // Every input, a regular file included, is read once through the descriptor
  // opened here: a failed read then has its reason and is never taken for the
  // end of the text (the plug-in's own file reading cannot tell the two apart).
  bool inputFailed = false;
  // Each answer is read straight into the host's string, in pieces as large
  // as the encoder's: the plug-in decodes an answer of any length where it lies.
  const Value reader = host.Reader(kAnswerSize, [&](char* bytes, size_t room) {
    const std::optional<size_t> got = ReadSome(inputFile.fd(), bytes, room, &reason);
    inputFailed |= !got;
    return got.value_or(0);
  });

  standin::QuorlinClient quorlin(host);
  quorlin.Construct(Value(), Value(), false, reader, Value());

  const std::string name = quorlin.FileName().value_or("");
  Value chunk = quorlin.ReadChunk();
  if (inputFailed) return Report(kFileError, inputLabel, "cannot read: " + reason);
  if (chunk.IsNil() && quorlin.Eof() && quorlin.ErrorValue() == -21 && name.empty()) {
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
    const std::string_view bytes = chunk.Bytes();
    if (!bytes.empty()) {
      buffer.Append(bytes);
      decoded += bytes.size();
      progress.Advance(TextSizeOf(decoded));
    }
    // Read gives nil once EOF is set, and before only on a decoder that never began.
    chunk = quorlin.ReadChunk();
    if (chunk.IsNil()) break;
  }
  if (inputFailed) return Report(kFileError, inputLabel, "cannot read: " + reason);
  if (!buffer.Flush()) return Report(kFileError, destination.label(), "cannot write: " + buffer.reason());
  const int32_t error = quorlin.ErrorValue();
  inputFile.Close();
  if (!destination.Close(&reason)) return Report(kFileError, destination.label(), "cannot close: " + reason);
  if (!destination.temporaryPath().empty()) {
    quorlin.SetDecodedFilePermissions(host.FolderItem(destination.temporaryPath()));
  }
  quorlin.Close();
  switch (destination.Finish(&reason)) {
    case MoveResult::kMoved:
      break;
    case MoveResult::kNameTaken:
      return Report(kUsageError, destination.label(), kNameTaken);
    case MoveResult::kFailed:
      return Report(kFileError, destination.label(), "cannot move into place: " + reason);
  }
  // Damaged input keeps what was decoded, in place.
  if (error == -21) return Report(kDamagedInput, inputLabel, "input ended before the end of the data");
  if (error == -20) return Report(kDamagedInput, inputLabel, "the end line is missing");
  progress.Finish();
  return kSuccess;
}

}  // namespace tool
