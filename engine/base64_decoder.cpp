// The base64 form of the decoder, after a "begin-base64" line. Line ends only
// separate characters: lines may be of any length up to kLongestLine, and a
// group may go on in the next line. Full lines of 60 characters, as uuencode
// -m writes them, are decoded straight from the input by the kernel; any
// other line goes through the line reader and is decoded group by group.
//
// The data ends at a line that starts with "====". The last group may be
// padded with "=" ("xx==", "xxx=") or, at that line, left short ("xx",
// "xxx"); its bits past its bytes are ignored. Any other character, a "="
// anywhere else, any character after the padding, a group of one character
// at the end, and an input that ends before the "====" line, end decoding
// with kErrorInputEnded, as a damaged UU text does; every byte decoded before
// that point is handed out, those of a short group included.
#include <algorithm>
#include <cstring>

#include "base64_group.h"
#include "begin_line.h"
#include "coder_steps.h"
#include "decoded_chunks.h"
#include "quorlin/coder.h"

namespace quorlin {

namespace {

// Base64Place::padding
constexpr int32_t kNoPadding = 0;
constexpr int32_t kFirstOfTwo = 1;  // "xx=": one more "=" is due
constexpr int32_t kComplete = 2;    // the last group is complete

// Base64Place::ending, 0 while in the data
constexpr int32_t kAtEndLine = 1;
constexpr int32_t kInputEnded = 2;
constexpr int32_t kAtBeginLine = 3;  // DecodingRules::endAtBeginLine

// The "=" that complete a short last group, read as if they followed it.
const uint8_t kPadding[2] = {'=', '='};

// The damaged line is used up, a long one to its end, and the input after it
// is left to the next block.
ByteView Damaged(Coder& coder) {
  coder.eof = true;
  coder.errorValue = kErrorInputEnded;
  coder.base64.restLength = 0;
  const ByteView chunk = coder.outCount > 0 ? TakeChunk(coder) : kNone;
  SkipRestOfLine(coder);
  return chunk;
}

// The one or two bytes of a group completed by padding.
void PlaceShortGroup(Coder& coder) {
  Base64Place& place = coder.base64;
  const uint32_t bits = place.bits << (6 * (4 - place.count));
  uint8_t* out = Gathering(coder) + coder.outCount;
  out[0] = static_cast<uint8_t>(bits >> 16);
  if (place.count == 3) out[1] = static_cast<uint8_t>(bits >> 8);
  coder.outCount += place.count - 1;
  place.count = 0;
  place.bits = 0;
}

// Decodes what is left of the current line. Returns the chunk when one falls
// due before a group, leaving the rest of the line for the next read; returns
// kNone once the line is used up, or after damage (eof then set).
ByteView DecodeRest(Coder& coder) {
  Base64Place& place = coder.base64;
  while (place.restLength > 0) {
    if (place.padding == kComplete) return Damaged(coder);  // nothing may follow the padding
    if (place.count == 0 && place.padding == kNoPadding && place.restLength >= 4) {
      // Whole groups, by the kernel, up to where the chunk falls due.
      const int32_t fit = GroupsBeforeChunk(coder);
      if (fit <= 0) return TakeChunk(coder);
      const int32_t want = std::min(fit, place.restLength / 4);
      const int32_t done = coder.kernels->decodeBase64Groups(place.rest, want, Gathering(coder) + coder.outCount);
      coder.outCount += 3 * done;
      place.rest += 4 * done;
      place.restLength -= 4 * done;
      if (done == want) continue;
    }
    // One character: of a group begun on an earlier line, of the line's last
    // few, or of the group the kernel stopped at.
    const uint8_t c = *place.rest;
    if (c == '=') {
      if (place.padding == kNoPadding && place.count < 2) return Damaged(coder);
      if (place.padding == kNoPadding && place.count == 2) {
        place.padding = kFirstOfTwo;
      } else {
        if (GroupsBeforeChunk(coder) <= 0) return TakeChunk(coder);
        PlaceShortGroup(coder);
        place.padding = kComplete;
      }
    } else {
      const uint32_t value = kBase64Values.of[c];
      if (value == kNotBase64 || place.padding != kNoPadding) return Damaged(coder);
      if (place.count == 3) {
        if (GroupsBeforeChunk(coder) <= 0) return TakeChunk(coder);
        const uint32_t bits = place.bits << 6 | value;
        uint8_t* out = Gathering(coder) + coder.outCount;
        out[0] = static_cast<uint8_t>(bits >> 16);
        out[1] = static_cast<uint8_t>(bits >> 8);
        out[2] = static_cast<uint8_t>(bits);
        coder.outCount += 3;
        place.count = 0;
        place.bits = 0;
      } else {
        place.bits = place.bits << 6 | value;
        ++place.count;
      }
    }
    ++place.rest;
    --place.restLength;
  }
  return kNone;
}

bool IsEndLine(DecodedLine line) {
  return !line.continued && StartsWithBase64End(line.chars, line.length);
}

// The data has ended, at the end line or with the input: a short group left
// gets the padding that completes it, so that its bytes are kept, and is
// decoded before the ending takes effect. A group of one character holds no
// byte and is damage.
ByteView EndData(Coder& coder, int32_t ending) {
  Base64Place& place = coder.base64;
  place.ending = ending;
  if (place.count == 1) return Damaged(coder);
  if (place.count >= 2) {
    place.rest = kPadding;
    place.restLength = place.padding == kFirstOfTwo ? 1 : 4 - place.count;
  }
  return kNone;
}

}  // namespace

ByteView NextBase64Chunk(Coder& coder) {
  Base64Place& place = coder.base64;
  for (;;) {
    const ByteView chunk = DecodeRest(coder);
    if (chunk.length != kNoChunk || coder.eof) return chunk;
    if (place.ending == kAtEndLine) {
      coder.eof = true;
      SkipRestOfLine(coder);
      return TakeChunk(coder);
    }
    if (place.ending == kAtBeginLine) return EndAtBeginLine(coder);
    if (place.ending == kInputEnded) return Damaged(coder);
    // Full lines from the start of a line only: inside a long line the line
    // reader must see its end, or it would take the next line for more of it.
    if (place.count == 0 && place.padding == kNoPadding && !coder.midLine) {
      const ByteView run = DecodeLineRun(coder, coder.kernels->decodeBase64Lines);
      if (run.length != kNoChunk) return run;
    }
    const DecodedLine line = coder.lineReader(coder);
    if (coder.rules.endAtBeginLine && line.length > 0 && IsBeginLine(line)) {
      // A short group left is completed first, as at the end of the input.
      UnreadBeginLine(coder, line);
      const ByteView damaged = EndData(coder, kAtBeginLine);
      if (coder.eof) return damaged;
    } else if (line.length == 0 || IsEndLine(line)) {
      const ByteView damaged = EndData(coder, line.length == 0 ? kInputEnded : kAtEndLine);
      if (coder.eof) return damaged;
    } else {
      place.rest = line.chars;
      place.restLength = line.length;
    }
  }
}

}  // namespace quorlin
