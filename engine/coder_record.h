// The per-instance state of one encoding or decoding run, the channel it talks
// to, and the two operations shared by both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "uu_group.h"

// Host values the record holds on the host's behalf. The engine never looks
// inside them; the host binding gives them meaning.
struct HostString;
struct HostObject;
using HostStringRef = HostString*;
using HostObjectRef = HostObject*;
using HostMethod = void (*)();

namespace quorlin {

constexpr int32_t kChannelReadSize = 5760;  // bytes asked of a stream channel per refill
constexpr int32_t kDefaultBlockSize = 5760; // 128 full lines
constexpr int32_t kLongestLine = 5760;      // a longer input line ends decoding
constexpr int32_t kBufferSize = 5960;       // outBuffer and inBuffer
constexpr int32_t kDecodedBufferSize = 1024;
// A chunk and, behind it, room for a full line decoded whole (a kernel writes
// up to 64 bytes) before its bytes past the chunk are moved on.
constexpr int32_t kGatherSize = kDecodedBufferSize + 64;
constexpr int32_t kFileBufferSize = 64 * 1024;  // a file channel's input, or the C library's output buffer
// A full block plus the two filler bytes its last group may read must fit in
// inBuffer, and the begin line must fit in outBuffer.
constexpr int32_t kMinOutBufferSize = 1;
constexpr int32_t kMaxOutBufferSize = kBufferSize - 2;
// The longest name a decoder keeps of a begin line, and so the longest the
// encoder writes: every text it writes then decodes with the name it wrote.
constexpr int32_t kMaxNameLength = 2038;

// Values of ErrorValue.
enum ErrorValue : int32_t {
  kErrorNone = 0,
  kErrorFileFailed = -36,        // a file did not open, or a write to it fell short
  kErrorNoChannel = -43,         // neither a stream object nor a file was given
  kErrorInputEnded = -21,        // the input ended before the end of the data
  kErrorEndLineMissing = -20,    // the line after the zero-count line is not "end"
  kErrorCloseFailed = -1,        // fclose reported a failure
};

struct CoderRecord;

struct ByteView {
  const uint8_t* data;
  int32_t length;
};

// A line of UU text without its terminator, where the line reader found it.
struct DecodedLine {
  const uint8_t* chars;
  int32_t length;  // 0 when the input ended or the line was too long
  bool tooLong;    // the line exceeded kLongestLine; its rest is still unread
};
using LineReader = DecodedLine (*)(CoderRecord& record);

// Allocated zero-filled by the host together with the instance, so it must
// stay a plain standard-layout record. Fields marked "encoding / decoding"
// serve a different purpose in each direction; a record is used in one
// direction only.
struct CoderRecord {
  int32_t errorValue;
  bool isEncoding;
  HostStringRef fileName;
  int32_t blockCount;      // encoding: bytes of the current block / decoding: valid bytes of input
  bool eof;
  HostObjectRef stream;    // the writer or reader of a stream channel, else null
  int32_t outBufferSize;   // encoding: block size and flush threshold
  std::FILE* file;         // the open file, OpenMarker() for a stream, or null
  uint8_t outBuffer[kBufferSize];   // encoding: text to send / decoding: the current line
  uint8_t inBuffer[kBufferSize];    // encoding: the block
  // Decoding: bytes are gathered in one of the two while the chunk handed out
  // last stays intact in the other, so no chunk is copied.
  uint8_t decodedBuffers[2][kGatherSize];
  int32_t decodedIndex;    // decoding: the one being filled
  int32_t outCount;        // encoding: chars in outBuffer / decoding: bytes gathered
  int32_t inPos;           // decoding: next unread byte of input
  LineReader lineReader;   // decoding: set once decoding begins
  HostMethod writeMethod;
  HostMethod readMethod;
  // Decoding from a stream: the reader's last answer, held by the host binding
  // while the decoder reads it where it lies, and its bytes.
  HostStringRef heldInput;
  const uint8_t* streamInput;
  // A file channel's own buffer. Encoding: given to the C library, so that a
  // file is written in large pieces rather than in the library's default few
  // KiB. Decoding: the file is read straight into it, unbuffered by the C
  // library, and lines are decoded where they lie.
  uint8_t fileBuffer[kFileBufferSize];
  // Decoding: the permission bits in the begin line, when its mode field is
  // octal; what SetDecodedFilePermissions gives the decoded file.
  bool hasFileMode;
  int32_t fileMode;
};

// The non-null value `file` holds while a stream channel is open. It is only
// ever compared with null, never used as a file.
inline std::FILE* OpenMarker() { return reinterpret_cast<std::FILE*>(1); }

inline bool HasChannel(const CoderRecord& record) { return record.file != nullptr; }
inline bool IsStreamChannel(const CoderRecord& record) { return record.stream != nullptr; }

// Where a decoder's raw input lies: blockCount bytes, read from inPos on.
// Before a stream's first answer there are none, but the place is never null.
inline const uint8_t* DecoderInput(const CoderRecord& record) {
  if (!IsStreamChannel(record)) return record.fileBuffer;
  return record.streamInput != nullptr ? record.streamInput : record.inBuffer;
}

// First step of every construction.
void ResetCoder(CoderRecord& record, bool isEncoding);

// Gives the coding buffers the contents of a fresh record, so that a reused
// record writes nothing of an earlier run (the filler of a short last group
// comes from inBuffer).
void ClearBuffers(CoderRecord& record);

// Sends n bytes to the channel. Returns false only when a file took fewer
// bytes than given; a stream's outcome is not known to the engine.
bool ChannelWrite(CoderRecord& record, const uint8_t* bytes, int32_t n);

// Refills the decoder's input (see DecoderInput) from the channel; returns the
// number of bytes it now holds, 0 when the input has ended. A stream is asked
// for kChannelReadSize bytes and its answer is read where it lies, however
// long; a file is read a whole fileBuffer at a time.
int32_t ChannelRead(CoderRecord& record);

// Ends the run: an encoder writes what it holds and the end of the data, a
// file is closed. An error already held is kept.
void CoderClose(CoderRecord& record);

}  // namespace quorlin
