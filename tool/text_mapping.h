// The mapping that turns the coder's text into portable text, byte for byte:
// space to "`", and with `lineFeeds` carriage return to line feed as well.
// Like the coder's kernels it has a plain form and vector forms, and it
// follows the coder's choice of kernel kind.
#pragma once

#include <cstddef>

#include "quorlin/kernels.h"

namespace tool {

using MapTextFn = void (*)(const char* in, size_t size, char* out, bool lineFeeds);

// The mapping for a coder of `kind`: AVX2 for AVX2 (on 64-bit x86), SSE2 for
// the other x86 vector kinds, eight bytes at a time otherwise.
MapTextFn MappingFor(quorlin::KernelKind kind);

}  // namespace tool
