// The command line of quorlin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


namespace tool {

enum class Command { kEncode, kDecode };

// The line ends of the encoded text: kCr gives the plug-in's own text.
enum class LineEnd { kLf, kCrLf, kCr };

struct Options {
  Command command = Command::kEncode;
  std::string input = "-";              // encoding; "-" is standard input
  std::vector<std::string> inputs;      // decoding, in turn; none is standard input
  std::optional<std::string> output;    // -o; "-" is standard output
  std::optional<std::string> name;      // -n
  std::optional<int32_t> outBufferSize; // -s
  std::optional<std::string> directory; // -d; the current folder when absent
  LineEnd lineEnd = LineEnd::kLf;       // --eol
  bool force = false;                   // -f
  bool quiet = false;                   // -q
  bool base64 = false;                  // -m: the base64 form
  // Started as uudecode: a begin line's name is a path, /dev/stdout is
  // standard output, and a new file's mode is the begin line's, whatever the
  // umask.
  bool posix = false;
};

// Parses the command line. Help, the version and usage errors are printed
// here; then nothing comes back and `exitStatus` says how to end.
std::optional<Options> ParseOptions(int argc, const char* const* argv, int* exitStatus);

// The POSIX utilities the tool is also, by the name it is started under.
enum class PosixName { kNone, kUuencode, kUudecode };
PosixName PosixNameOf(const std::string& program);
// `uuencode [-m] [file] decode_pathname` and `uudecode [-o outfile] [file...]`.
std::optional<Options> ParsePosixOptions(PosixName utility, int argc, const char* const* argv, int* exitStatus);

}  // namespace tool
