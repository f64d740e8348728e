// The base64 form of the encoder: "begin-base64 644 NAME", lines of 60
// characters for 45 bytes, a last shorter line padded with "=", and "====",
// every line ended by a carriage return. The lines continue across writes
// and blocks, so the text depends only on the bytes; outBufferSize sets where
// it is handed to the channel, by the same rule as in the UU form.
#include <algorithm>
#include <cstring>

#include "base64_group.h"
#include "coder_steps.h"
#include "quorlin/coder.h"

namespace quorlin {

namespace {

// The most full lines encoded in one run, which keeps a run's length well
// within an int32_t.
constexpr size_t kLinesPerRun = size_t{1} << 16;

const uint8_t kEndOfData[5] = {'=', '=', '=', '=', '\r'};

// Appends `groups` groups of four characters and a carriage return, flushing
// outBuffer before each group that would bring it to the block size (below 5
// that is every group, and a group after a flush goes in without another).
void AppendLine(Coder& coder, const uint8_t* chars, int32_t groups) {
  while (groups > 0) {
    int32_t fit = GroupsBeforeFlush(coder, coder.outCount);
    if (fit == 0) {
      if (coder.outCount > 0) FlushOutput(coder);
      fit = 1;
    }
    const int32_t take = std::min(fit, groups);
    std::memcpy(coder.outBuffer + coder.outCount, chars, static_cast<size_t>(4 * take));
    coder.outCount += 4 * take;
    chars += 4 * take;
    groups -= take;
  }
  coder.outBuffer[coder.outCount++] = '\r';
}

// Encodes `lines` full lines from `in`. The lines that stay below the flush
// threshold and, when outBuffer has room for it, the line that reaches it go
// through the kernel in one run, straight into outBuffer; that line is then
// flushed where AppendLine would flush it. Otherwise (a block size below two
// lines) it is appended around the flush.
void EncodeLines(Coder& coder, const uint8_t* in, int32_t lines) {
  const bool lineCanCrossInPlace = coder.outBufferSize >= 2 * kBase64LineLength;
  while (lines > 0) {
    const int32_t room = coder.outBufferSize - coder.outCount;
    int32_t run = room >= kBase64LineLength ? std::min(room / kBase64LineLength, lines) : 0;
    const int32_t crossing = coder.outCount + run * kBase64LineLength;
    const bool crosses = run < lines && lineCanCrossInPlace && crossing + kBase64LineLength <= kBufferSize;
    if (crosses) ++run;
    if (run > 0) {
      coder.kernels->encodeBase64Lines(in, run, coder.outBuffer + coder.outCount);
      coder.outCount += run * kBase64LineLength;
      in += run * kLineBytes;
      lines -= run;
      if (crosses) {
        FlushThrough(coder, crossing + 4 * GroupsBeforeFlush(coder, crossing));
      }
    } else {
      uint8_t line[kBase64LineLength];
      coder.kernels->encodeBase64Lines(in, 1, line);
      AppendLine(coder, line, kBase64LineChars / 4);
      in += kLineBytes;
      --lines;
    }
  }
}

// The last line, of 1 to 44 bytes: its whole groups, and a group of the one
// or two bytes left padded with "=" (the bits past them are zero).
void EncodeLastLine(Coder& coder, const uint8_t* bytes, int32_t count) {
  uint8_t line[kBase64LineChars];
  const int32_t whole = count / 3;
  for (int32_t g = 0; g < whole; ++g) EncodeBase64Group(bytes + 3 * g, line + 4 * g);
  int32_t groups = whole;
  if (const int32_t left = count - 3 * whole; left > 0) {
    const uint8_t last[3] = {bytes[3 * whole], left == 2 ? bytes[3 * whole + 1] : uint8_t{0}, 0};
    uint8_t* chars = line + 4 * whole;
    EncodeBase64Group(last, chars);
    chars[3] = '=';
    if (left == 1) chars[2] = '=';
    ++groups;
  }
  AppendLine(coder, line, groups);
}

}  // namespace

void BeginEncodingBase64(Coder& coder, const uint8_t* nameBytes, int32_t nameLength) {
  coder.form = TextForm::kBase64;
  WriteBeginLine(coder, "begin-base64 644 ", nameBytes, nameLength);
}

// Bytes short of a full line wait in inBuffer (blockCount of them); full
// lines in the caller's bytes are encoded where they stand.
void WriteBase64(Coder& coder, const uint8_t* bytes, size_t length) {
  if (coder.blockCount > 0) {
    const size_t take = std::min(static_cast<size_t>(kLineBytes - coder.blockCount), length);
    std::memcpy(coder.inBuffer + coder.blockCount, bytes, take);
    coder.blockCount += static_cast<int32_t>(take);
    bytes += take;
    length -= take;
    if (coder.blockCount < kLineBytes) return;
    EncodeLines(coder, coder.inBuffer, 1);
    coder.blockCount = 0;
  }
  while (length >= static_cast<size_t>(kLineBytes)) {
    const size_t lines = std::min(length / kLineBytes, kLinesPerRun);
    EncodeLines(coder, bytes, static_cast<int32_t>(lines));
    bytes += lines * kLineBytes;
    length -= lines * kLineBytes;
  }
  if (length > 0) std::memcpy(coder.inBuffer, bytes, length);
  coder.blockCount = static_cast<int32_t>(length);
}

void FinishBase64(Coder& coder) {
  if (coder.blockCount > 0) EncodeLastLine(coder, coder.inBuffer, coder.blockCount);
  coder.blockCount = 0;
  SendRestAndEnd(coder, kEndOfData, sizeof kEndOfData);
}

}  // namespace quorlin
