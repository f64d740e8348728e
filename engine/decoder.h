// UU decoding from the record's channel: find the begin line, then turn data
// lines back into bytes, handed out about a kilobyte at a time.
#pragma once

#include <cstdint>

#include "coder_record.h"

namespace quorlin {

// Reads up to and including the begin line. Returns the name found there
// (empty when there is none), valid until the next read from the record.
ByteView BeginDecoding(CoderRecord& record);

// Returned by CoderRead when there is no chunk, as opposed to an empty one.
constexpr int32_t kNoChunk = -1;

// Decodes lines until a chunk is ready and returns where it lies, inside the
// record, valid until the next read from it; its length is kNoChunk when there
// is no chunk.
ByteView CoderNextChunk(CoderRecord& record);

// CoderNextChunk, the chunk copied into `chunk`, which has room for
// kDecodedBufferSize bytes. Returns its length or kNoChunk.
int32_t CoderRead(CoderRecord& record, uint8_t* chunk);

}  // namespace quorlin
