#include <initializer_list>

#include "kernel_neon.h"
#include "kernel_plain.h"
#include "kernel_x86.h"
#include "kernels.h"

namespace quorlin {

namespace {

constexpr KernelSet kPlainKernels{KernelKind::kPlain, EncodeFullLinesPlain, DecodeFullLinesPlain,
                                      FindLineEndPlain, DecodeLinePlain};

#if defined(QUORLIN_X86_KERNELS)
constexpr KernelSet kSsse3Kernels{KernelKind::kSsse3, EncodeFullLinesSsse3, DecodeFullLinesSsse3,
                                      FindLineEndSse2, DecodeLineSsse3};
constexpr KernelSet kAvx2Kernels{KernelKind::kAvx2, EncodeFullLinesAvx2, DecodeFullLinesAvx2,
                                     FindLineEndAvx2, DecodeLineAvx2};
#endif

#if defined(QUORLIN_NEON_KERNELS)
constexpr KernelSet kNeonKernels{KernelKind::kNeon, EncodeFullLinesNeon, DecodeFullLinesNeon, FindLineEndNeon,
                                 DecodeLineNeon};
#endif

const KernelSet* KernelsFor(KernelKind kind) {
  switch (kind) {
    case KernelKind::kPlain:
      return &kPlainKernels;
#if defined(QUORLIN_X86_KERNELS)
    case KernelKind::kSsse3:
      return __builtin_cpu_supports("ssse3") ? &kSsse3Kernels : nullptr;
    case KernelKind::kAvx2:
      return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
#endif
#if defined(QUORLIN_NEON_KERNELS)
    case KernelKind::kNeon:
      return &kNeonKernels;
#endif
    default:
      return nullptr;
  }
}

const KernelSet* FastestKernels() {
  for (KernelKind kind : {KernelKind::kAvx2, KernelKind::kSsse3, KernelKind::kNeon}) {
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
    case KernelKind::kNeon: return "neon";
  }
  return "unknown";
}

}  // namespace quorlin
