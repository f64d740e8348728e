#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "platform.h"
#include "progress.h"
#include "quorlin_client.h"

namespace tool {

namespace {
// Large enough that the cost of each Write call vanishes, small enough to stay
// in the processor's cache while it is encoded.
constexpr size_t kPieceSize = 64 * 1024;
}

int Encode(const Options& options, standin::StandInHost& host) {
  using standin::Value;
  const bool fromStandardInput = options.input == "-";
  const std::string inputLabel = fromStandardInput ? "standard input" : options.input;
  std::FILE* input = fromStandardInput ? stdin : std::fopen(options.input.c_str(), "rb");
  if (input == nullptr) return Report(kFileError, inputLabel, std::string("cannot open: ") + std::strerror(errno));

  const bool toStandardOutput = !options.output || *options.output == "-";
  const std::string outputLabel = toStandardOutput ? "standard output" : *options.output;
  // Quorlin deletes an existing destination before creating it. A device or a
  // pipe named as the output must never be deleted: it is written through a
  // writer instead, like standard output.
  std::FILE* stream = toStandardOutput ? stdout : nullptr;
  if (!toStandardOutput && IsSpecialFile(*options.output)) {
    stream = std::fopen(options.output->c_str(), "wb");
    if (stream == nullptr) {
      if (input != stdin) std::fclose(input);
      return Report(kFileError, outputLabel, std::string("cannot open: ") + std::strerror(errno));
    }
  }
  if (stream != nullptr) UseLargeBuffer(stream);
  bool outputFailed = false;
  const Value writer = stream != nullptr ? host.Writer([&](const std::string& data) {
    if (std::fwrite(data.data(), 1, data.size(), stream) != data.size()) outputFailed = true;
  })
                                         : Value();
  const Value destination = stream != nullptr ? Value() : host.FolderItem(*options.output);
  const Value name = host.String(options.name ? *options.name : BaseName(options.input));

  standin::QuorlinClient quorlin(host);
  if (options.outBufferSize) {
    quorlin.Construct(destination, name, true, Value(), writer, *options.outBufferSize);
  } else {
    quorlin.Construct(destination, name, true, Value(), writer);
  }
  if (quorlin.ErrorValue() != 0) {
    if (input != stdin) std::fclose(input);
    if (stream != nullptr && stream != stdout) std::fclose(stream);
    return Report(kFileError, outputLabel, "cannot create the file");
  }

  Progress progress("encoding " + inputLabel, fromStandardInput ? 0 : FileSize(options.input).value_or(0),
                    options.quiet);
  uint64_t done = 0;
  for (;;) {
    const Value piece = host.StringFilledBy(kPieceSize, [&](char* bytes) {
      return std::fread(bytes, 1, kPieceSize, input);
    });
    if (piece.Bytes().empty()) break;
    done += piece.Bytes().size();
    quorlin.Write(piece);
    progress.Advance(done);
  }
  const bool inputFailed = std::ferror(input) != 0;
  if (input != stdin) std::fclose(input);
  quorlin.Close();
  if (stream != nullptr && std::fflush(stream) != 0) outputFailed = true;
  if (stream != nullptr && stream != stdout && std::fclose(stream) != 0) outputFailed = true;

  if (inputFailed) return Report(kFileError, inputLabel, "cannot read the file");
  switch (quorlin.ErrorValue()) {
    case 0:
      break;
    case -1:
      return Report(kFileError, outputLabel, "cannot close the file");
    default:
      return Report(kFileError, outputLabel, "cannot write the file (is the disk full?)");
  }
  if (outputFailed) return Report(kFileError, outputLabel, "cannot write");
  return kSuccess;
}

}  // namespace tool
