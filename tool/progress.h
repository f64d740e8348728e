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
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` may be an estimate: the display stays below 100% until Finish.
  void Advance(uint64_t done);
  void Finish();  // shows 100% and ends the line

  // Clears the line of the display being shown, before a message, and
  // writes the notes held until then.
  static void ClearForMessage();
  // A note on standard error, such as a file written, that does not cut
  // into the display: held while one is shown, until it ends (after 100%) or
  // a message clears it.
  static void Note(const std::string& text);

 private:
  void Show(int percent);
  void Clear();

  std::string label_;
  uint64_t total_;
  bool shown_;
  int lastPercent_ = -1;
};

}  // namespace tool
