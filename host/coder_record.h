// The per-instance record: what the host allocates, zero-filled, with every
// Quorlin instance. The engine's coder is its first part; the rest is what the
// binding holds on the host's behalf and the channel it gives the coder.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host_interface.h"
#include "quorlin/coder.h"

namespace quorlin {

constexpr int32_t kFileBufferSize = 64 * 1024;  // a file channel's input, or the C library's output buffer

using HostMethod = HostFunction;

struct CoderRecord {
  Coder coder;
  HostStringRef fileName;
  HostObjectRef stream;    // the writer or reader of a stream channel, else null
  std::FILE* file;         // the open file of a file channel, else null
  HostMethod writeMethod;
  HostMethod readMethod;
  // Decoding from a stream: the reader's last answer, held while the coder
  // reads it where it lies.
  HostStringRef heldInput;
  // A file channel's own buffer. Encoding: given to the C library, so that a
  // file is written in large pieces rather than in the library's default few
  // KiB. Decoding: the file is read straight into it, unbuffered by the C
  // library, and lines are decoded where they lie.
  uint8_t fileBuffer[kFileBufferSize];
};

inline bool IsStreamChannel(const CoderRecord& record) { return record.stream != nullptr; }

}  // namespace quorlin
