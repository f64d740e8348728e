#include <cstdio>

#include "exit_status.h"
#include "progress.h"

namespace tool {

int Report(int status, const std::string& subject, const std::string& what) {
  Progress::ClearForMessage();
  std::fprintf(stderr, "quorlin: %s: %s\n", subject.c_str(), what.c_str());
  return status;
}

}  // namespace tool
