#include <initializer_list>

#include "kernel_plain.h"
#include "kernels.h"

namespace quorlin {

namespace {

constexpr KernelSet kPlainKernels{KernelKind::kPlain, EncodeFullLinesPlain, DecodeFullLinesPlain};

const KernelSet* KernelsFor(KernelKind kind) {
  switch (kind) {
    case KernelKind::kPlain:
      return &kPlainKernels;
    default:
      return nullptr;
  }
}

const KernelSet* FastestKernels() {
  for (KernelKind kind : {KernelKind::kAvx2, KernelKind::kSsse3}) {
    if (KernelAvailable(kind)) return KernelsFor(kind);
  }
  return &kPlainKernels;
}

// Chosen once; the choice depends only on the processor, so it is the same
// for every instance.
const KernelSet* active = nullptr;

}  // namespace

const KernelSet& ActiveKernels() {
  if (active == nullptr) active = FastestKernels();
  return *active;
}

bool KernelAvailable(KernelKind kind) { return KernelsFor(kind) != nullptr; }

bool UseKernels(KernelKind kind) {
  const KernelSet* set = KernelsFor(kind);
  if (set == nullptr) return false;
  active = set;
  return true;
}

const char* KernelName(KernelKind kind) {
  switch (kind) {
    case KernelKind::kPlain: return "plain";
    case KernelKind::kSsse3: return "ssse3";
    case KernelKind::kAvx2: return "avx2";
  }
  return "unknown";
}

}  // namespace quorlin
