#include "encoder.h"

#include <algorithm>
#include <cstring>

#include "encode_kernel.h"
#include "uu_group.h"

namespace quorlin {

namespace {

// The most whole blocks encoded in one run, which keeps a run's length well
// within an int32_t.
constexpr size_t kBlocksPerRun = 256;

// The six bytes that end the data: a zero-count line and "end".
const uint8_t kEndOfData[6] = {'`', '\r', 'e', 'n', 'd', '\r'};

void NoteWriteFailure(CoderRecord& record) {
  if (record.errorValue == kErrorNone) record.errorValue = kErrorFileFailed;
}

void FlushOutput(CoderRecord& record) {
  if (!ChannelWrite(record, record.outBuffer, record.outCount)) NoteWriteFailure(record);
  record.outCount = 0;
}

// How many groups can follow `outCount` characters in outBuffer before one
// would bring it to the block size and a flush must come first.
int32_t GroupsBeforeFlush(const CoderRecord& record, int32_t outCount) {
  const int32_t room = record.outBufferSize - outCount - 4;
  return room > 0 ? (room + 3) / 4 : 0;
}

// Appends one line: its count character, `groups` groups of four characters
// and a carriage return. Before each group that would bring outBuffer to the
// block size, outBuffer is flushed; so flushes fall at the same places
// whatever the pieces the input came in, and can split a line anywhere.
void AppendLine(CoderRecord& record, const uint8_t* countAndGroups, int32_t groups) {
  uint8_t* out = record.outBuffer;
  out[record.outCount++] = countAndGroups[0];
  const uint8_t* group = countAndGroups + 1;
  while (groups > 0) {
    int32_t fit = GroupsBeforeFlush(record, record.outCount);
    if (fit == 0) {
      FlushOutput(record);
      fit = 1;
    }
    const int32_t take = std::min(fit, groups);
    std::memcpy(out + record.outCount, group, static_cast<size_t>(4 * take));
    record.outCount += 4 * take;
    group += 4 * take;
    groups -= take;
  }
  out[record.outCount++] = '\r';
}

// The last line of a block, of 1 to 44 bytes. When its count is not a
// multiple of three, its last group reads one or two filler bytes after the
// block; they are whatever inBuffer holds there, left by earlier blocks, and
// the count tells the decoder to ignore them.
void EncodeLastLine(CoderRecord& record, const uint8_t* block, int32_t offset, int32_t count) {
  uint8_t line[kFullLineLength];
  line[0] = static_cast<uint8_t>(32 + count);
  const int32_t whole = count / 3;
  for (int32_t g = 0; g < whole; ++g) EncodeGroupChars(block + offset + 3 * g, line + 1 + 4 * g);
  int32_t groups = whole;
  if (count % 3 != 0) {
    const int32_t at = offset + 3 * whole;
    const uint8_t last[3] = {block[at], at + 1 < offset + count ? block[at + 1] : record.inBuffer[at + 1],
                             record.inBuffer[at + 2]};
    EncodeGroupChars(last, line + 1 + 4 * whole);
    ++groups;
  }
  AppendLine(record, line, groups);
}

// Encodes a block of n bytes (or several, of whole lines): full lines, then a
// last line of the rest when there is one. The block is in inBuffer, or in
// the caller's bytes when whole blocks came in one piece; only filler bytes
// come from inBuffer either way.
void EncodeBlock(CoderRecord& record, const uint8_t* block, int32_t n) {
  const int32_t fullLines = n / kLineBytes;
  // Past the block size, outBuffer has room for the line that reaches it, and
  // once a flush has taken its first part, what is left of it cannot reach
  // the block size again when the block size is at least two lines.
  const bool lineCanCrossInPlace = record.outBufferSize >= 2 * kFullLineLength;
  int32_t offset = 0;
  for (int32_t done = 0; done < fullLines;) {
    // The lines that stay below the flush threshold and, when it fits, the
    // line that reaches it go through the kernel in one run; that line is
    // then flushed where AppendLine would flush it. Otherwise it is appended
    // around the flush.
    const int32_t room = record.outBufferSize - record.outCount;
    int32_t run = room >= kFullLineLength ? std::min(room / kFullLineLength, fullLines - done) : 0;
    const int32_t crossing = record.outCount + run * kFullLineLength;
    const bool crosses = run < fullLines - done && lineCanCrossInPlace && crossing + kFullLineLength <= kBufferSize;
    if (crosses) ++run;
    if (run > 0) {
      EncodeFullLines(block + offset, run, record.outBuffer + record.outCount);
      record.outCount += run * kFullLineLength;
      offset += run * kLineBytes;
      done += run;
      if (crosses) {
        const int32_t flushAt = crossing + 1 + 4 * GroupsBeforeFlush(record, crossing + 1);
        const int32_t rest = record.outCount - flushAt;
        record.outCount = flushAt;
        FlushOutput(record);
        std::memmove(record.outBuffer, record.outBuffer + flushAt, static_cast<size_t>(rest));
        record.outCount = rest;
      }
    } else {
      uint8_t line[kFullLineLength];
      EncodeFullLines(block + offset, 1, line);
      AppendLine(record, line, kLineBytes / 3);
      offset += kLineBytes;
      ++done;
    }
  }
  if (offset < n) EncodeLastLine(record, block, offset, n - offset);
}

}  // namespace

void BeginEncoding(CoderRecord& record, const uint8_t* nameBytes, int32_t nameLength) {
  record.outBufferSize = std::clamp(record.outBufferSize, kMinOutBufferSize, kMaxOutBufferSize);
  // A line end in the name would end the begin line early and turn the rest
  // of the name into data lines: the name stops there.
  nameLength = std::clamp(nameLength, 0, kMaxNameLength);
  if (nameLength > 0) {
    const auto* end = std::find_if(nameBytes, nameBytes + nameLength, IsLineEnd);
    nameLength = static_cast<int32_t>(end - nameBytes);
  }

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
  const size_t blockSize = static_cast<size_t>(record.outBufferSize);
  const uint8_t* lastWholeBlock = nullptr;
  while (length > 0) {
    if (record.blockCount == 0 && length >= blockSize) {
      // Whole blocks in the caller's bytes are encoded where they stand. When
      // a block is a whole number of lines, the blocks that follow it are
      // just more full lines, and go through in one run.
      size_t whole = blockSize;
      if (blockSize % kLineBytes == 0) whole = std::min(length / blockSize, kBlocksPerRun) * blockSize;
      EncodeBlock(record, bytes, static_cast<int32_t>(whole));
      lastWholeBlock = bytes + whole - blockSize;
      bytes += whole;
      length -= whole;
      continue;
    }
    const size_t room = blockSize - static_cast<size_t>(record.blockCount);
    const size_t take = std::min(room, length);
    if (lastWholeBlock != nullptr) {
      // inBuffer must hold the last whole block, as if every block had passed
      // through it: a later short block takes its filler bytes from there. The
      // bytes that follow the whole blocks cover its first `take` bytes.
      std::memcpy(record.inBuffer + take, lastWholeBlock + take, blockSize - take);
      lastWholeBlock = nullptr;
    }
    std::memcpy(record.inBuffer + record.blockCount, bytes, take);
    record.blockCount += static_cast<int32_t>(take);
    bytes += take;
    length -= take;
    if (record.blockCount == record.outBufferSize) {
      EncodeBlock(record, record.inBuffer, record.outBufferSize);
      record.blockCount = 0;
    }
  }
  if (lastWholeBlock != nullptr) std::memcpy(record.inBuffer, lastWholeBlock, blockSize);
}

void FinishEncoding(CoderRecord& record) {
  if (record.blockCount > 0) EncodeBlock(record, record.inBuffer, record.blockCount);
  bool complete = true;
  if (record.outCount > 0) complete = ChannelWrite(record, record.outBuffer, record.outCount);
  record.outCount = 0;
  complete = ChannelWrite(record, kEndOfData, sizeof kEndOfData) && complete;
  if (!IsStreamChannel(record)) complete = std::fflush(record.file) == 0 && complete;
  if (!complete) NoteWriteFailure(record);
}

}  // namespace quorlin
