#include "exit_status.h"
#include "platform.h"
#include "progress.h"

namespace tool {

int Report(int status, const std::string& subject, const std::string& what) {
  Progress::ClearForMessage();
  WriteToStandardError("quorlin: " + subject + ": " + what + "\n");
  return status;
}

}  // namespace tool
