#include "quorlin/coder.h"

#include <algorithm>
#include <cstring>

#include "coder_steps.h"

namespace quorlin {

namespace {

// The most whole blocks encoded in one run, which keeps a run's length well
// within an int32_t.
constexpr size_t kBlocksPerRun = 256;

// The six bytes that end the data: a zero-count line and "end".
const uint8_t kEndOfData[6] = {'`', '\r', 'e', 'n', 'd', '\r'};

// Appends one line: its count character, `groups` groups of four characters
// and a carriage return. Before each group that would bring outBuffer to the
// block size, outBuffer is flushed; so flushes fall at the same places
// whatever the pieces the input came in, and can split a line anywhere.
void AppendLine(Coder& coder, const uint8_t* countAndGroups, int32_t groups) {
  uint8_t* out = coder.outBuffer;
  out[coder.outCount++] = countAndGroups[0];
  const uint8_t* group = countAndGroups + 1;
  while (groups > 0) {
    int32_t fit = GroupsBeforeFlush(coder, coder.outCount);
    if (fit == 0) {
      FlushOutput(coder);
      fit = 1;
    }
    const int32_t take = std::min(fit, groups);
    std::memcpy(out + coder.outCount, group, static_cast<size_t>(4 * take));
    coder.outCount += 4 * take;
    group += 4 * take;
    groups -= take;
  }
  out[coder.outCount++] = '\r';
}

// The last line of a block, of 1 to 44 bytes. When its count is not a
// multiple of three, its last group reads one or two filler bytes after the
// block; they are whatever inBuffer holds there, left by earlier blocks, and
// the count tells the decoder to ignore them.
void EncodeLastLine(Coder& coder, const uint8_t* block, int32_t offset, int32_t count) {
  uint8_t line[kFullLineLength];
  line[0] = static_cast<uint8_t>(32 + count);
  const int32_t whole = count / 3;
  for (int32_t g = 0; g < whole; ++g) EncodeGroupChars(block + offset + 3 * g, line + 1 + 4 * g);
  int32_t groups = whole;
  if (count % 3 != 0) {
    const int32_t at = offset + 3 * whole;
    const uint8_t last[3] = {block[at], at + 1 < offset + count ? block[at + 1] : coder.inBuffer[at + 1],
                             coder.inBuffer[at + 2]};
    EncodeGroupChars(last, line + 1 + 4 * whole);
    ++groups;
  }
  AppendLine(coder, line, groups);
}

// Encodes a block of n bytes (or several, of whole lines): full lines, then a
// last line of the rest when there is one. The block is in inBuffer, or in
// the caller's bytes when whole blocks came in one piece; only filler bytes
// come from inBuffer either way.
void EncodeBlock(Coder& coder, const uint8_t* block, int32_t n) {
  const int32_t fullLines = n / kLineBytes;
  // Past the block size, outBuffer has room for the line that reaches it, and
  // once a flush has taken its first part, what is left of it cannot reach
  // the block size again when the block size is at least two lines.
  const bool lineCanCrossInPlace = coder.outBufferSize >= 2 * kFullLineLength;
  int32_t offset = 0;
  for (int32_t done = 0; done < fullLines;) {
    // The lines that stay below the flush threshold and, when it fits, the
    // line that reaches it go through the kernel in one run; that line is
    // then flushed where AppendLine would flush it. Otherwise it is appended
    // around the flush.
    const int32_t room = coder.outBufferSize - coder.outCount;
    int32_t run = room >= kFullLineLength ? std::min(room / kFullLineLength, fullLines - done) : 0;
    const int32_t crossing = coder.outCount + run * kFullLineLength;
    const bool crosses = run < fullLines - done && lineCanCrossInPlace && crossing + kFullLineLength <= kBufferSize;
    if (crosses) ++run;
    if (run > 0) {
      coder.kernels->encodeFullLines(block + offset, run, coder.outBuffer + coder.outCount);
      coder.outCount += run * kFullLineLength;
      offset += run * kLineBytes;
      done += run;
      if (crosses) {
        FlushThrough(coder, crossing + 1 + 4 * GroupsBeforeFlush(coder, crossing + 1));
      }
    } else {
      uint8_t line[kFullLineLength];
      coder.kernels->encodeFullLines(block + offset, 1, line);
      AppendLine(coder, line, kLineBytes / 3);
      offset += kLineBytes;
      ++done;
    }
  }
  if (offset < n) EncodeLastLine(coder, block, offset, n - offset);
}

}  // namespace

void WriteBeginLine(Coder& coder, const char* prefix, const uint8_t* nameBytes, int32_t nameLength) {
  coder.outBufferSize = std::clamp(coder.outBufferSize, kMinOutBufferSize, kMaxOutBufferSize);
  // A line end in the name would end the begin line early and turn the rest
  // of the name into data lines: the name stops there.
  nameLength = std::clamp(nameLength, 0, kMaxNameLength);
  if (nameLength > 0) {
    const auto* end = std::find_if(nameBytes, nameBytes + nameLength, IsLineEnd);
    nameLength = static_cast<int32_t>(end - nameBytes);
  }

  const auto prefixLength = static_cast<int32_t>(std::strlen(prefix));
  std::memcpy(coder.outBuffer, prefix, static_cast<size_t>(prefixLength));
  if (nameLength > 0) std::memcpy(coder.outBuffer + prefixLength, nameBytes, static_cast<size_t>(nameLength));
  coder.outBuffer[prefixLength + nameLength] = '\r';
  // The begin line leaves at once; it is not part of the buffered output.
  if (!ChannelWrite(coder, coder.outBuffer, prefixLength + nameLength + 1)) {
    coder.errorValue = kErrorFileFailed;
  }
}

void BeginEncoding(Coder& coder, const uint8_t* nameBytes, int32_t nameLength) {
  coder.form = TextForm::kUu;
  WriteBeginLine(coder, "begin 644 ", nameBytes, nameLength);
}

void CoderWrite(Coder& coder, const uint8_t* bytes, size_t length) {
  if (!coder.isEncoding || !HasChannel(coder) || length == 0) return;
  if (coder.form == TextForm::kBase64) {
    WriteBase64(coder, bytes, length);
    return;
  }
  const size_t blockSize = static_cast<size_t>(coder.outBufferSize);
  const uint8_t* lastWholeBlock = nullptr;
  while (length > 0) {
    if (coder.blockCount == 0 && length >= blockSize) {
      // Whole blocks in the caller's bytes are encoded where they stand. When
      // a block is a whole number of lines, the blocks that follow it are
      // just more full lines, and go through in one run.
      size_t whole = blockSize;
      if (blockSize % kLineBytes == 0) whole = std::min(length / blockSize, kBlocksPerRun) * blockSize;
      EncodeBlock(coder, bytes, static_cast<int32_t>(whole));
      lastWholeBlock = bytes + whole - blockSize;
      bytes += whole;
      length -= whole;
      continue;
    }
    const size_t room = blockSize - static_cast<size_t>(coder.blockCount);
    const size_t take = std::min(room, length);
    if (lastWholeBlock != nullptr) {
      // inBuffer must hold the last whole block, as if every block had passed
      // through it: a later short block takes its filler bytes from there. The
      // bytes that follow the whole blocks cover its first `take` bytes.
      std::memcpy(coder.inBuffer + take, lastWholeBlock + take, blockSize - take);
      lastWholeBlock = nullptr;
    }
    std::memcpy(coder.inBuffer + coder.blockCount, bytes, take);
    coder.blockCount += static_cast<int32_t>(take);
    bytes += take;
    length -= take;
    if (coder.blockCount == coder.outBufferSize) {
      EncodeBlock(coder, coder.inBuffer, coder.outBufferSize);
      coder.blockCount = 0;
    }
  }
  if (lastWholeBlock != nullptr) std::memcpy(coder.inBuffer, lastWholeBlock, blockSize);
}

void FinishEncoding(Coder& coder) {
  if (coder.form == TextForm::kBase64) {
    FinishBase64(coder);
    return;
  }
  if (coder.blockCount > 0) EncodeBlock(coder, coder.inBuffer, coder.blockCount);
  SendRestAndEnd(coder, kEndOfData, sizeof kEndOfData);
}

}  // namespace quorlin
