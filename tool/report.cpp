#include "exit_status.h"
#include "platform.h"
#include "progress.h"

namespace tool {

namespace {
std::string& Name() {
  static std::string name = "quorlin";
  return name;
}
}  // namespace

void SetProgramName(const std::string& name) { Name() = name; }
const std::string& ProgramName() { return Name(); }

int Report(int status, const std::string& subject, const std::string& what) {
  Progress::ClearForMessage();
  WriteToStandardError(ProgramName() + ": " + subject + ": " + what + "\n");
  return status;
}

}  // namespace tool
