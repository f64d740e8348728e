#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "name_checks.h"
#include "output_buffer.h"
#include "platform.h"
#include "progress.h"
#include "quorlin.h"
#include "names.h"

namespace tool {

namespace {

// A folder as a message shows it: without the separator that ends it.
std::string ShownFolder(const std::string& directory) {
  if (directory.empty()) return std::string("this folder");
  const size_t end = directory.find_last_not_of(FolderSeparators());
  return ShownName(end == std::string::npos ? directory : directory.substr(0, end + 1));
}

// Which limit of the system a file of `name` in `directory` (at `path`)
// would pass, when it would: found before a byte is decoded, rather than when
// the decoded file is to take its name.
struct PassedLimit {
  bool ofName;  // the longest name `directory` takes; else the longest path
  size_t limit;
};
std::optional<PassedLimit> LimitPassedBy(const std::string& name, const std::string& directory,
                                         const std::string& path) {
  const NameLimits limits = NameLimitsIn(directory);
  if (limits.name && name.size() > *limits.name) return PassedLimit{true, *limits.name};
  if (limits.path && path.size() > *limits.path) return PassedLimit{false, *limits.path};
  return std::nullopt;
}

// Why a begin line's name does not become a file in `directory`, when it
// does not.
std::optional<std::string> WhyNameDoesNotFit(const std::string& name, const std::string& directory,
                                             const std::string& path) {
  if (auto refused = WhyBeginNameIsRefused(name)) return refused;
  const std::optional<PassedLimit> passed = LimitPassedBy(name, directory, path);
  if (!passed) return std::nullopt;
  if (passed->ofName) {
    return "the begin line names " + ShownName(name) + ", longer than a name in " + ShownFolder(directory) +
           " may be (" + std::to_string(passed->limit) + " bytes)";
  }
  return "the begin line names " + ShownName(name) + ", which makes a path longer than the system takes (" +
         std::to_string(passed->limit) + " bytes)";
}

// What a new file gets, less the umask, when the begin line gives no mode.
constexpr unsigned kNewFileMode = 0666;

constexpr const char* kNameTaken = "already exists; give -f to replace it, or -o to choose another file";

// What the begin line's name field names: what follows its last folder
// separator, by this system's rules.
std::string NameOfField(const std::string& field) {
  return std::string(tool::BaseName(NameAsText(field), FolderSeparators()));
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
  const std::optional<PassedLimit> passed = LimitPassedBy(name, directory, path);
  if (!passed) return std::nullopt;
  if (passed->ofName) {
    return "the output file's name, " + ShownName(name) + ", is longer than a name in " + ShownFolder(directory) +
           " may be (" + std::to_string(passed->limit) + " bytes)";
  }
  return "the output file " + ShownName(path) + " makes a path longer than the system takes (" +
         std::to_string(passed->limit) + " bytes)";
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

Placement Place(const Run& run, const std::string& inputLabel, const std::string& field) {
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
    return PlaceBeneath(inputLabel, NameAsText(field));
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

// Large enough that the cost of each read vanishes, small enough to stay in
// the processor's cache while it is decoded.
constexpr size_t kPieceSize = 64 * 1024;

struct FreeDecoder {
  void operator()(quorlin_decoder* decoder) const { quorlin_decoder_free(decoder); }
};

// One block being decoded: where its bytes go, or nowhere (a refused name, a
// second block with -o, a file that cannot be made: the block is read past).
struct Block {
  Placement placed;
  std::optional<OutputBuffer> buffer;
  std::string name;  // the name field's base name, for messages
};

// Makes the file of the block a begin line starts, or says why there is none;
// before a byte of the block is decoded.
void OpenBlock(Run& run, const std::string& inputLabel, const FileFacts& facts, const quorlin_block_info& info,
               std::optional<Block>& opened) {
  const Options& options = run.options;
  // Spaces between the mode and the name part fields, as GNU reads them.
  std::string field(info.name, info.name_length);
  field.erase(0, field.find_first_not_of(' '));
  opened.emplace(Block{Place(run, inputLabel, field), std::nullopt, NameOfField(field)});
  Block* block = &*opened;
  if (!block->placed.destination) {
    run.Note(block->placed.status);
    return;
  }
  Destination& destination = *block->placed.destination;
  // The begin line's permission bits, when it gives them as octal digits.
  // Otherwise a new file's, which as uudecode, where the umask is not
  // applied to the begin line's mode, has the umask applied here.
  const unsigned permissions = info.has_mode ? info.mode : options.posix ? NewFileModeUnderUmask() : kNewFileMode;
  std::string failure;
  switch (destination.Open(permissions, facts, &failure)) {
    case Destination::Opened::kOpened:
      block->buffer.emplace(destination.fd());
      return;
    case Destination::Opened::kOntoInput:
      run.Note(Report(kUsageError, destination.label(), "is the input itself; give another output"));
      break;
    case Destination::Opened::kFailed:
      run.Note(Report(kFileError, destination.label(), failure));
      break;
  }
  block->placed.destination.reset();
}

enum class After { kNextBlock, kInputDone };

// Ends the block, written or not, as `status` ended its data: the file takes
// its name, and damage is told. Whether the input is to be read on.
After FinishBlock(Run& run, const std::string& inputLabel, const FileFacts& facts, InputDescriptor& inputFile,
                  Block& block, quorlin_status status) {
  const Options& options = run.options;
  std::string reason;
  // Damaged input keeps what was decoded, in place. A block that ends at a
  // damaged base64 line leaves the input after that line to the next block,
  // and one cut short by the begin line of another leaves that line.
  const auto damage = [&]() -> std::optional<std::string> {
    switch (status) {
      case QUORLIN_INPUT_ENDED:
        return "input ended before the end of the data";
      case QUORLIN_END_LINE_MISSING:
        return "the end line is missing";
      case QUORLIN_BASE64_DAMAGED:
        return "the base64 text is damaged (a character outside its alphabet, or padding before its end)";
      case QUORLIN_NEXT_BLOCK_BEGAN:
        return "the block of " + ShownName(block.name) + " is cut short: another begin line comes before its end";
      case QUORLIN_BLOCK_ENDED:
        return std::nullopt;
      default:
        return std::string(quorlin_status_string(status));
    }
  }();
  const auto noteDamage = [&] {
    if (damage) run.Note(Report(kDamagedInput, inputLabel, *damage));
  };
  if (!block.placed.destination) {
    // A block read past was told of at its begin line.
    return After::kNextBlock;
  }
  Destination& destination = *block.placed.destination;
  if (!block.buffer->Flush()) {
    run.Note(Report(kFileError, destination.label(), "cannot write: " + block.buffer->reason()));
    return After::kInputDone;
  }
  // A file that takes the input's own name once it is read (Windows moves
  // nothing onto an open file): the input is closed first, and what follows
  // this block in it is not read.
  bool ontoInput = false;
  if (block.placed.fromBeginLine || options.output) {
    const std::optional<FileFacts> there = FactsOfPath(destination.label());
    ontoInput = facts.identity && there && there->identity == facts.identity;
  }
  if (ontoInput) inputFile.Close();
  const After after = ontoInput ? After::kInputDone : After::kNextBlock;
  if (!destination.Close(&reason)) {
    run.Note(Report(kFileError, destination.label(), "cannot close: " + reason));
    return After::kInputDone;
  }
  switch (destination.Finish(&reason)) {
    case MoveResult::kMoved:
      break;
    case MoveResult::kNameTaken:
      run.Note(Report(kUsageError, destination.label(), kNameTaken));
      return after;
    case MoveResult::kFailed:
      run.Note(Report(kFileError, destination.label(), "cannot move into place: " + reason));
      return After::kInputDone;
    case MoveResult::kCloseFailed:
      run.Note(Report(kFileError, destination.label(), "cannot close: " + reason));
      return After::kInputDone;
  }
  // A file named by the begin line, which the user may not have known of;
  // damaged input keeps what was decoded there too.
  if (block.placed.fromBeginLine && !options.quiet && !options.posix) {
    Progress::Note(ProgramName() + ": wrote " + destination.label() + "\n");
  }
  noteDamage();
  return after;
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

  // Lines of any length, and every block however the one before it ended:
  // the defaults.
  quorlin_decoder_options decoderOptions;
  quorlin_decoder_options_init(&decoderOptions);
  quorlin_decoder* made = nullptr;
  const quorlin_status created = quorlin_decoder_create(&decoderOptions, &made);
  if (created != QUORLIN_OK) {
    return run.Note(Report(kFileError, inputLabel, std::string("cannot decode: ") + quorlin_status_string(created)));
  }
  const std::unique_ptr<quorlin_decoder, FreeDecoder> decoder(made);

  // Every input, a regular file included, is read through the descriptor
  // opened here, in large pieces, and decoded where they lie.
  progress.emplace("decoding " + inputLabel, facts->size, run.options.quiet);
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  const std::unique_ptr<char[]> unwritten(new char[kPieceSize]);  // the bytes of a block read past
  quorlin_in_buffer in{piece.get(), 0, 0};
  bool ended = false;
  std::optional<Block> block;
  for (;;) {
    if (in.pos == in.size && !ended) {
      const std::optional<size_t> got = ReadSome(inputFile.fd(), piece.get(), kPieceSize, &reason);
      if (!got) return run.Note(Report(kFileError, inputLabel, "cannot read: " + reason));
      in = {piece.get(), *got, 0};
      ended = *got == 0;
    }
    size_t room = kPieceSize;
    char* at = block && block->buffer ? block->buffer->Room(2 * kPieceSize, &room) : unwritten.get();
    quorlin_out_buffer out{at, room, 0};
    const quorlin_status status = quorlin_decode(decoder.get(), &in, &out, ended ? 1 : 0);
    if (block && block->buffer) {
      block->buffer->Commit(out.pos);
      if (block->buffer->failed()) {
        const Destination& destination = *block->placed.destination;
        return run.Note(Report(kFileError, destination.label(), "cannot write: " + block->buffer->reason()));
      }
    }
    switch (status) {
      case QUORLIN_OK:
        progress->Advance(quorlin_decoder_input_used(decoder.get()));
        continue;
      case QUORLIN_BLOCK_BEGAN: {
        quorlin_block_info info{};
        quorlin_decoder_block(decoder.get(), &info);
        ++run.blocks;
        OpenBlock(run, inputLabel, *facts, info, block);
        continue;
      }
      case QUORLIN_NO_BEGIN_LINE:
        return run.Note(Report(kDamagedInput, inputLabel, "no begin line found"));
      case QUORLIN_FINISHED:
        return;
      default:
        if (status < 0) {
          return run.Note(Report(kFileError, inputLabel, std::string("cannot decode: ") + quorlin_status_string(status)));
        }
        break;
    }
    // The block's data ended, well or damaged.
    if (!block) continue;
    const After after = FinishBlock(run, inputLabel, *facts, inputFile, *block, status);
    block.reset();
    if (after == After::kInputDone || inputFile.fd() < 0) return;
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
