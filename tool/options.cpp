#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace tool {

const char* const kUsage =
    "usage: quorlin encode [-q] [-n NAME] [-s SIZE] [-o OUT] [FILE]\n"
    "       quorlin decode [-q] [-o OUT | -d DIR] [-f] [FILE]\n"
    "       quorlin --help | --version\n"
    "\n"
    "encode  writes FILE (standard input when absent or \"-\") as UU text to OUT\n"
    "        (standard output when absent or \"-\"). NAME, the name in the begin\n"
    "        line, defaults to FILE's base name and is required for standard input.\n"
    "        SIZE sets the block size, from 1 to 5958 bytes (default 5760).\n"
    "decode  reads UU text from FILE (standard input when absent or \"-\") and writes\n"
    "        the bytes to OUT (\"-\" is standard output), or else into DIR (default:\n"
    "        the current folder) under the name found in the begin line, refusing to\n"
    "        overwrite an existing file unless -f is given.\n"
    "-q      no progress display for long work\n"
    "\n"
    "Exit status: 0 success, 1 damaged input, 2 usage error, 3 a file that cannot\n"
    "be opened, written or closed.\n";

namespace {

bool ParseSize(const std::string& text, int32_t* size) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < 1 || value > 5958) return false;
  *size = static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error) {
  Options options;
  if (arguments.empty()) {
    *error = "no command given";
    return std::nullopt;
  }
  const std::string& command = arguments[0];
  if (command == "--help" || command == "-h" || command == "help") return options;
  if (command == "--version") {
    options.command = Command::kVersion;
    return options;
  }
  if (command == "encode") {
    options.command = Command::kEncode;
  } else if (command == "decode") {
    options.command = Command::kDecode;
  } else {
    *error = "unknown command '" + command + "'";
    return std::nullopt;
  }
  const bool encoding = options.command == Command::kEncode;

  std::optional<std::string> file;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&](const char* flag) -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) {
        *error = std::string("option ") + flag + " needs a value";
        return std::nullopt;
      }
      return arguments[++i];
    };
    if (a == "-o") {
      if (!(options.output = value("-o"))) return std::nullopt;
    } else if (a == "-q") {
      options.quiet = true;
    } else if (encoding && a == "-n") {
      if (!(options.name = value("-n"))) return std::nullopt;
    } else if (encoding && a == "-s") {
      const auto size = value("-s");
      if (!size) return std::nullopt;
      int32_t parsed = 0;
      if (!ParseSize(*size, &parsed)) {
        *error = "block size '" + *size + "' is not a number from 1 to 5958";
        return std::nullopt;
      }
      options.outBufferSize = parsed;
    } else if (!encoding && a == "-d") {
      const auto directory = value("-d");
      if (!directory) return std::nullopt;
      options.directory = directory;
    } else if (!encoding && a == "-f") {
      options.force = true;
    } else if (a.size() > 1 && a[0] == '-') {
      *error = "unknown option '" + a + "' for " + command;
      return std::nullopt;
    } else if (file) {
      *error = "more than one input file given";
      return std::nullopt;
    } else {
      file = a;
    }
  }
  if (file) options.input = *file;
  if (encoding && options.input == "-" && !options.name) {
    *error = "encoding standard input needs a name: give one with -n";
    return std::nullopt;
  }
  if (!encoding && options.output && options.directory) {
    *error = "-o and -d cannot be used together";
    return std::nullopt;
  }
  return options;
}

}  // namespace tool
