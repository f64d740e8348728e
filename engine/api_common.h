// What the C API's encoder and decoder share: checking their arguments, the
// kernels chosen by name, and the records' marks, which tell a coder made by
// its init call from any other memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "quorlin.h"
#include "quorlin/kernels.h"

namespace quorlin::api {

constexpr uint32_t kEncoderMark = 0x51454E43;  // "QENC"
constexpr uint32_t kDecoderMark = 0x51444543;  // "QDEC"

// The kernels named `name` (null: the fastest), or null with *status set.
const KernelSet* KernelsNamed(const char* name, quorlin_status* status);

inline bool ValidIn(const quorlin_in_buffer* in) {
  return in != nullptr && in->pos <= in->size && (in->data != nullptr || in->size == 0);
}
inline bool ValidOut(const quorlin_out_buffer* out) {
  return out != nullptr && out->pos <= out->size && (out->data != nullptr || out->size == 0);
}

// The most bytes a kernel is given in one call: well within an int32_t.
constexpr size_t kMostPerCall = size_t{1} << 30;

inline int32_t Clamped(size_t n) { return static_cast<int32_t>(n < kMostPerCall ? n : kMostPerCall); }

// Places a T in the caller's `size` bytes at `place`, or says why not.
template <typename T>
quorlin_status PlaceIn(void* place, size_t size, T** made) {
  if (made == nullptr) return QUORLIN_ERROR_ARGUMENT;
  *made = nullptr;
  if (place == nullptr || size < sizeof(T) || reinterpret_cast<uintptr_t>(place) % alignof(T) != 0) {
    return QUORLIN_ERROR_ARGUMENT;
  }
  *made = new (place) T();
  return QUORLIN_OK;
}

}  // namespace quorlin::api
