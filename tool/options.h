// The command line of quorlin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "portable_text.h"

namespace tool {

enum class Command { kEncode, kDecode };

struct Options {
  Command command = Command::kEncode;
  std::string input = "-";              // "-" is standard input
  std::optional<std::string> output;    // -o; "-" is standard output
  std::optional<std::string> name;      // -n
  std::optional<int32_t> outBufferSize; // -s
  std::optional<std::string> directory; // -d; the current folder when absent
  LineEnd lineEnd = LineEnd::kLf;       // --eol
  bool force = false;                   // -f
  bool quiet = false;                   // -q
};

// Parses the command line. Help, the version and usage errors are printed
// here; then nothing comes back and `exitStatus` says how to end.
std::optional<Options> ParseOptions(int argc, const char* const* argv, int* exitStatus);

}  // namespace tool
