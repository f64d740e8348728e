// The kinds of kernels every kernel test runs over: the engine's one list of
// them (kKernelKinds), each test of a kind this build or processor cannot run
// skipped with a message that says so.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_kind_printer.h"
#include "quorlin/kernels.h"

namespace quorlin::test {

// Every kind but the plain one, which the others are compared with.
inline std::vector<KernelKind> VectorKernelKinds() {
  std::vector<KernelKind> kinds;
  for (KernelKind kind : kKernelKinds) {
    if (kind != KernelKind::kPlain) kinds.push_back(kind);
  }
  return kinds;
}

inline std::string KindTestName(const ::testing::TestParamInfo<KernelKind>& info) {
  return KernelName(info.param);
}

}  // namespace quorlin::test

// Skips the test of `kind` where it cannot run, saying so.
#define QUORLIN_SKIP_UNLESS_RUNS(kind)                                                                   \
  do {                                                                                                   \
    if (!::quorlin::KernelAvailable(kind)) {                                                             \
      GTEST_SKIP() << "skipped: the " << ::quorlin::KernelName(kind)                                     \
                   << " kernels do not run on this processor or in this build";                          \
    }                                                                                                    \
  } while (0)
