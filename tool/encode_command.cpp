#include <optional>
#include <string>

#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "output_buffer.h"
#include "platform.h"
#include "portable_text.h"
#include "progress.h"
#include "quorlin_client.h"

namespace tool {

namespace {
// Large enough that the cost of each Write call vanishes, small enough to stay
// in the processor's cache while it is encoded.
constexpr size_t kPieceSize = 64 * 1024;
// What other encoders write for standard input.
constexpr unsigned kStandardInputMode = 0644;
}  // namespace

int Encode(const Options& options, standin::StandInHost& host) {
  using standin::Value;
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
  if (destination.WouldWriteOnto(*facts)) {
    return Report(kUsageError, destination.label(), "is the input itself; give another output");
  }
  if (!destination.Open(&reason)) return Report(kFileError, destination.label(), "cannot create: " + reason);

  OutputBuffer buffer(destination.fd());
  const unsigned mode = fromStandardInput ? kStandardInputMode : facts->permissions;
  PortableText text(buffer, options.lineEnd, mode);
  const Value writer = host.Writer([&](std::string_view data) { text.Write(data); });
  const Value name = host.String(options.name ? *options.name : BaseName(options.input));

  standin::QuorlinClient quorlin(host);
  if (options.outBufferSize) {
    quorlin.Construct(Value(), name, true, Value(), writer, *options.outBufferSize);
  } else {
    quorlin.Construct(Value(), name, true, Value(), writer);
  }

  Progress progress("encoding " + inputLabel, facts->size, options.quiet);
  uint64_t done = 0;
  bool inputFailed = false;
  while (!buffer.failed()) {
    const Value piece = host.StringFilledBy(kPieceSize, [&](char* bytes) {
      const std::optional<size_t> got = ReadSome(input, bytes, kPieceSize, &reason);
      inputFailed = !got;
      return got.value_or(0);
    });
    if (piece.Bytes().empty()) break;
    done += piece.Bytes().size();
    quorlin.Write(piece);
    progress.Advance(done);
  }
  if (inputFailed) return Report(kFileError, inputLabel, "cannot read: " + reason);
  // Closed before the output takes its name, which may be the input's own
  // (Windows moves nothing onto an open file).
  inputFile.Close();
  quorlin.Close();
  text.Finish();
  if (!buffer.Flush()) return Report(kFileError, destination.label(), "cannot write: " + buffer.reason());
  if (quorlin.ErrorValue() != 0) {
    return Report(kFileError, destination.label(), "the plug-in failed with error " +
                                                       std::to_string(quorlin.ErrorValue()));
  }
  if (!destination.Close(&reason)) return Report(kFileError, destination.label(), "cannot close: " + reason);
  if (destination.Finish(&reason) != MoveResult::kMoved) {
    return Report(kFileError, destination.label(), "cannot move into place: " + reason);
  }
  progress.Finish();
  return kSuccess;
}

}  // namespace tool
