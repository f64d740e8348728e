#include "quorlin/coder.h"

#include <algorithm>
#include <cstring>

#include "coder_steps.h"
#include "begin_line.h"
#include "decoded_chunks.h"

namespace quorlin {

namespace {

void RefillInput(Coder& coder) {
  coder.inputBefore += static_cast<uint64_t>(coder.blockCount);
  coder.inPos = 0;
  coder.blockCount = ChannelRead(coder);
}

// The next non-empty line, or an empty one when the input has ended or the
// line is longer than kLongestLine. A line that lies whole in the input is used
// where it stands; one that spans a refill is assembled in outBuffer. With
// DecodingRules::anyLineLength a longer line comes in pieces of kLongestLine
// characters instead, each marked as going on with the one before.
DecodedLine ReadLine(Coder& coder) {
  bool continued = coder.midLine;
  int32_t collected = 0;
  for (;;) {
    const uint8_t* input = DecoderInput(coder);
    int32_t pos = coder.inPos;
    const int32_t end = coder.blockCount;
    if (collected == 0) {
      // A long line that ended where its last piece did.
      if (continued && pos < end && IsLineEnd(input[pos])) continued = coder.midLine = false;
      if (!continued) {
        while (pos < end && IsLineEnd(input[pos])) ++pos;  // empty lines vanish
      }
    }
    const int32_t start = pos;
    pos += coder.kernels->findLineEnd(input + pos, end - pos);
    const int32_t length = pos - start;
    // Compared as a difference: an answer may be nearly INT32_MAX bytes long.
    const int32_t room = kLongestLine - collected;
    if (length > room) {
      coder.inPos = start + room;  // the rest of the line stays unread
      if (!coder.rules.anyLineLength) return {coder.outBuffer, 0, true, false, false};
      coder.midLine = true;
      if (collected == 0) return {input + start, room, false, continued, false};
      std::memmove(coder.outBuffer + collected, input + start, static_cast<size_t>(room));
      return {coder.outBuffer, kLongestLine, false, continued, false};
    }
    if (pos < end && collected == 0) {
      coder.inPos = pos + 1;
      coder.midLine = false;
      return {input + start, length, false, continued, true};
    }
    // memmove: a line carried on from the decoder before may already lie here.
    std::memmove(coder.outBuffer + collected, input + start, static_cast<size_t>(length));
    collected += length;
    if (pos < end) {
      coder.inPos = pos + 1;
      coder.midLine = false;
      return {coder.outBuffer, collected, false, continued, true};
    }
    RefillInput(coder);
    if (coder.blockCount == 0) {
      coder.midLine = false;
      return {coder.outBuffer, collected, false, continued, false};
    }
  }
}

// Reads lines up to the begin line. A line too long to be one is skipped
// whole, however long, since mail often carries such lines before the text;
// with lines of any length, a long one is taken by its first piece.
bool FindBeginLine(Coder& coder, DecodedLine& line, BeginLine* found) {
  for (;;) {
    line = coder.lineReader(coder);
    if (line.tooLong) {
      while (line.tooLong) line = coder.lineReader(coder);
      continue;  // that was the tail of the long line
    }
    if (line.length == 0) return false;
    if (!line.continued && MatchBeginLine(line.chars, line.length, found)) return true;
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

// Runs of full lines are decoded straight from the input by the kernel.
ByteView DecodeFullLineRun(Coder& coder) { return DecodeLineRun(coder, coder.kernels->decodeFullLines); }

}  // namespace

bool IsBeginLine(DecodedLine line) {
  BeginLine ignored{};
  return !line.continued && MatchBeginLine(line.chars, line.length, &ignored);
}

void UnreadBeginLine(Coder& coder, DecodedLine line) {
  if (line.chars == coder.outBuffer) {
    // Put together in outBuffer: its characters stay there, and the input
    // goes on from its terminator, or from the rest of a long line.
    coder.unreadLength = line.length;
    if (line.endTaken) --coder.inPos;
  } else {
    coder.inPos = static_cast<int32_t>(line.chars - DecoderInput(coder));
  }
  coder.midLine = false;
}

ByteView EndAtBeginLine(Coder& coder) {
  coder.eof = true;
  coder.errorValue = kErrorNextBlockBegan;
  return coder.outCount > 0 ? TakeChunk(coder) : kNone;
}

void SkipRestOfLine(Coder& coder) {
  while (coder.midLine) {
    const uint8_t* input = DecoderInput(coder);
    const int32_t pos = coder.inPos + coder.kernels->findLineEnd(input + coder.inPos, coder.blockCount - coder.inPos);
    if (pos < coder.blockCount) {
      coder.inPos = pos + 1;
      coder.midLine = false;
      return;
    }
    RefillInput(coder);
    if (coder.blockCount == 0) coder.midLine = false;
  }
}

ByteView BeginDecoding(Coder& coder) {
  coder.lineReader = ReadLine;
  DecodedLine line{coder.outBuffer, 0, false, false, false};
  BeginLine begin{};
  if (!FindBeginLine(coder, line, &begin)) return {line.chars, 0};
  coder.hasFileMode = begin.mode >= 0;
  coder.fileMode = std::max(begin.mode, 0);
  coder.form = begin.form;
  // The data starts on the next line, past the rest of a long begin line,
  // which is read once the name field has served.
  coder.skipRestOfBeginLine = coder.midLine;
  const int32_t fieldEnd = std::min(line.length, begin.nameStart + kMaxNameLength);
  return {line.chars + begin.nameStart, fieldEnd - begin.nameStart};
}

ByteView CoderNextChunk(Coder& coder) {
  // An encoder never reads, even one whose coder decoded in an earlier run.
  if (coder.eof || coder.lineReader == nullptr || coder.isEncoding) return kNone;
  if (coder.skipRestOfBeginLine) {
    coder.skipRestOfBeginLine = false;
    SkipRestOfLine(coder);
  }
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
    if (coder.rules.endAtBeginLine && IsBeginLine(line)) {
      UnreadBeginLine(coder, line);
      return EndAtBeginLine(coder);
    }
    const uint8_t first = line.chars[0];
    const int32_t count = static_cast<int32_t>(SixBits(first));
    if (count == 0 || first == 'e') {
      result = TakeChunk(coder);
      coder.eof = true;
      SkipRestOfLine(coder);
      if (first != 'e') {
        const DecodedLine last = coder.lineReader(coder);
        if (coder.rules.endAtBeginLine && IsBeginLine(last)) {
          UnreadBeginLine(coder, last);
          coder.errorValue = kErrorEndLineMissing;
          return result;
        }
        if (last.length != 0 && !EndsInEnd(last.chars, last.length)) coder.errorValue = kErrorEndLineMissing;
        SkipRestOfLine(coder);
      }
      return result;
    }
    result = DecodeDataLine(coder, line, count);
    // The count said how many characters are data; the rest is ignored.
    SkipRestOfLine(coder);
  }
  return result;
}

int32_t CoderRead(Coder& coder, uint8_t* chunk) {
  const ByteView next = CoderNextChunk(coder);
  if (next.length > 0) std::memcpy(chunk, next.data, static_cast<size_t>(next.length));
  return next.length;
}

}  // namespace quorlin
