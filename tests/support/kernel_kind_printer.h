// Lets GoogleTest show a kernel by its name ("neon", "avx2") in test output
// rather than as the bytes of the enumeration.
#pragma once

#include <ostream>

#include "quorlin/kernels.h"

namespace quorlin {

inline void PrintTo(KernelKind kind, std::ostream* os) { *os << KernelName(kind); }

}  // namespace quorlin
