#include "quorlin/coder.h"

#include <algorithm>
#include <cstring>

#include "coder_steps.h"
#include "decoded_chunks.h"

namespace quorlin {

namespace {

constexpr int32_t kMaxModeDigits = 4;

void RefillInput(Coder& coder) {
  coder.inputBefore += static_cast<uint64_t>(coder.blockCount);
  coder.inPos = 0;
  coder.blockCount = ChannelRead(coder);
}

// The next non-empty line, or an empty one when the input has ended or the
// line is longer than kLongestLine. A line that lies whole in the input is used
// where it stands; one that spans a refill is assembled in outBuffer.
DecodedLine ReadLine(Coder& coder) {
  int32_t collected = 0;
  for (;;) {
    const uint8_t* input = DecoderInput(coder);
    int32_t pos = coder.inPos;
    const int32_t end = coder.blockCount;
    if (collected == 0) {
      while (pos < end && IsLineEnd(input[pos])) ++pos;  // empty lines vanish
    }
    const int32_t start = pos;
    pos += coder.kernels->findLineEnd(input + pos, end - pos);
    const int32_t length = pos - start;
    // Compared as a difference: an answer may be nearly INT32_MAX bytes long.
    if (length > kLongestLine - collected) {
      coder.inPos = start + (kLongestLine - collected);  // the overlong part stays unread
      return {coder.outBuffer, 0, true};
    }
    if (pos < end && collected == 0) {
      coder.inPos = pos + 1;
      return {input + start, length, false};
    }
    std::memcpy(coder.outBuffer + collected, input + start, static_cast<size_t>(length));
    collected += length;
    if (pos < end) {
      coder.inPos = pos + 1;
      return {coder.outBuffer, collected, false};
    }
    RefillInput(coder);
    if (coder.blockCount == 0) return {coder.outBuffer, collected, false};
  }
}

struct BeginLine {
  int32_t nameStart;
  int32_t mode;  // -1 when the mode field is not octal
  TextForm form;
};

bool IsOctalDigit(uint8_t c) { return c >= '0' && c <= '7'; }

int32_t OctalValue(const uint8_t* digits, int32_t count) {
  int32_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsOctalDigit(digits[i])) return -1;
    value = value * 8 + (digits[i] - '0');
  }
  return value;
}

bool StartsWith(DecodedLine line, const char* prefix, int32_t length) {
  return line.length > length && std::memcmp(line.chars, prefix, static_cast<size_t>(length)) == 0;
}

// "begin" or "begin-base64", a space, a mode field and a space, then the name
// field. The mode field is any three characters, or one to four octal digits
// as other encoders write modes such as 0644 or 44.
bool MatchBeginLine(DecodedLine line, BeginLine* found) {
  int32_t modeStart = 0;
  TextForm form = TextForm::kUu;
  if (StartsWith(line, "begin ", 6)) {
    modeStart = 6;
  } else if (StartsWith(line, "begin-base64 ", 13)) {
    modeStart = 13;
    form = TextForm::kBase64;
  } else {
    return false;
  }
  const int32_t threeCharacterEnd = modeStart + 3;
  if (line.length > threeCharacterEnd && line.chars[threeCharacterEnd] == ' ') {
    *found = {threeCharacterEnd + 1, OctalValue(line.chars + modeStart, 3), form};
    return true;
  }
  for (int32_t end = modeStart + 1; end <= modeStart + kMaxModeDigits && end < line.length; ++end) {
    if (!IsOctalDigit(line.chars[end - 1])) return false;
    if (line.chars[end] == ' ') {
      *found = {end + 1, OctalValue(line.chars + modeStart, end - modeStart), form};
      return true;
    }
  }
  return false;
}

// Reads lines up to the begin line. A line too long to be one is skipped
// whole, however long, since mail often carries such lines before the text.
bool FindBeginLine(Coder& coder, DecodedLine& line, BeginLine* found) {
  for (;;) {
    line = coder.lineReader(coder);
    if (line.tooLong) {
      while (line.tooLong) line = coder.lineReader(coder);
      continue;  // that was the tail of the long line
    }
    if (line.length == 0) return false;
    if (MatchBeginLine(line, found)) return true;
  }
}

