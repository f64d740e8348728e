// How a decoder of either form gathers its bytes into chunks: two buffers,
// one filled while the chunk handed out last stays intact in the other, and a
// chunk taken before the group that would start at 1,021 bytes or more, so
// that every chunk but the last holds 1,021 to 1,023 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "coder_steps.h"
#include "quorlin/coder.h"

namespace quorlin {

constexpr int32_t kChunkThreshold = kDecodedBufferSize - 3;

inline constexpr ByteView kNone{nullptr, kNoChunk};

inline uint8_t* Gathering(Coder& coder) { return coder.decodedBuffers[coder.decodedIndex & 1]; }

// What has been gathered becomes the chunk; gathering goes on in the other
// buffer, so the chunk stays intact until the next read.
inline ByteView TakeChunk(Coder& coder) {
  const ByteView chunk{Gathering(coder), coder.outCount};
  coder.decodedIndex = (coder.decodedIndex + 1) & 1;
  coder.outCount = 0;
  return chunk;
}

// How many groups can still go in before the chunk must be taken (none when
// the result is 0 or less): group i goes in while outCount + 3i < 1021.
inline int32_t GroupsBeforeChunk(const Coder& coder) { return (kChunkThreshold - coder.outCount + 2) / 3; }

// The 45 bytes of a full line were decoded at outCount. As if they had gone in
// group by group, the chunk is taken where the threshold falls among them, and
// the bytes after that point move to the start of the other buffer.
inline ByteView PlaceFullLine(Coder& coder) {
  const int32_t before = std::min(kLineBytes, 3 * std::max(0, GroupsBeforeChunk(coder)));
  if (before == kLineBytes) {
    coder.outCount += kLineBytes;
    return kNone;
  }
  const uint8_t* rest = Gathering(coder) + coder.outCount + before;
  coder.outCount += before;
  const ByteView chunk = TakeChunk(coder);
  std::memcpy(Gathering(coder), rest, static_cast<size_t>(kLineBytes - before));
  coder.outCount = kLineBytes - before;
  return chunk;
}

// Runs of full lines (of either form: 45 bytes each) are decoded straight
// from the input by `decodeLines`, a kernel: the lines that cannot reach the
// chunk threshold, and one more that may, placed as a line from the line
// reader would be. Returns the chunk, if one is due.
inline ByteView DecodeLineRun(Coder& coder, DecodeFullLinesFn decodeLines) {
  constexpr int32_t kLastRunStart = kChunkThreshold - kLineBytes;
  const int32_t whole = coder.outCount > kLastRunStart ? 0 : (kLastRunStart - coder.outCount) / kLineBytes + 1;
  int32_t consumed = 0;
  const int32_t lines = decodeLines(DecoderInput(coder) + coder.inPos, coder.blockCount - coder.inPos, whole + 1,
                                    Gathering(coder) + coder.outCount, &consumed);
  coder.inPos += consumed;
  if (lines <= whole) {
    coder.outCount += lines * kLineBytes;
    return kNone;
  }
  coder.outCount += whole * kLineBytes;
  return PlaceFullLine(coder);
}

}  // namespace quorlin
