// The per-instance record: what the host allocates, zero-filled, with every
// Quorlin instance. It holds the run's state as the class's members show it,
// the channel the text goes to or comes from, and the buffers the C API's
// encoder and decoder code into; the encoder or decoder itself lies after it
// in the same allocation (see CoderPlace).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "byte_view.h"
#include "host_interface.h"
#include "quorlin.h"

namespace quorlin {

constexpr int32_t kDefaultBlockSize = QUORLIN_DEFAULT_BLOCK_SIZE;
constexpr int32_t kChannelReadSize = 5760;  // bytes asked of a reader per refill
// A Read's chunk at its longest: decoded a whole group at a time into this
// room, a chunk holds 1,021 to 1,023 bytes, or the rest at the end.
constexpr size_t kChunkRoom = 1023;
// A run of encoded text at its longest (the block size and a line's count
// character and line end past it), and the begin line.
constexpr size_t kTextRoom = QUORLIN_MAX_BLOCK_SIZE + 2;
// Chunks decoded ahead of the Reads that hand them out: twelve, measured the
// fastest between 5 and 24, still in the processor's first-level cache when
// the host copies each out.
constexpr size_t kChunksAhead = 12;
constexpr size_t kChunksRoom = kChunksAhead * kChunkRoom;
constexpr int32_t kFileBufferSize = 64 * 1024;  // a file channel's input, or the C library's output buffer

using HostMethod = HostFunction;

struct CoderRecord;

// Where the text goes or comes from: the record's writer or reader
// (stream_channel.cpp) or its file (file_channel.cpp).
struct ChannelMethods {
  // Takes exactly `count` bytes as one piece; false when they were not all taken.
  bool (*write)(CoderRecord& record, const uint8_t* bytes, int32_t count);
  // The next input, asked for `wanted` bytes: an answer of any length, valid
  // until the next call. An empty answer is the end.
  ByteView (*read)(CoderRecord& record, int32_t wanted);
  // kErrorNone, or the error value that closing gave.
  int32_t (*close)(CoderRecord& record);
};

extern const ChannelMethods kStreamChannel;
extern const ChannelMethods kFileChannel;

struct CoderRecord {
  int32_t errorValue;
  bool isEncoding;
  bool eof;
  int32_t blockSize;  // the encoder's, from the constructor
  const ChannelMethods* channel;  // null: none
  bool channelOpen;               // from construction to Close
  // The coder of the run, placed after the record by the construction.
  quorlin_encoder* encoder;
  quorlin_decoder* decoder;  // set once the decoder looked for the begin line
  // Decoding: a begin line was read, its mode, and the channel's last answer
  // (read where it lies) or the end of the input.
  bool blockFound;
  bool hasFileMode;
  int32_t fileMode;
  quorlin_in_buffer input;
  bool inputEnded;
  // Encoding: the characters of the run being written, in `text`.
  size_t textCount;
  // Decoding: the chunks decoded ahead in `text`, where each ends, how many
  // and the next to hand out; then the chunk under way, from chunkStart, and
  // the status that ended it (QUORLIN_OK while it is under way).
  size_t chunkEnds[kChunksAhead];
  size_t chunkCount;
  size_t chunkNext;
  size_t chunkStart;
  size_t chunkLength;
  quorlin_status chunkStatus;
  HostStringRef fileName;
  HostObjectRef stream;  // the writer or reader of a stream channel, else null
  std::FILE* file;       // the open file of a file channel, else null
  HostMethod writeMethod;
  HostMethod readMethod;
  // Decoding from a stream: the reader's last answer, held while the decoder
  // reads it where it lies.
  HostStringRef heldInput;
  // Encoding: the run being written. Decoding: the chunks Reads hand out.
  uint8_t text[kTextRoom > kChunksRoom ? kTextRoom : kChunksRoom];
  // A file channel's own buffer. Encoding: given to the C library, so that a
  // file is written in large pieces rather than in the library's default few
  // KiB. Decoding: the file is read straight into it, unbuffered by the C
  // library, and lines are decoded where they lie.
  uint8_t fileBuffer[kFileBufferSize];
};

inline bool IsStreamChannel(const CoderRecord& record) { return record.stream != nullptr; }

// The bytes the host allocates with each instance: the record, and room for
// either coder at its alignment.
uint32_t InstanceDataSize();

// Where the record's encoder or decoder is placed, and how many bytes it has there.
void* CoderPlace(CoderRecord& record, size_t* size);

}  // namespace quorlin
