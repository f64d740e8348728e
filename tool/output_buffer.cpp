#include "output_buffer.h"

#include "platform.h"

namespace tool {

namespace {
// Large enough that system calls cost nothing against the coding, small
// enough to stay in the processor's cache.
constexpr size_t kCapacity = 256 * 1024;
}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd), bytes_(new char[kCapacity]) {}

char* OutputBuffer::Room(size_t wanted, size_t* given) {
  // After a failure the buffer keeps taking bytes and dropping them.
  if (used_ == kCapacity) Flush();
  const size_t free = kCapacity - used_;
  *given = wanted < free ? wanted : free;
  return bytes_.get() + used_;
}

bool OutputBuffer::Flush() {
  const size_t size = used_;
  used_ = 0;
  if (!failed_ && size > 0 && !WriteAll(fd_, bytes_.get(), size, &reason_)) failed_ = true;
  return !failed_;
}

}  // namespace tool
