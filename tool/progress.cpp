#include "progress.h"

#include <cstdio>

#include "platform.h"

namespace tool {

namespace {
constexpr uint64_t kLongWork = 64ull << 20;
}

Progress::Progress(const std::string& label, uint64_t total, bool quiet)
    : label_(label), total_(total), shown_(!quiet && total > kLongWork && StandardErrorIsTerminal()) {}

Progress::~Progress() {
  if (shown_ && lastPercent_ >= 0) std::fprintf(stderr, "\n");
}

void Progress::Advance(uint64_t done) {
  if (!shown_) return;
  const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), percent);
  std::fflush(stderr);
}

}  // namespace tool
