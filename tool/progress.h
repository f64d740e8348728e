// Shows how far long work has come, on standard error when it is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

class Progress {
 public:
  // Shown only for inputs of more than 64 MiB, on a terminal, unless quiet.
  Progress(const std::string& label, uint64_t total, bool quiet);
  ~Progress();
  void Advance(uint64_t done);

 private:
  std::string label_;
  uint64_t total_;
  bool shown_;
  int lastPercent_ = -1;
};

}  // namespace tool
