// The command line of quorlin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tool {

enum class Command { kEncode, kDecode, kHelp, kVersion };

struct Options {
  Command command = Command::kHelp;
  std::string input = "-";              // "-" is standard input
  std::optional<std::string> output;    // -o; "-" is standard output
  std::optional<std::string> name;      // -n
  std::optional<int32_t> outBufferSize; // -s
  std::optional<std::string> directory; // -d; the current folder when absent
  bool force = false;                   // -f
  bool quiet = false;                   // -q
};

// Parses the arguments after the program name. On a usage error returns
// nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error);

extern const char* const kUsage;

}  // namespace tool
