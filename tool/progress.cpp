#include "progress.h"

#include <cstdio>

#include "platform.h"

namespace tool {

namespace {
constexpr uint64_t kLongWork = 64ull << 20;
Progress* showing = nullptr;  // the display on the terminal's current line

std::string& HeldNotes() {
  static std::string notes;
  return notes;
}

void WriteHeldNotes() {
  if (HeldNotes().empty()) return;
  WriteToStandardError(HeldNotes());
  HeldNotes().clear();
}
}  // namespace

Progress::Progress(const std::string& label, uint64_t total, bool quiet)
    : label_(label), total_(total), shown_(!quiet && total > kLongWork && StandardErrorIsTerminal()) {}

Progress::~Progress() {
  // Work that ends without Finish (a failure) leaves no display behind.
  Clear();
  WriteHeldNotes();
}

void Progress::Advance(uint64_t done) {
  if (!shown_) return;
  const uint64_t percent = done >= total_ ? 99 : done * 100 / total_;
  Show(static_cast<int>(percent > 99 ? 99 : percent));
}

void Progress::Finish() {
  if (!shown_) return;
  Show(100);
  WriteToStandardError("\n");
  MarkOpenLine(false);
  showing = nullptr;
  shown_ = false;
  WriteHeldNotes();
}

void Progress::ClearForMessage() {
  if (showing != nullptr) showing->Clear();
  WriteHeldNotes();
}

void Progress::Note(const std::string& text) {
  if (showing != nullptr) {
    HeldNotes() += text;
  } else {
    WriteToStandardError(text);
  }
}

void Progress::Show(int percent) {
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  showing = this;
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", percent);
  WriteToStandardError("\r" + label_ + ": " + figure);
  MarkOpenLine(true);
}

void Progress::Clear() {
  if (showing != this) return;
  showing = nullptr;
  WriteToStandardError("\r" + std::string(label_.size() + 6, ' ') + "\r");
  MarkOpenLine(false);
  lastPercent_ = -1;
}

}  // namespace tool
