// The one place that puts each kind's kernels together and chooses among
// them; each kind's kernels live in engine/kernels/<kind>/.
#include <initializer_list>

#include "kernels/avx2/avx2.h"
#include "kernels/avx512/avx512.h"
#include "kernels/neon/neon.h"
#include "kernels/plain/plain.h"
#include "kernels/ssse3/ssse3.h"
#include "quorlin/kernels.h"

namespace quorlin {

namespace {

constexpr KernelSet kPlainKernels{KernelKind::kPlain,   EncodeFullLinesPlain,   DecodeFullLinesPlain,
                                  FindLineEndPlain,     DecodeLinePlain,        EncodeBase64LinesPlain,
                                  DecodeBase64LinesPlain, DecodeBase64GroupsPlain,
                                  EncodeStyledLinesPlain, EncodeStyledBase64LinesPlain};

#if defined(QUORLIN_X86_KERNELS)
constexpr KernelSet kSsse3Kernels{KernelKind::kSsse3,   EncodeFullLinesSsse3,   DecodeFullLinesSsse3,
                                  FindLineEndSse2,      DecodeLineSsse3,        EncodeBase64LinesSsse3,
                                  DecodeBase64LinesSsse3, DecodeBase64GroupsSsse3,
                                  EncodeStyledLinesSsse3, EncodeStyledBase64LinesSsse3};
constexpr KernelSet kAvx2Kernels{KernelKind::kAvx2,   EncodeFullLinesAvx2,   DecodeFullLinesAvx2,
                                 FindLineEndAvx2,     DecodeLineAvx2,        EncodeBase64LinesAvx2,
                                 DecodeBase64LinesAvx2, DecodeBase64GroupsAvx2,
                                 EncodeStyledLinesAvx2, EncodeStyledBase64LinesAvx2};
// The line-end search gains nothing from 512 bits: AVX2's.
constexpr KernelSet kAvx512Kernels{KernelKind::kAvx512,   EncodeFullLinesAvx512,   DecodeFullLinesAvx512,
                                   FindLineEndAvx2,       DecodeLineAvx512,        EncodeBase64LinesAvx512,
                                   DecodeBase64LinesAvx512, DecodeBase64GroupsAvx512,
                                   EncodeStyledLinesAvx512, EncodeStyledBase64LinesAvx512};
#endif

#if defined(QUORLIN_NEON_KERNELS)
constexpr KernelSet kNeonKernels{KernelKind::kNeon,   EncodeFullLinesNeon,   DecodeFullLinesNeon,
                                 FindLineEndNeon,     DecodeLineNeon,        EncodeBase64LinesNeon,
                                 DecodeBase64LinesNeon, DecodeBase64GroupsNeon,
                                 EncodeStyledLinesNeon, EncodeStyledBase64LinesNeon};
#endif

}  // namespace

const KernelSet* KernelsFor(KernelKind kind) {
  switch (kind) {
    case KernelKind::kPlain:
      return &kPlainKernels;
#if defined(QUORLIN_X86_KERNELS)
    case KernelKind::kSsse3:
      return __builtin_cpu_supports("ssse3") ? &kSsse3Kernels : nullptr;
    case KernelKind::kAvx2:
      return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
    case KernelKind::kAvx512:
      return Avx512Runs() ? &kAvx512Kernels : nullptr;
#endif
#if defined(QUORLIN_NEON_KERNELS)
    case KernelKind::kNeon:
      return &kNeonKernels;
#endif
    default:
      return nullptr;
  }
}

const KernelSet& FastestKernels() {
  // Looked up once: the answer depends only on the processor. The widest
  // kind it runs that has been measured faster than the next narrower one
  // (doc/performance.md); the AVX-512 kernels are not among them yet: no
  // processor they run on has been measured, so they serve only where a
  // caller or a test forces them.
  static const KernelSet* const fastest = [] {
    for (KernelKind kind : {KernelKind::kAvx2, KernelKind::kSsse3, KernelKind::kNeon}) {
      if (const KernelSet* set = KernelsFor(kind)) return set;
    }
    return &kPlainKernels;
  }();
  return *fastest;
}

const char* KernelName(KernelKind kind) {
  switch (kind) {
    case KernelKind::kPlain: return "plain";
    case KernelKind::kSsse3: return "ssse3";
    case KernelKind::kAvx2: return "avx2";
    case KernelKind::kAvx512: return "avx512";
    case KernelKind::kNeon: return "neon";
  }
  return "unknown";
}

}  // namespace quorlin
