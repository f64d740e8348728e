#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// A folder as a message shows it: without the separator that ends it.
std::string ShownFolder(const std::string& directory) {
  if (directory.empty()) return std::string("this folder");
  const size_t end = directory.find_last_not_of(FolderSeparators());
  return ShownName(end == std::string::npos ? directory : directory.substr(0, end + 1));
}

// Why a begin line's name does not become a file in `directory`, when it
// does not: found before a byte is decoded, rather than when the decoded file
// is to take its name.
std::optional<std::string> WhyNameDoesNotFit(const std::string& name, const std::string& directory,
                                             const std::string& path) {
  if (auto refused = WhyBeginNameIsRefused(name)) return refused;
  const NameLimits limits = NameLimitsIn(directory);
  if (limits.name && name.size() > *limits.name) {
    return "the begin line names " + ShownName(name) + ", longer than a name in " + ShownFolder(directory) +
           " may be (" +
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

// What becomes of one input's blocks, and of the run.
struct Run {
  const Options& options;
  int worst = kSuccess;
  int blocks = 0;  // begin lines found so far, in every input
  int errors = 0;
  void Note(int status) {
    worst = std::max(worst, status);
    if (status != kSuccess) ++errors;
  }
};

// Where the bytes of one block go, or why nowhere (a refused name, a second
// block with -o): its status then, once reported.
struct Placement {
  std::optional<Destination> destination;
  bool fromBeginLine = false;
  int status = kSuccess;
};

bool IsStandardOutputName(const std::string& name) { return name == "/dev/stdout"; }

// Why the file OUT names cannot be made there, when it cannot: a name longer
// than its folder takes, or a path longer than the system takes, found before
// a byte is decoded rather than when the decoded file is to take its name. An
// existing name fits.
std::optional<std::string> WhyOutputDoesNotFit(const std::string& path) {
  if (NameIsTaken(path)) return std::nullopt;
  const std::string directory = DirectoryOf(path);
  const std::string name = BaseName(path);
  const NameLimits limits = NameLimitsIn(directory);
  if (limits.name && name.size() > *limits.name) {
    return "the output file's name, " + ShownName(name) + ", is longer than a name in " + ShownFolder(directory) +
           " may be (" +
           std::to_string(*limits.name) + " bytes)";
  }
  if (limits.path && path.size() > *limits.path) {
    return "the output file " + ShownName(path) + " makes a path longer than the system takes (" +
           std::to_string(*limits.path) + " bytes)";
  }
  return std::nullopt;
}

// Where a file the user named with -o goes: standard output for "-" (and as
// uudecode for /dev/stdout), otherwise that path, whatever it is.
Placement PlaceOutput(const Options& options, const std::string& inputLabel) {
  Placement placed;
  const std::string& path = *options.output;
  if (path == "-" || (options.posix && IsStandardOutputName(path))) {
    placed.destination.emplace(Destination::StandardOutput());
    return placed;
  }
  if (auto fault = WhyOutputDoesNotFit(path)) {
    placed.status = Report(kUsageError, inputLabel, *fault);
    return placed;
  }
  placed.destination.emplace(Destination::NamedFile(path, options.posix));
  return placed;
}

// Where uudecode writes a begin line's file: its name as a path, folders and
// all, as POSIX has it, but only beneath the current folder, and through
// folders that are no links, opened one from the other: what the path names
// cannot change between the look and the write.
Placement PlaceBeneath(const std::string& inputLabel, const std::string& path) {
  Placement placed;
  // POSIX: "/dev/stdout" as the name, and "-".
  if (IsStandardOutputName(path) || path == "-") {
    placed.destination.emplace(Destination::StandardOutput());
    return placed;
  }
  constexpr const char* kAdvice = "; give the output file with -o, which names any path";
  if (auto refused = WhyBeginPathIsRefused(path)) {
    placed.status = Report(kUsageError, inputLabel, *refused + kAdvice);
    return placed;
  }
  const std::string folders = DirectoryOf(path);
  const std::string name = BaseName(path);
  std::string reason;
  const std::optional<Folder> folder = OpenFoldersBeneath(folders, &reason);
  if (!folder) {
    placed.status = Report(kFileError, path, "cannot create: the folder " + reason);
    return placed;
  }
  // The folder is the destination's from here, and closed with it.
  Destination destination = Destination::FileBeneath(*folder, name, path);
  if (auto refused = WhyNameDoesNotFit(name, folders, path)) {
    placed.status = Report(kUsageError, inputLabel, *refused + kAdvice);
    return placed;
  }
  // As in a folder, a begin line's name is never written through: not a
  // link, a device or a pipe (only /dev/stdout, above).
  const std::optional<FileFacts> there = FactsOfNameIn(*folder, name);
  if (there && there->directory) {
    placed.status = Report(kFileError, path, "cannot create: " + std::string("Is a directory"));
    return placed;
  }
  if (there && !there->regular) {
    placed.status =
        Report(kUsageError, inputLabel, "the begin line names " + ShownName(path) + ", which is not a regular file" +
                                            kAdvice);
    return placed;
  }
  placed.fromBeginLine = true;
  placed.destination.emplace(std::move(destination));
  return placed;
}

Placement Place(const Run& run, const std::string& inputLabel, quorlin::ByteView field) {
  const Options& options = run.options;
  Placement placed;
  if (options.output && run.blocks > 1) {
    placed.status = Report(kUsageError, inputLabel,
                           "the text holds a further file, " + ShownName(NameOfField(field)) +
                               ", which is not decoded: -o takes the first file alone");
    return placed;
  }
  if (options.output) return PlaceOutput(options, inputLabel);
  if (options.posix) {
    return PlaceBeneath(inputLabel, NameAsText(std::string(reinterpret_cast<const char*>(field.data),
                                                           static_cast<size_t>(field.length))));
  }
  const std::string name = NameOfField(field);
  const std::string directory = options.directory.value_or("");
  const std::string path = JoinPath(directory, name);
  if (auto refused = WhyNameDoesNotFit(name, directory, path)) {
    placed.status = Report(kUsageError, inputLabel, *refused + "; give the output file with -o");
    return placed;
  }
  // Checked again, in one step, when the file is moved into place.
  if (!options.force && NameIsTaken(path)) {
    placed.status = Report(kUsageError, path, kNameTaken);
    return placed;
  }
  if (options.force && IsFolder(path)) {
    placed.status =
        Report(kUsageError, path, "is a folder, which -f does not replace; give -o to choose another file");
    return placed;
  }
  placed.fromBeginLine = true;
  placed.destination.emplace(
      Destination::FileInFolder(path, options.force ? MoveMode::kReplace : MoveMode::kNeverReplace));
  return placed;
}

enum class After { kNextBlock, kInputDone };

// Reads past the data of a block the coder has begun; false when the input
// could not be read.
bool SkipBlock(quorlin::Coder& coder, InputReader& reader, quorlin::ByteView chunk, bool chunkRead) {
  if (!chunkRead) chunk = quorlin::CoderNextChunk(coder);
  while (chunk.length != quorlin::kNoChunk && !reader.failed()) chunk = quorlin::CoderNextChunk(coder);
  return !reader.failed();
}

// Decodes one block that the coder has begun: `chunk` is its first chunk
// when it has been read already.
// `usedBefore` is the input the blocks before it used, for the progress display.
After DecodeBlock(Run& run, const std::string& inputLabel, const FileFacts& facts, InputReader& reader,
                  InputDescriptor& inputFile, Progress& progress, uint64_t usedBefore, quorlin::Coder& coder,
                  quorlin::ByteView field, quorlin::ByteView chunk, bool chunkRead) {
  const Options& options = run.options;
  std::string reason;
  const auto readFailed = [&] {
    run.Note(Report(kFileError, inputLabel, "cannot read: " + reader.reason()));
    return After::kInputDone;
  };
  // A block that is written nowhere is read past, undecoded, and the blocks
  // after it are read as if it were not there.
  Placement placed = Place(run, inputLabel, field);
  if (!placed.destination) {
    run.Note(placed.status);
    return SkipBlock(coder, reader, chunk, chunkRead) ? After::kNextBlock : readFailed();
  }
  Destination& destination = *placed.destination;
  // The begin line's permission bits, when it gives them as octal digits.
  // Otherwise a new file's, which as uudecode, where the umask is not
  // applied to the begin line's mode, has the umask applied here.
  const unsigned permissions = coder.hasFileMode ? static_cast<unsigned>(coder.fileMode)
                               : options.posix   ? NewFileModeUnderUmask()
                                                 : kNewFileMode;
  std::string failure;
  switch (destination.Open(permissions, facts, &failure)) {
    case Destination::Opened::kOpened:
      break;
    case Destination::Opened::kOntoInput:
      run.Note(Report(kUsageError, destination.label(), "is the input itself; give another output"));
      return After::kInputDone;
    case Destination::Opened::kFailed:
      run.Note(Report(kFileError, destination.label(), failure));
      return SkipBlock(coder, reader, chunk, chunkRead) ? After::kNextBlock : readFailed();
  }
  if (!chunkRead) {
    chunk = quorlin::CoderNextChunk(coder);
    if (reader.failed()) return readFailed();
  }

  OutputBuffer buffer(destination.fd());
  uint64_t decoded = 0;
  while (!buffer.failed()) {
    if (chunk.length > 0) {
      buffer.Append(std::string_view(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.length)));
      decoded += static_cast<uint64_t>(chunk.length);
      progress.Advance(usedBefore + TextSizeOf(decoded));
    }
    // There is no chunk once EOF is set, and before only on a decoder that never began.
    chunk = quorlin::CoderNextChunk(coder);
    if (chunk.length == quorlin::kNoChunk) break;
  }
  if (reader.failed()) return readFailed();
  if (!buffer.Flush()) {
    run.Note(Report(kFileError, destination.label(), "cannot write: " + buffer.reason()));
    return After::kInputDone;
  }
  const int32_t error = coder.errorValue;
  // A file that takes the input's own name once it is read (Windows moves
  // nothing onto an open file): the input is closed first, and what follows
  // this block in it is not read.
  bool ontoInput = false;
  if (placed.fromBeginLine || options.output) {
    const std::optional<FileFacts> there = FactsOfPath(destination.label());
    ontoInput = facts.identity && there && there->identity == facts.identity;
  }
  if (ontoInput) inputFile.Close();
  if (!destination.Close(&reason)) {
    run.Note(Report(kFileError, destination.label(), "cannot close: " + reason));
    return After::kInputDone;
  }
  switch (destination.Finish(&reason)) {
    case MoveResult::kMoved:
      break;
    case MoveResult::kNameTaken:
      run.Note(Report(kUsageError, destination.label(), kNameTaken));
      return ontoInput ? After::kInputDone : After::kNextBlock;
    case MoveResult::kFailed:
      run.Note(Report(kFileError, destination.label(), "cannot move into place: " + reason));
      return After::kInputDone;
    case MoveResult::kCloseFailed:
      run.Note(Report(kFileError, destination.label(), "cannot close: " + reason));
      return After::kInputDone;
  }
  // A file named by the begin line, which the user may not have known of;
  // damaged input keeps what was decoded there too.
  if (placed.fromBeginLine && !options.quiet && !options.posix) {
    Progress::Note(ProgramName() + ": wrote " + destination.label() + "\n");
  }
  // Damaged input keeps what was decoded, in place. A base64 block that ends
  // at a damaged line leaves the input after that line to the next block, and
  // a block cut short by the begin line of another leaves that line.
  if (error == quorlin::kErrorNextBlockBegan) {
    run.Note(Report(kDamagedInput, inputLabel,
                    "the block of " + ShownName(NameOfField(field)) +
                        " is cut short: another begin line comes before its end"));
    return ontoInput ? After::kInputDone : After::kNextBlock;
  }
  if (error == quorlin::kErrorInputEnded) {
    const bool usedUp = reader.ended() && quorlin::DecoderUnusedInput(coder).length == 0;
    if (coder.form == quorlin::TextForm::kBase64 && !usedUp) {
      run.Note(Report(kDamagedInput, inputLabel,
                      "the base64 text is damaged (a character outside its alphabet, or padding before its end)"));
      return ontoInput ? After::kInputDone : After::kNextBlock;
    }
    run.Note(Report(kDamagedInput, inputLabel, "input ended before the end of the data"));
    return After::kInputDone;
  }
  if (error == quorlin::kErrorEndLineMissing) {
    run.Note(Report(kDamagedInput, inputLabel, "the end line is missing"));
    return ontoInput ? After::kInputDone : After::kNextBlock;
  }
  if (ontoInput) return After::kInputDone;
  return After::kNextBlock;
}

void DecodeBlocks(Run& run, const std::string& input, std::optional<Progress>& progress);

// Every block of one input, in turn, under one progress display, which ends
// at 100% when they all decoded.
void DecodeInput(Run& run, const std::string& input) {
  std::optional<Progress> progress;
  const int errorsBefore = run.errors;
  DecodeBlocks(run, input, progress);
  if (progress && run.errors == errorsBefore) progress->Finish();
}

void DecodeBlocks(Run& run, const std::string& input, std::optional<Progress>& progress) {
  std::string reason;
  const bool fromStandardInput = input == "-";
  const std::string inputLabel = fromStandardInput ? "standard input" : input;
  std::optional<int> opened = kStandardInput;
  if (!fromStandardInput) {
    opened = OpenForReading(input, &reason);
    if (!opened) return run.Note(Report(kFileError, inputLabel, "cannot open: " + reason));
  }
  InputDescriptor inputFile(*opened);
  const std::optional<FileFacts> facts = FactsOfOpenFile(*opened, &reason);
  if (!facts) return run.Note(Report(kFileError, inputLabel, "cannot read: " + reason));
  if (facts->directory) return run.Note(Report(kFileError, inputLabel, "cannot read: Is a directory"));

  // Every input, a regular file included, is read through the descriptor
  // opened here, in pieces as large as the encoder's; each block's decoder
  // takes up the input where the one before left it.
  InputReader reader(inputFile.fd());
  CarriedInput carried(reader);
  progress.emplace("decoding " + inputLabel, facts->size, run.options.quiet);
  uint64_t usedBefore = 0;
  const auto coder = std::make_unique<quorlin::Coder>();
  // Lines of any length, and every block however the one before it ended.
  coder->rules = quorlin::DecodingRules{true, true};
  for (bool first = true;; first = false) {
    quorlin::ResetCoder(*coder, false);
    quorlin::OpenChannel(*coder, carried.Channel());
    const quorlin::ByteView field = quorlin::BeginDecoding(*coder);
    // A name is known to come from a begin line at once; an empty one only
    // once the first chunk says whether there was a begin line at all.
    quorlin::ByteView chunk{nullptr, quorlin::kNoChunk};
    bool chunkRead = false;
    std::string fieldText(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length));
    // Spaces between the mode and the name part fields, as GNU reads them.
    fieldText.erase(0, fieldText.find_first_not_of(' '));
    if (field.length == 0) {
      chunk = quorlin::CoderNextChunk(*coder);
      chunkRead = true;
      if (reader.failed()) return run.Note(Report(kFileError, inputLabel, "cannot read: " + reader.reason()));
      if (chunk.length == quorlin::kNoChunk && coder->eof && coder->errorValue == quorlin::kErrorInputEnded) {
        // What follows the last block is no block.
        if (first) run.Note(Report(kDamagedInput, inputLabel, "no begin line found"));
        return;
      }
    }
    ++run.blocks;
    const quorlin::ByteView kept{reinterpret_cast<const uint8_t*>(fieldText.data()),
                                 static_cast<int32_t>(fieldText.size())};
    const After after =
        DecodeBlock(run, inputLabel, *facts, reader, inputFile, *progress, usedBefore, *coder, kept, chunk, chunkRead);
    quorlin::CoderClose(*coder);
    if (after == After::kInputDone || reader.failed() || inputFile.fd() < 0) return;
    const quorlin::ByteView unused = quorlin::DecoderUnusedInput(*coder);
    const quorlin::ByteView unreadLine = quorlin::DecoderUnreadLine(*coder);
    // Nothing is left to read: no further read waits on a terminal.
    if (reader.ended() && unused.length == 0 && unreadLine.length == 0) return;
    carried.Carry(unreadLine, unused);
    usedBefore += quorlin::DecoderInputUsed(*coder);
  }
}

}  // namespace

int Decode(const Options& options) {
  Run run{options};
  if (options.inputs.empty()) {
    DecodeInput(run, "-");
  } else {
    for (const std::string& input : options.inputs) DecodeInput(run, input);
  }
  return run.worst;
}

}  // namespace tool
