// The C API's calls that belong to neither direction: the version, the
// statuses' texts and the kernel kinds by name.
#include <cstring>

#include "api_common.h"
#include "quorlin.h"
#include "quorlin/kernels.h"

namespace quorlin::api {

namespace {

// Compares exactly, case included, with what KernelName gives for each kind. `name` must not be
// null, since strcmp reads it, and *kind is written only on a match.
bool KindNamed(const char* name, KernelKind* kind) {
  for (KernelKind k : kKernelKinds) {
    if (std::strcmp(name, KernelName(k)) == 0) {
      *kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace

const KernelSet* KernelsNamed(const char* name, quorlin_status* status) {
  *status = QUORLIN_OK;
  // Null has to be answered before KindNamed, whose strcmp cannot take it.
  if (name == nullptr) return &FastestKernels();
  KernelKind kind{};
  if (!KindNamed(name, &kind)) {
    *status = QUORLIN_ERROR_ARGUMENT;
    return nullptr;
  }
  const KernelSet* set = KernelsFor(kind);
  // The name was a known kind but has no kernels to give, which callers can tell from the unknown
  // name refused above with QUORLIN_ERROR_ARGUMENT.
  if (set == nullptr) *status = QUORLIN_ERROR_NO_KERNEL;
  return set;
}

}  // namespace quorlin::api

extern "C" {

QUORLIN_API const char* quorlin_version_string(void) { return QUORLIN_VERSION_STRING; }

// The texts are string literals: they last as long as the program, and the caller must not free
// them.
QUORLIN_API const char* quorlin_status_string(quorlin_status status) {
  switch (status) {
    case QUORLIN_OK: return "no error";
    case QUORLIN_BLOCK_BEGAN: return "a block began";
    case QUORLIN_BLOCK_ENDED: return "the block ended";
    case QUORLIN_FINISHED: return "finished";
    case QUORLIN_RUN_ENDED: return "a run of the text ended";
    case QUORLIN_INPUT_ENDED: return "the input ended before the end of the data";
    case QUORLIN_END_LINE_MISSING: return "the end line is missing";
    case QUORLIN_BASE64_DAMAGED: return "the base64 data is damaged (a character outside its alphabet, or padding before its end)";
    case QUORLIN_NEXT_BLOCK_BEGAN: return "a begin line came before the end of the data";
    case QUORLIN_LINE_TOO_LONG: return "a line is too long";
    case QUORLIN_NO_BEGIN_LINE: return "no begin line";
    case QUORLIN_ERROR_ARGUMENT: return "an argument is not valid";
    case QUORLIN_ERROR_STATE: return "the coder cannot take this call now";
    case QUORLIN_ERROR_NO_KERNEL: return "the kernel kind is not available here";
    case QUORLIN_ERROR_NO_MEMORY: return "out of memory";
    case QUORLIN_ERROR_OUTPUT_SIZE: return "the output buffer is too small";
    case QUORLIN_STATUS_ANY_INT: break;
  }
  // Values that match no case also end here, so the result is never null.
  return "unknown status";
}

QUORLIN_API int quorlin_kernel_available(const char* name) {
  // KernelsNamed would take null as the fastest kernels and the answer would be 1; here null names
  // no kernel.
  if (name == nullptr) return 0;
  quorlin_status status = QUORLIN_OK;
  // The status is dropped, so an unknown name and an unavailable kind both give 0.
  return quorlin::api::KernelsNamed(name, &status) != nullptr ? 1 : 0;
}

}  // extern "C"
