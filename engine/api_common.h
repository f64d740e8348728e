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

#if defined(__GNUC__)
#define QUORLIN_NOINLINE __attribute__((noinline))
#else
#define QUORLIN_NOINLINE
#endif

namespace quorlin::api {

constexpr uint32_t kEncoderMark = 0x51454E43;  // "QENC"
constexpr uint32_t kDecoderMark = 0x51444543;  // "QDEC"

// The kernels named `name` (null: the fastest), or null with *status set.
const KernelSet* KernelsNamed(const char* name, quorlin_status* status);

// The caller's buffers as a call works on them: taken at its start, given
// back at its end.
struct In {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool end;  // nothing follows `size`
  size_t Left() const { return size - pos; }
};

struct Out {
  uint8_t* data;
  size_t size;
  size_t pos;
  size_t Room() const { return size - pos; }
};

// A caller's buffer, false when it is not a valid one. (See the engine's
// CMakeLists.txt on how these copies are compiled.)
inline bool TakeIn(const quorlin_in_buffer* in, bool end, In* taken) {
  if (in == nullptr) return false;
  const auto* data = static_cast<const uint8_t*>(in->data);
  const size_t size = in->size;
  const size_t pos = in->pos;
  *taken = In{data, size, pos, end};
  return pos <= size && (data != nullptr || size == 0);
}

inline bool TakeOut(const quorlin_out_buffer* out, Out* taken) {
  if (out == nullptr) return false;
  auto* data = static_cast<uint8_t*>(out->data);
  const size_t size = out->size;
  const size_t pos = out->pos;
  *taken = Out{data, size, pos};
  return pos <= size && (data != nullptr || size == 0);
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

// The steps that make a coder of either direction: placed in the caller's
// bytes (Init) or allocated (Create), then given its options by `setup`; a
// coder whose options are refused is left unmade (its mark cleared, nothing
// allocated kept).
template <typename Coder, typename Options, typename Setup>
quorlin_status InitCoder(void* place, size_t size, const Options* options, Coder** coder, Setup setup) {
  Coder* made = nullptr;
  const quorlin_status placed = PlaceIn(place, size, &made);
  if (placed != QUORLIN_OK) return placed;
  const quorlin_status status = setup(*made, options);
  if (status != QUORLIN_OK) {
    made->mark = 0;
    *coder = nullptr;
    return status;
  }
  *coder = made;
  return QUORLIN_OK;
}

template <typename Coder, typename Options, typename Setup>
quorlin_status CreateCoder(const Options* options, Coder** coder, Setup setup) {
  if (coder == nullptr) return QUORLIN_ERROR_ARGUMENT;
  *coder = nullptr;
  auto* made = new (std::nothrow) Coder();
  if (made == nullptr) return QUORLIN_ERROR_NO_MEMORY;
  const quorlin_status status = setup(*made, options);
  if (status != QUORLIN_OK) {
    delete made;
    return status;
  }
  *coder = made;
  return QUORLIN_OK;
}

// Frees a coder Create made; one that is not a coder (`valid` false) is left alone.
template <typename Coder>
void FreeCoder(Coder* coder, bool valid) {
  if (!valid) return;
  coder->mark = 0;
  delete coder;
}

}  // namespace quorlin::api
