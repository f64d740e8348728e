// quorlin: UU-encodes and decodes files and streams with the Quorlin coder.
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "options.h"
#include "platform.h"

namespace {

int Run(int argc, const char* const* argv) {
  tool::HoldClosedStandardDescriptors();
  tool::EndQuietlyOnBrokenPipe();
  int exitStatus = tool::kSuccess;
  // Under the name of a POSIX utility (a link or a copy), the tool is that utility.
  const tool::PosixName utility = argc > 0 ? tool::PosixNameOf(argv[0]) : tool::PosixName::kNone;
  const auto options = utility == tool::PosixName::kNone ? tool::ParseOptions(argc, argv, &exitStatus)
                                                         : tool::ParsePosixOptions(utility, argc, argv, &exitStatus);
  if (!options) return exitStatus;
  tool::UseBinaryStandardStreams();
  return options->command == tool::Command::kEncode ? tool::Encode(*options) : tool::Decode(*options);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> words = tool::CommandLineWords(argc, argv);
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());
    return Run(static_cast<int>(arguments.size()), arguments.data());
  } catch (const std::exception& e) {
    return tool::Report(tool::kFileError, "internal error", e.what());
  }
}
