#pragma once

#include <string>

namespace tool {

enum ExitStatus : int {
  kSuccess = 0,
  kDamagedInput = 1,  // the text ended early, lacks its end line, or has no begin line
  kUsageError = 2,    // includes a refused name, an existing file, output onto the input
  kFileError = 3,     // a file that cannot be read, written or closed
};

// The name messages start with: "quorlin", or the POSIX utility's name the
// tool was started under.
void SetProgramName(const std::string& name);
const std::string& ProgramName();

// Prints "quorlin: SUBJECT: WHAT" on standard error, on a line of its own, and
// returns `status`.
int Report(int status, const std::string& subject, const std::string& what);

}  // namespace tool
