#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "coder_channels.h"
#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "output_buffer.h"
#include "platform.h"
#include "portable_text.h"
#include "progress.h"
#include "quorlin/coder.h"

namespace tool {

namespace {
// Large enough that the cost of each Write call vanishes, small enough to stay
// in the processor's cache while it is encoded.
constexpr size_t kPieceSize = 64 * 1024;
// What a new file gets, less the umask.
constexpr unsigned kNewFileMode = 0666;
}  // namespace

int Encode(const Options& options) {
  std::string reason;
  const bool fromStandardInput = options.input == "-";
  const std::string inputLabel = fromStandardInput ? "standard input" : options.input;
  const std::optional<int> opened = fromStandardInput ? kStandardInput : OpenForReading(options.input, &reason);
  if (!opened) return Report(kFileError, inputLabel, "cannot open: " + reason);
  const int input = *opened;
  InputDescriptor inputFile(input);
  // Nothing is written, not even the begin line, for an input that cannot be read.
  const std::optional<FileFacts> facts = FactsOfOpenFile(input, &reason);
  if (!facts) return Report(kFileError, inputLabel, "cannot read: " + reason);
  if (facts->directory) return Report(kFileError, inputLabel, "cannot read: Is a directory");

  Destination destination = !options.output || *options.output == "-" ? Destination::StandardOutput()
                                                                       : Destination::NamedFile(*options.output);
  std::string failure;
  switch (destination.Open(kNewFileMode, *facts, &failure)) {
    case Destination::Opened::kOpened:
      break;
    case Destination::Opened::kOntoInput:
      return Report(kUsageError, destination.label(), "is the input itself; give another output");
    case Destination::Opened::kFailed:
      return Report(kFileError, destination.label(), failure);
  }

  OutputBuffer buffer(destination.fd());
  // Standard input has the mode a new file would get, as GNU and busybox write it.
  const unsigned mode = fromStandardInput ? NewFileModeUnderUmask() : facts->permissions;
  const auto coder = std::make_unique<quorlin::Coder>();
  coder->outBufferSize = options.outBufferSize.value_or(quorlin::kDefaultBlockSize);
  quorlin::ResetCoder(*coder, true);
  PortableText text(buffer, options.lineEnd, mode, MappingFor(coder->kernels->kind), options.base64);
  quorlin::OpenChannel(*coder, ChannelInto(text));
  const std::string name = options.name ? *options.name : BaseName(options.input);
  const auto nameBytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto nameLength = static_cast<int32_t>(std::min<size_t>(name.size(), INT32_MAX));
  if (options.base64) {
    quorlin::BeginEncodingBase64(*coder, nameBytes, nameLength);
  } else {
    quorlin::BeginEncoding(*coder, nameBytes, nameLength);
  }

  Progress progress("encoding " + inputLabel, facts->size, options.quiet);
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  uint64_t done = 0;
  bool inputFailed = false;
  while (!buffer.failed()) {
    const std::optional<size_t> got = ReadSome(input, piece.get(), kPieceSize, &reason);
    inputFailed = !got;
    if (got.value_or(0) == 0) break;
    done += *got;
    quorlin::CoderWrite(*coder, reinterpret_cast<const uint8_t*>(piece.get()), *got);
    progress.Advance(done);
  }
  if (inputFailed) return Report(kFileError, inputLabel, "cannot read: " + reason);
  // Closed before the output takes its name, which may be the input's own
  // (Windows moves nothing onto an open file).
  inputFile.Close();
  // As uuencode, the text is GNU's to the byte: the short last group's filler
  // is zero rather than what earlier blocks left in the record.
  if (options.posix && !options.base64) {
    for (int32_t i = coder->blockCount; i < coder->blockCount + 2 && i < quorlin::kBufferSize; ++i) {
      coder->inBuffer[i] = 0;
    }
  }
  quorlin::CoderClose(*coder);
  text.Finish();
  if (!buffer.Flush()) return Report(kFileError, destination.label(), "cannot write: " + buffer.reason());
  if (coder->errorValue != quorlin::kErrorNone) {
    return Report(kFileError, destination.label(), "the encoder failed with error " +
                                                       std::to_string(coder->errorValue));
  }
  if (!destination.Close(&reason)) return Report(kFileError, destination.label(), "cannot close: " + reason);
  switch (destination.Finish(&reason)) {
    case MoveResult::kMoved:
      break;
    case MoveResult::kCloseFailed:
      return Report(kFileError, destination.label(), "cannot close: " + reason);
    case MoveResult::kNameTaken:
    case MoveResult::kFailed:
      return Report(kFileError, destination.label(), "cannot move into place: " + reason);
  }
  progress.Finish();
  return kSuccess;
}

}  // namespace tool
