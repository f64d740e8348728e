#pragma once

#include <string>

namespace tool {

enum ExitStatus : int {
  kSuccess = 0,
  kDamagedInput = 1,  // the text ended early, lacks its end line, or has no begin line
  kUsageError = 2,
  kFileError = 3,     // a file that cannot be opened, written or closed
};

// Prints "quorlin: SUBJECT: WHAT" on standard error and returns `status`.
int Report(int status, const std::string& subject, const std::string& what);

}  // namespace tool
