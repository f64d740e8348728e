// Bytes right next to a page the process may not touch: a kernel that reads
// or writes one byte past the end (or, fenced before, one byte before the
// start) stops the test with a fault. Not on Windows, which has no mmap.
#pragma once

#if !defined(_WIN32)

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace quorlin::test {

enum class Fence { kAfter, kBefore };

class FencedBytes {
 public:
  explicit FencedBytes(size_t size, Fence fence = Fence::kAfter) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (size + page - 1) / page * page + page;
    void *base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t *>(base);
    const bool after = fence == Fence::kAfter;
    if (mprotect(after ? base_ + span_ - page : base_, page, PROT_NONE) != 0) return;
    data_ = after ? base_ + span_ - page - size : base_ + page;
  }
  ~FencedBytes() {
    if (base_ != nullptr) munmap(base_, span_);
  }
  FencedBytes(const FencedBytes &) = delete;
  FencedBytes &operator=(const FencedBytes &) = delete;

  // Null if the pages could not be had.
  uint8_t *data() const { return data_; }

 private:
  uint8_t *base_ = nullptr;
  uint8_t *data_ = nullptr;
  size_t span_ = 0;
};

}  // namespace quorlin::test

#endif
