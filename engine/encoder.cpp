#include "encoder.h"

#include <algorithm>
#include <cstring>

#include "encode_kernel.h"
#include "uu_group.h"

namespace quorlin {

const uint8_t kEndOfData[6] = {'`', '\r', 'e', 'n', 'd', '\r'};

namespace {

void NoteWriteFailure(CoderRecord& record) {
  if (record.errorValue == kErrorNone) record.errorValue = kErrorFileFailed;
}

void FlushOutput(CoderRecord& record) {
  if (!ChannelWrite(record, record.outBuffer, record.outCount)) NoteWriteFailure(record);
  record.outCount = 0;
}

void Append(CoderRecord& record, uint8_t c) { record.outBuffer[record.outCount++] = c; }

// Flushes before a group that would bring outBuffer to the block size, so
// flushes fall at the same places whatever the pieces the input came in.
void EncodeGroup(CoderRecord& record, int32_t offset) {
  if (record.outCount + 4 >= record.outBufferSize) FlushOutput(record);
  EncodeGroupChars(record.inBuffer + offset, record.outBuffer + record.outCount);
  record.outCount += 4;
}

// One line of `count` bytes, group by group. The last group of a line whose
// count is not a multiple of three reads filler bytes past the count, left in
// inBuffer by earlier blocks; the count tells the decoder to ignore them.
void EncodeLine(CoderRecord& record, int32_t offset, int32_t count) {
  Append(record, static_cast<uint8_t>(32 + count));
  for (int32_t at = offset; at < offset + count; at += 3) EncodeGroup(record, at);
  Append(record, '\r');
}

void EncodeBlock(CoderRecord& record, int32_t n) {
  const int32_t fullLines = (n - 1) / kLineBytes;
  int32_t offset = 0;
  for (int32_t done = 0; done < fullLines;) {
    // Lines that fit below the flush threshold go through the kernel in one
    // run; the line that reaches it is encoded group by group.
    const int32_t room = record.outBufferSize - record.outCount;
    const int32_t run = room >= kFullLineLength ? std::min(room / kFullLineLength, fullLines - done) : 0;
    if (run > 0) {
      EncodeFullLines(record.inBuffer + offset, run, record.outBuffer + record.outCount);
      record.outCount += run * kFullLineLength;
      offset += run * kLineBytes;
      done += run;
    } else {
      EncodeLine(record, offset, kLineBytes);
      offset += kLineBytes;
      ++done;
    }
  }
  EncodeLine(record, offset, n - offset);
}

}  // namespace

void BeginEncoding(CoderRecord& record, const uint8_t* nameBytes, int32_t nameLength) {
  record.outBufferSize = std::clamp(record.outBufferSize, kMinOutBufferSize, kMaxOutBufferSize);
  nameLength = std::clamp(nameLength, 0, kMaxNameLength);

  static const char kPrefix[] = "begin 644 ";
  constexpr int32_t kPrefixLength = sizeof kPrefix - 1;
  std::memcpy(record.outBuffer, kPrefix, kPrefixLength);
  if (nameLength > 0) std::memcpy(record.outBuffer + kPrefixLength, nameBytes, static_cast<size_t>(nameLength));
  record.outBuffer[kPrefixLength + nameLength] = '\r';
  // The begin line leaves at once; it is not part of the buffered output.
  if (!ChannelWrite(record, record.outBuffer, kPrefixLength + nameLength + 1)) {
    record.errorValue = kErrorFileFailed;
  }
}

void CoderWrite(CoderRecord& record, const uint8_t* bytes, size_t length) {
  if (!record.isEncoding || !HasChannel(record) || length == 0) return;
  const int32_t blockSize = record.outBufferSize;
  while (length > 0) {
    const size_t room = static_cast<size_t>(blockSize - record.blockCount);
    const size_t take = std::min(room, length);
    std::memcpy(record.inBuffer + record.blockCount, bytes, take);
    record.blockCount += static_cast<int32_t>(take);
    bytes += take;
    length -= take;
    if (record.blockCount == blockSize) {
      EncodeBlock(record, blockSize);
      record.blockCount = 0;
    }
  }
}

void FinishEncoding(CoderRecord& record) {
  if (record.blockCount > 0) EncodeBlock(record, record.blockCount);
  bool complete = true;
  if (record.outCount > 0) complete = ChannelWrite(record, record.outBuffer, record.outCount);
  record.outCount = 0;
  complete = ChannelWrite(record, kEndOfData, sizeof kEndOfData) && complete;
  if (!IsStreamChannel(record)) complete = std::fflush(record.file) == 0 && complete;
  if (!complete) NoteWriteFailure(record);
}

}  // namespace quorlin
