#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "platform.h"
#include "progress.h"
#include "quorlin_client.h"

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
  return std::nullopt;
}

struct Output {
  std::FILE* file = nullptr;
  std::string label;
  bool standard = false;
};

}  // namespace

int Decode(const Options& options, standin::StandInHost& host) {
  using standin::Value;
  const bool fromStandardInput = options.input == "-";
  const std::string inputLabel = fromStandardInput ? "standard input" : options.input;
  if (!fromStandardInput && !PathExists(options.input)) {
    return Report(kFileError, inputLabel, "cannot open: no such file");
  }

  bool inputFailed = false;
  const Value reader = fromStandardInput ? host.Reader([&](int32_t count) -> std::optional<std::string> {
    std::string piece(static_cast<size_t>(count > 0 ? count : 0), '\0');
    piece.resize(std::fread(piece.data(), 1, piece.size(), stdin));
    if (piece.empty() && std::ferror(stdin)) inputFailed = true;
    return piece;
  })
                                         : Value();
  const Value source = fromStandardInput ? Value() : host.FolderItem(options.input);

  standin::QuorlinClient quorlin(host);
  quorlin.Construct(source, Value(), false, reader, Value());
  if (quorlin.ErrorValue() == -36) return Report(kFileError, inputLabel, "cannot open the file");

  const std::string name = quorlin.FileName().value_or("");
  Value chunk = quorlin.ReadChunk();
  if (chunk.IsNil() && quorlin.Eof() && quorlin.ErrorValue() == -21 && name.empty()) {
    return Report(kDamagedInput, inputLabel, "no begin line found");
  }

  Output output;
  if (options.output && *options.output == "-") {
    output = {stdout, "standard output", true};
  } else if (options.output) {
    output = {std::fopen(options.output->c_str(), "wb"), *options.output, false};
  } else {
    if (auto refused = WhyNameIsRefused(name)) {
      return Report(kUsageError, inputLabel, *refused + "; give the output file with -o");
    }
    const std::string path = JoinPath(options.directory.value_or(""), name);
    if (!options.force && PathExists(path)) {
      return Report(kUsageError, path, "already exists; give -f to overwrite it, or -o to choose another file");
    }
    output = {std::fopen(path.c_str(), "wb"), path, false};
  }
  if (output.file == nullptr) {
    return Report(kFileError, output.label, std::string("cannot create: ") + std::strerror(errno));
  }
  UseLargeBuffer(output.file);

  Progress progress("decoding " + inputLabel, fromStandardInput ? 0 : FileSize(options.input).value_or(0),
                    options.quiet);
  bool outputFailed = false;
  uint64_t decoded = 0;
  for (;;) {
    const std::string_view bytes = chunk.Bytes();
    if (!bytes.empty()) {
      outputFailed |= std::fwrite(bytes.data(), 1, bytes.size(), output.file) != bytes.size();
      decoded += bytes.size();
      progress.Advance(decoded / 45 * 62);
    }
    // Read gives nil once EOF is set, and before only on a decoder that never began.
    chunk = quorlin.ReadChunk();
    if (chunk.IsNil()) break;
  }
  const int32_t error = quorlin.ErrorValue();
  quorlin.Close();
  outputFailed |= output.standard ? std::fflush(stdout) != 0 : std::fclose(output.file) != 0;

  if (inputFailed) return Report(kFileError, inputLabel, "cannot read");
  if (outputFailed) return Report(kFileError, output.label, "cannot write the file (is the disk full?)");
  if (error == -21) return Report(kDamagedInput, inputLabel, "input ended before the end of the data");
  if (error == -20) return Report(kDamagedInput, inputLabel, "the end line is missing");
  return kSuccess;
}

}  // namespace tool