// A line shorter than its count character implies is read as if the missing
// characters were spaces, which also restores trailing spaces lost in transit.
const uint8_t* PadShortLine(Coder& coder, DecodedLine line, int32_t needed) {
  if (line.length >= needed) return line.chars;
  if (line.chars != coder.outBuffer) std::memmove(coder.outBuffer, line.chars, static_cast<size_t>(line.length));
  std::memset(coder.outBuffer + line.length, ' ', static_cast<size_t>(needed - line.length));
  return coder.outBuffer;
}

// Decodes one data line carrying `count` bytes. Before each group a nearly
// full buffer becomes the chunk, so every chunk holds 1021 to 1023 bytes; the
// groups between two such points are decoded in one stretch.
ByteView DecodeDataLine(Coder& coder, DecodedLine line, int32_t count) {
  const int32_t groups = (count + 2) / 3;
  const uint8_t* chars = PadShortLine(coder, line, 1 + 4 * groups) + 1;
  ByteView result = kNone;
  if (count == kLineBytes) {
    coder.kernels->decodeLine(chars, Gathering(coder) + coder.outCount);
    return PlaceFullLine(coder);
  }
  for (int32_t g = 0; g < groups;) {
    const int32_t fit = GroupsBeforeChunk(coder);
    if (fit <= 0) {
      result = TakeChunk(coder);
      continue;
    }
    const int32_t take = std::min(fit, groups - g);
    // Each group writes three bytes, a short last group too; only `count`
    // of them are kept, and the threshold leaves room for the rest.
    uint8_t* out = Gathering(coder) + coder.outCount;
    for (int32_t i = 0; i < take; ++i) DecodeGroupBytes(chars + 4 * (g + i), out + 3 * i);
    coder.outCount += std::min(3 * take, count - 3 * g);
    g += take;
  }
  return result;
}

bool EndsInEnd(DecodedLine line) {
  if (line.length < 3) return false;
  const uint8_t* tail = line.chars + line.length - 3;
  return (tail[0] | 0x20) == 'e' && (tail[1] | 0x20) == 'n' && (tail[2] | 0x20) == 'd';
}

// Runs of full lines are decoded straight from the input by the kernel.
ByteView DecodeFullLineRun(Coder& coder) { return DecodeLineRun(coder, coder.kernels->decodeFullLines); }

}  // namespace

ByteView BeginDecoding(Coder& coder) {
  coder.lineReader = ReadLine;
  DecodedLine line{coder.outBuffer, 0, false};
  BeginLine begin{};
  if (!FindBeginLine(coder, line, &begin)) return {line.chars, 0};
  coder.hasFileMode = begin.mode >= 0;
  coder.fileMode = std::max(begin.mode, 0);
  coder.form = begin.form;
  const int32_t fieldEnd = std::min(line.length, begin.nameStart + kMaxNameLength);
  return {line.chars + begin.nameStart, fieldEnd - begin.nameStart};
}

ByteView CoderNextChunk(Coder& coder) {
  // An encoder never reads, even one whose coder decoded in an earlier run.
  if (coder.eof || coder.lineReader == nullptr || coder.isEncoding) return kNone;
  if (coder.form == TextForm::kBase64) return NextBase64Chunk(coder);
  ByteView result = kNone;
  while (result.length == kNoChunk) {
    result = DecodeFullLineRun(coder);
    if (result.length != kNoChunk) break;
    const DecodedLine line = coder.lineReader(coder);
    if (line.length == 0) {
      // The input ended early: what was decoded is still handed out.
      coder.eof = true;
      coder.errorValue = kErrorInputEnded;
      return coder.outCount > 0 ? TakeChunk(coder) : kNone;
    }
    const uint8_t first = line.chars[0];
    const int32_t count = static_cast<int32_t>(SixBits(first));
    if (count == 0 || first == 'e') {
      result = TakeChunk(coder);
      coder.eof = true;
      if (first != 'e') {
        const DecodedLine last = coder.lineReader(coder);
        if (last.length != 0 && !EndsInEnd(last)) coder.errorValue = kErrorEndLineMissing;
      }
      return result;
    }
    result = DecodeDataLine(coder, line, count);
  }
  return result;
}

int32_t CoderRead(Coder& coder, uint8_t* chunk) {
  const ByteView next = CoderNextChunk(coder);
  if (next.length > 0) std::memcpy(chunk, next.data, static_cast<size_t>(next.length));
  return next.length;
}

}  // namespace quorlin
