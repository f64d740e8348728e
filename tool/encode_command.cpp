#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "destination.h"
#include "exit_status.h"
#include "output_buffer.h"
#include "platform.h"
#include "progress.h"
#include "quorlin.h"

namespace tool {

namespace {
// Large enough that the cost of each read vanishes, small enough to stay in
// the processor's cache while it is encoded.
constexpr size_t kPieceSize = 64 * 1024;
// What a new file gets, less the umask.
constexpr unsigned kNewFileMode = 0666;

struct FreeEncoder {
  void operator()(quorlin_encoder* encoder) const { quorlin_encoder_free(encoder); }
};

// The text the options ask for. With LF or CR LF ends it is the text other
// decoders read ("`" for zero; as uuencode, GNU's to the byte, the short last
// group's unused bits zero); with CR it is the plug-in's own.
quorlin_encoder_options EncoderOptions(const Options& options, unsigned mode, const std::string& name) {
  quorlin_encoder_options o;
  quorlin_encoder_options_init(&o);
  o.form = options.base64 ? QUORLIN_FORM_BASE64 : QUORLIN_FORM_UU;
  const bool pluginText = options.lineEnd == LineEnd::kCr;
  o.line_end = pluginText ? QUORLIN_CR : options.lineEnd == LineEnd::kCrLf ? QUORLIN_CRLF : QUORLIN_LF;
  o.zero = pluginText ? ' ' : '`';
  o.fill = options.posix ? QUORLIN_FILL_ZERO : pluginText ? QUORLIN_FILL_CARRIED : QUORLIN_FILL_CARRIED_IN_USED;
  o.mode = mode;
  o.name = name.data();
  o.name_length = name.size();
  o.block_size = options.outBufferSize.value_or(QUORLIN_DEFAULT_BLOCK_SIZE);
  return o;
}

// Encodes `in` (all of it, or with `finish` the rest and the end of the
// text) straight into the output's buffer. False once the output failed.
bool EncodeInto(OutputBuffer& buffer, quorlin_encoder* encoder, quorlin_in_buffer& in, bool finish) {
  for (;;) {
    size_t room = 0;
    quorlin_out_buffer out{buffer.Room(kPieceSize * 2, &room), room, 0};
    const quorlin_status status = quorlin_encode(encoder, &in, &out, finish ? 1 : 0);
    buffer.Commit(out.pos);
    if (buffer.failed()) return false;
    if (finish ? status == QUORLIN_FINISHED : in.pos == in.size) return true;
  }
}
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
  const std::string name = options.name ? *options.name : BaseName(options.input);
  const quorlin_encoder_options encoderOptions = EncoderOptions(options, mode, name);
  quorlin_encoder* made = nullptr;
  const quorlin_status created = quorlin_encoder_create(&encoderOptions, &made);
  if (created != QUORLIN_OK) {
    return Report(kFileError, destination.label(), std::string("cannot encode: ") + quorlin_status_string(created));
  }
  const std::unique_ptr<quorlin_encoder, FreeEncoder> encoder(made);

  Progress progress("encoding " + inputLabel, facts->size, options.quiet);
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  uint64_t done = 0;
  bool inputFailed = false;
  while (!buffer.failed()) {
    const std::optional<size_t> got = ReadSome(input, piece.get(), kPieceSize, &reason);
    inputFailed = !got;
    if (got.value_or(0) == 0) break;
    done += *got;
    quorlin_in_buffer in{piece.get(), *got, 0};
    EncodeInto(buffer, encoder.get(), in, false);
    progress.Advance(done);
  }
  if (inputFailed) return Report(kFileError, inputLabel, "cannot read: " + reason);
  // Closed before the output takes its name, which may be the input's own
  // (Windows moves nothing onto an open file).
  inputFile.Close();
  quorlin_in_buffer rest{nullptr, 0, 0};
  if (!buffer.failed()) EncodeInto(buffer, encoder.get(), rest, true);
  if (!buffer.Flush()) return Report(kFileError, destination.label(), "cannot write: " + buffer.reason());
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
