// The C API's decoder: the plug-in's decoder (decoder.cpp, base64_decoder.cpp)
// turned around, so that the caller pushes input in and the decoder stops
// wherever it runs out, in place of pulling input from a channel. It reads
// the same lines in the same way and gives the same bytes and the same
// outcome of every block, under the same DecodingRules; it goes on from one
// block to the next as the tool's decoders do.
//
// A line that lies whole in the caller's input is read where it stands; one
// that goes on past it is gathered in the record's line buffer. Runs of full
// lines are decoded by the kernels straight into the caller's output; any
// other line's bytes go there too when it has room for the most the line can
// give, and into the staging buffer when it has not.
#include <algorithm>
#include <cstring>

#include "api_common.h"
#include "base64_group.h"
#include "begin_line.h"
#include "quorlin.h"
#include "quorlin/coder.h"
#include "quorlin/kernels.h"
#include "uu_group.h"

namespace {

using namespace quorlin;

enum class Phase : uint8_t { kSeek, kUuData, kUuEndLine, kBase64, kEnded };

// Base64 padding, as Base64Place::padding holds it.
constexpr int32_t kNoPadding = 0;
constexpr int32_t kFirstOfTwo = 1;
constexpr int32_t kComplete = 2;

// The most bytes one line gives: a base64 piece of kLongestLine characters
// and a group begun before it; a UU line writes at most 64.
constexpr int32_t kStageSize = 3 * (kLongestLine / 4 + 2) + 64;

// A line as the line reader hands it out (DecodedLine), and where it lies.
struct Line {
  const uint8_t* chars;
  int32_t length;  // 0 when the input ended or the line was too long
  bool tooLong;
  bool continued;
  bool endTaken;
  bool inPlace;  // in the caller's input, from `start` on
  size_t start;
};

}  // namespace

struct quorlin_decoder {
  uint32_t mark = 0;
  const KernelSet* kernels = nullptr;
  DecodingRules rules{};
  bool wholeGroups = false;
  Phase phase = Phase::kSeek;
  // The line reader: a line gathered so far, and whether the reader stands
  // inside a long line it hands out in pieces.
  bool midLine = false;
  int32_t collected = 0;
  // Passes over what is left of the current line before the next step.
  bool skipRest = false;
  // Seeking: the rest of a line too long to be a begin line is skipped.
  bool discardNext = false;
  // A begin line that ended a block, gathered in `line`, to be read again.
  bool held = false;
  bool heldPiece = false;
  int32_t heldLength = 0;
  // The status that ends the step under way, given once the bytes before it
  // are out.
  quorlin_status report = QUORLIN_OK;
  bool anyBlock = false;
  // Base64: a group begun and the padding seen.
  uint32_t bits = 0;
  int32_t count = 0;
  int32_t padding = kNoPadding;
  int32_t stageStart = 0;
  int32_t stageEnd = 0;
  uint64_t used = 0;  // input taken over all calls
  // The block begun last.
  quorlin_form form = QUORLIN_FORM_UU;
  bool hasMode = false;
  int32_t mode = 0;
  int32_t nameLength = 0;
  uint8_t name[kMaxNameLength] = {};
  uint8_t line[kLongestLine] = {};
  uint8_t padded[96] = {};  // a short UU line completed with spaces
  uint8_t stage[kStageSize] = {};
};

namespace {

using api::In;
using api::Out;

// ---- Lines (ReadLine and SkipRestOfLine of decoder.cpp) ----

// The next non-empty line, as decoder.cpp's ReadLine gives it; false when the
// input is used up before the line's end and more may come.
bool ReadLine(quorlin_decoder& d, In& in, Line* line) {
  if (d.held) {
    d.held = false;
    d.midLine = d.heldPiece;
    // Its line end, left in the input, is taken with it again.
    if (!d.heldPiece && in.pos < in.size && IsLineEnd(in.data[in.pos])) ++in.pos;
    *line = {d.line, d.heldLength, false, false, !d.heldPiece, false, 0};
    return true;
  }
  bool continued = d.midLine;
  size_t pos = in.pos;
  if (d.collected == 0) {
    // A long line that ended where its last piece did.
    if (continued && pos < in.size && IsLineEnd(in.data[pos])) continued = d.midLine = false;
    if (!continued) {
      while (pos < in.size && IsLineEnd(in.data[pos])) ++pos;  // empty lines vanish
    }
    in.pos = pos;
  }
  const int32_t room = kLongestLine - d.collected;
  const size_t available = in.size - pos;
  const int32_t scan = available > static_cast<size_t>(room) ? room + 1 : static_cast<int32_t>(available);
  const int32_t length = scan > 0 ? d.kernels->findLineEnd(in.data + pos, scan) : 0;
  if (length > room) {
    in.pos = pos + static_cast<size_t>(room);  // the rest of the line stays unread
    if (!d.rules.anyLineLength) {
      d.collected = 0;
      *line = {d.line, 0, true, false, false, false, 0};
      return true;
    }
    d.midLine = true;
    if (d.collected == 0) {
      *line = {in.data + pos, room, false, continued, false, true, pos};
      return true;
    }
    std::memcpy(d.line + d.collected, in.data + pos, static_cast<size_t>(room));
    d.collected = 0;
    *line = {d.line, kLongestLine, false, continued, false, false, 0};
    return true;
  }
  if (length < scan) {
    in.pos = pos + static_cast<size_t>(length) + 1;
    d.midLine = false;
    if (d.collected == 0) {
      *line = {in.data + pos, length, false, continued, true, true, pos};
      return true;
    }
    std::memcpy(d.line + d.collected, in.data + pos, static_cast<size_t>(length));
    const int32_t total = d.collected + length;
    d.collected = 0;
    *line = {d.line, total, false, continued, true, false, 0};
    return true;
  }
  if (length > 0) std::memcpy(d.line + d.collected, in.data + pos, static_cast<size_t>(length));
  d.collected += length;
  in.pos = in.size;
  if (!in.end) return false;
  d.midLine = false;
  const int32_t total = d.collected;
  d.collected = 0;
  *line = {d.line, total, false, continued, false, false, 0};
  return true;
}

// Passes over what is left of a line handed out in pieces, up to and with
// its end; false when the input is used up first and more may come.
bool SkipRestOfLine(quorlin_decoder& d, In& in) {
  while (d.midLine) {
    const size_t available = in.size - in.pos;
    const int32_t scan = api::Clamped(available);
    const int32_t length = scan > 0 ? d.kernels->findLineEnd(in.data + in.pos, scan) : 0;
    if (length < scan) {
      in.pos += static_cast<size_t>(length) + 1;
      d.midLine = false;
      return true;
    }
    in.pos += static_cast<size_t>(scan);
    if (in.pos < in.size) continue;
    if (!in.end) return false;
    d.midLine = false;
  }
  return true;
}

bool IsBegin(const Line& line) {
  BeginLine ignored{};
  return !line.continued && MatchBeginLine(line.chars, line.length, &ignored);
}

// A begin line inside a block stays unread for the next block: in the
// caller's input where it lies, or in the line buffer, with its line end
// left in the input.
void Unread(quorlin_decoder& d, In& in, const Line& line) {
  if (line.inPlace) {
    in.pos = line.start;
  } else {
    d.held = true;
    d.heldLength = line.length;
    d.heldPiece = !line.endTaken;
    if (line.endTaken) --in.pos;
  }
  d.midLine = false;
}

// ---- Output ----

// Where a line's bytes go: the output when it has room for `most`, else the
// staging buffer, which is empty whenever a line is decoded.
uint8_t* Destination(quorlin_decoder& d, Out& out, size_t most) {
  return out.Room() >= most ? out.data + out.pos : d.stage;
}

void Commit(quorlin_decoder& d, Out& out, const uint8_t* at, int32_t count) {
  if (at == d.stage) {
    d.stageStart = 0;
    d.stageEnd = count;
  } else {
    out.pos += static_cast<size_t>(count);
  }
}

// Staged bytes start at a group's first byte, and with whole groups each
// group takes room for three, a short last one too.
void Drain(quorlin_decoder& d, Out& out) {
  const size_t room = d.wholeGroups ? out.Room() - out.Room() % 3 : out.Room();
  const size_t take = std::min(static_cast<size_t>(d.stageEnd - d.stageStart), room);
  if (take == 0) return;
  std::memcpy(out.data + out.pos, d.stage + d.stageStart, take);
  out.pos += take;
  d.stageStart += static_cast<int32_t>(take);
  if (d.stageStart == d.stageEnd) d.stageStart = d.stageEnd = 0;
}

// ---- Blocks ----

void EndBlock(quorlin_decoder& d, quorlin_status status) {
  d.phase = Phase::kSeek;
  d.report = status;
}

void BeginBlock(quorlin_decoder& d, const Line& line, const BeginLine& begin) {
  d.hasMode = begin.mode >= 0;
  d.mode = std::max(begin.mode, 0);
  d.form = begin.form == TextForm::kBase64 ? QUORLIN_FORM_BASE64 : QUORLIN_FORM_UU;
  const int32_t fieldEnd = std::min(line.length, begin.nameStart + kMaxNameLength);
  d.nameLength = fieldEnd - begin.nameStart;
  if (d.nameLength > 0) std::memmove(d.name, line.chars + begin.nameStart, static_cast<size_t>(d.nameLength));
  d.bits = 0;
  d.count = 0;
  d.padding = kNoPadding;
  d.anyBlock = true;
  d.phase = begin.form == TextForm::kBase64 ? Phase::kBase64 : Phase::kUuData;
  // The data starts past the rest of a long begin line.
  d.skipRest = d.midLine;
  d.report = QUORLIN_BLOCK_BEGAN;
}

// Up to the begin line (FindBeginLine): a line too long to be one is skipped
// whole; with lines of any length, a long one is taken by its first piece.
bool StepSeek(quorlin_decoder& d, In& in) {
  Line line{};
  if (!ReadLine(d, in, &line)) return false;
  if (d.discardNext || line.tooLong) {
    d.discardNext = line.tooLong;  // what follows is the tail of the long line
    if (d.discardNext || line.length > 0 || !in.end) return true;
  }
  if (line.length == 0) {
    d.phase = Phase::kEnded;
    d.report = d.anyBlock ? QUORLIN_FINISHED : QUORLIN_NO_BEGIN_LINE;
    return true;
  }
  BeginLine begin{};
  if (!line.continued && MatchBeginLine(line.chars, line.length, &begin)) BeginBlock(d, line, begin);
  return true;
}

// Runs of full lines of either form, decoded by the kernel straight into the
// output, as many as it has room for; then the full line it has no room for,
// into the staging buffer (true), which the output takes as it has room.
bool DecodeFullLineRun(quorlin_decoder& d, In& in, Out& out, DecodeFullLinesFn decodeLines) {
  if (d.held || d.collected > 0 || d.midLine || in.pos == in.size) return false;
  const size_t lines = std::min(out.Room() / kLineBytes, api::kMostPerCall / kLineBytes);
  int32_t consumed = 0;
  if (lines > 0) {
    const int32_t decoded = decodeLines(in.data + in.pos, api::Clamped(in.size - in.pos), static_cast<int32_t>(lines),
                                        out.data + out.pos, &consumed);
    in.pos += static_cast<size_t>(consumed);
    out.pos += static_cast<size_t>(decoded) * kLineBytes;
    if (static_cast<size_t>(decoded) < lines || in.pos == in.size) return false;
  }
  consumed = 0;
  if (decodeLines(in.data + in.pos, api::Clamped(in.size - in.pos), 1, d.stage, &consumed) != 1) return false;
  in.pos += static_cast<size_t>(consumed);
  d.stageStart = 0;
  d.stageEnd = kLineBytes;
  return true;
}

// A UU data line carrying `count` bytes; one shorter than its count implies
// is read as if the missing characters were spaces.
void DecodeUuLine(quorlin_decoder& d, const Line& line, int32_t count, Out& out) {
  const int32_t groups = (count + 2) / 3;
  const int32_t needed = 1 + 4 * groups;
  const uint8_t* chars = line.chars;
  if (line.length < needed) {
    std::memcpy(d.padded, line.chars, static_cast<size_t>(line.length));
    std::memset(d.padded + line.length, ' ', static_cast<size_t>(needed - line.length));
    chars = d.padded;
  }
  ++chars;
  uint8_t* at = Destination(d, out, 64);
  if (count == kLineBytes) {
    d.kernels->decodeLine(chars, at);
  } else {
    for (int32_t g = 0; g < groups; ++g) DecodeGroupBytes(chars + 4 * g, at + 3 * g);
  }
  Commit(d, out, at, count);
}

bool StepUuData(quorlin_decoder& d, In& in, Out& out) {
  if (DecodeFullLineRun(d, in, out, d.kernels->decodeFullLines)) return true;
  Line line{};
  if (!ReadLine(d, in, &line)) return false;
  if (line.length == 0) {
    EndBlock(d, line.tooLong ? QUORLIN_LINE_TOO_LONG : QUORLIN_INPUT_ENDED);
    return true;
  }
  if (d.rules.endAtBeginLine && IsBegin(line)) {
    Unread(d, in, line);
    EndBlock(d, QUORLIN_NEXT_BLOCK_BEGAN);
    return true;
  }
  const uint8_t first = line.chars[0];
  const int32_t count = static_cast<int32_t>(SixBits(first));
  d.skipRest = d.midLine;  // the count said how many characters are data; the rest is ignored
  if (count == 0 || first == 'e') {
    if (first == 'e') {
      EndBlock(d, QUORLIN_BLOCK_ENDED);
    } else {
      d.phase = Phase::kUuEndLine;
    }
    return true;
  }
  DecodeUuLine(d, line, count, out);
  return true;
}

// The line after the zero-count line: "end" in any case, or nothing.
bool StepUuEndLine(quorlin_decoder& d, In& in) {
  Line last{};
  if (!ReadLine(d, in, &last)) return false;
  if (d.rules.endAtBeginLine && IsBegin(last)) {
    Unread(d, in, last);
    EndBlock(d, QUORLIN_END_LINE_MISSING);
    return true;
  }
  d.skipRest = d.midLine;
  EndBlock(d, last.length != 0 && !EndsInEnd(last.chars, last.length) ? QUORLIN_END_LINE_MISSING
                                                                         : QUORLIN_BLOCK_ENDED);
  return true;
}

// Base64 characters of a line (DecodeRest of base64_decoder.cpp), into `out`;
// false at damage, every byte before it written.
bool DecodeBase64Chars(quorlin_decoder& d, const uint8_t* rest, int32_t length, uint8_t* out, int32_t* written) {
  int32_t w = *written;
  bool whole = true;
  while (length > 0) {
    if (d.padding == kComplete) {  // nothing may follow the padding
      whole = false;
      break;
    }
    if (d.count == 0 && d.padding == kNoPadding && length >= 4) {
      const int32_t want = length / 4;
      const int32_t done = d.kernels->decodeBase64Groups(rest, want, out + w);
      w += 3 * done;
      rest += 4 * done;
      length -= 4 * done;
      if (done == want) continue;
    }
    const uint8_t c = *rest;
    if (c == '=') {
      if (d.padding == kNoPadding && d.count < 2) {
        whole = false;
        break;
      }
      if (d.padding == kNoPadding && d.count == 2) {
        d.padding = kFirstOfTwo;
      } else {
        // The one or two bytes of a group completed by padding.
        const uint32_t bits = d.bits << (6 * (4 - d.count));
        out[w] = static_cast<uint8_t>(bits >> 16);
        if (d.count == 3) out[w + 1] = static_cast<uint8_t>(bits >> 8);
        w += d.count - 1;
        d.count = 0;
        d.bits = 0;
        d.padding = kComplete;
      }
    } else {
      const uint32_t value = kBase64Values.of[c];
      if (value == kNotBase64 || d.padding != kNoPadding) {
        whole = false;
        break;
      }
      if (d.count == 3) {
        const uint32_t bits = d.bits << 6 | value;
        out[w] = static_cast<uint8_t>(bits >> 16);
        out[w + 1] = static_cast<uint8_t>(bits >> 8);
        out[w + 2] = static_cast<uint8_t>(bits);
        w += 3;
        d.count = 0;
        d.bits = 0;
      } else {
        d.bits = d.bits << 6 | value;
        ++d.count;
      }
    }
    ++rest;
    --length;
  }
  *written = w;
  return whole;
}

// The data ended (EndData): at the end line, at a begin line, with the input
// or at a line too long. A short group left gets the padding that completes
// it, so that its bytes are kept; a group of one character holds no byte.
void EndBase64Data(quorlin_decoder& d, Out& out, quorlin_status ending) {
  if (d.count == 1) {
    d.skipRest = d.midLine;
    EndBlock(d, ending == QUORLIN_INPUT_ENDED || ending == QUORLIN_LINE_TOO_LONG ? ending : QUORLIN_BASE64_DAMAGED);
    return;
  }
  if (d.count >= 2) {
    static const uint8_t kPadding[2] = {'=', '='};
    uint8_t* at = Destination(d, out, 3);
    int32_t written = 0;
    DecodeBase64Chars(d, kPadding, d.padding == kFirstOfTwo ? 1 : 4 - d.count, at, &written);
    Commit(d, out, at, written);
  }
  if (ending == QUORLIN_BLOCK_ENDED) d.skipRest = d.midLine;
  EndBlock(d, ending);
}

bool StepBase64(quorlin_decoder& d, In& in, Out& out) {
  if (d.count == 0 && d.padding == kNoPadding && DecodeFullLineRun(d, in, out, d.kernels->decodeBase64Lines)) {
    return true;
  }
  Line line{};
  if (!ReadLine(d, in, &line)) return false;
  if (d.rules.endAtBeginLine && line.length > 0 && IsBegin(line)) {
    Unread(d, in, line);
    EndBase64Data(d, out, QUORLIN_NEXT_BLOCK_BEGAN);
  } else if (line.length == 0) {
    EndBase64Data(d, out, line.tooLong ? QUORLIN_LINE_TOO_LONG : QUORLIN_INPUT_ENDED);
  } else if (!line.continued && StartsWithBase64End(line.chars, line.length)) {
    EndBase64Data(d, out, QUORLIN_BLOCK_ENDED);
  } else {
    uint8_t* at = Destination(d, out, static_cast<size_t>(3 * (line.length / 4 + 2)));
    int32_t written = 0;
    const bool whole = DecodeBase64Chars(d, line.chars, line.length, at, &written);
    Commit(d, out, at, written);
    if (!whole) {
      // The damaged line is used up, a long one to its end.
      d.skipRest = d.midLine;
      EndBlock(d, QUORLIN_BASE64_DAMAGED);
    }
  }
  return true;
}

// Whether the decoder stands between full lines of a block, nothing of a
// line or a group begun and nothing to report: where the kernels take over.
bool InFullLines(const quorlin_decoder& d) {
  const bool data = d.phase == Phase::kUuData ||
                    (d.phase == Phase::kBase64 && d.count == 0 && d.padding == kNoPadding);
  return data && !d.skipRest && d.report == QUORLIN_OK && !d.held && d.collected == 0 && !d.midLine;
}

DecodeFullLinesFn FullLinesKernel(const quorlin_decoder& d) {
  return d.phase == Phase::kUuData ? d.kernels->decodeFullLines : d.kernels->decodeBase64Lines;
}

// The steady state of a block, in one pass: what is staged, the full lines
// the output has room for, straight from the input, and the line the
// output's end falls in, staged and given as far as the output has room: the
// same bytes and state as the steps give. False once it is not that plain
// (the decoder elsewhere, the input or its full lines ending first, the
// output too small); Run's steps then go on from wherever it stopped. The
// steps' own Drain and DecodeFullLineRun in its place measured 5 % slower
// through the plug-in. Out of line: a compiler that inlines it takes it for
// the unlikely way and compiles it for size (divisions, string moves).
QUORLIN_NOINLINE bool DecodeFullLinesAtOnce(quorlin_decoder& d, In& in, Out& out) {
  if (!InFullLines(d)) return false;
  size_t room = out.Room();
  if (d.wholeGroups) room -= room % 3;
  const size_t staged = static_cast<size_t>(d.stageEnd - d.stageStart);
  if (staged > room) return false;
  std::memcpy(out.data + out.pos, d.stage + d.stageStart, staged);
  out.pos += staged;
  room -= staged;
  d.stageStart = d.stageEnd = 0;
  const size_t lines = room / kLineBytes;
  if (lines == 0 || lines > api::kMostPerCall / kLineBytes || in.pos == in.size) return false;
  const DecodeFullLinesFn decodeLines = FullLinesKernel(d);
  int32_t consumed = 0;
  const int32_t decoded = decodeLines(in.data + in.pos, api::Clamped(in.size - in.pos), static_cast<int32_t>(lines),
                                      out.data + out.pos, &consumed);
  in.pos += static_cast<size_t>(consumed);
  out.pos += static_cast<size_t>(decoded) * kLineBytes;
  if (static_cast<size_t>(decoded) < lines || in.pos == in.size) return false;
  if (decodeLines(in.data + in.pos, api::Clamped(in.size - in.pos), 1, d.stage, &consumed) != 1) return false;
  in.pos += static_cast<size_t>(consumed);
  const size_t given = room - lines * kLineBytes;
  std::memcpy(out.data + out.pos, d.stage, given);
  out.pos += given;
  d.stageStart = static_cast<int32_t>(given);
  d.stageEnd = kLineBytes;
  return true;
}

// The steady state of chunks (quorlin_decode_chunks): the full lines of a
// block straight into the output across the ends of the chunks, in one
// kernel call, up to the line the last chunk's end falls in, which the
// chunk's own call then decodes. A chunk of whole groups of three ends at its
// last group's end: with the groups of full lines, every `chunk` bytes' room
// takes chunk - chunk % 3 bytes. The ends that fall inside the bytes decoded
// go to `ends` (at most `capacity`); returns how many.
QUORLIN_NOINLINE size_t DecodeFullLinesAcrossChunks(quorlin_decoder& d, In& in, Out& out, size_t chunkStart,
                                                    size_t chunk, size_t* ends, size_t capacity) {
  if (!d.wholeGroups || !InFullLines(d) || in.pos == in.size) return 0;
  // The staged rest of a full line first, within the chunk under way.
  const size_t staged = static_cast<size_t>(d.stageEnd - d.stageStart);
  const size_t room = chunkStart + chunk - out.pos;
  const size_t firstEnd = out.pos + room - room % 3;  // as DecodeFullLinesAtOnce fills it
  const size_t full = chunk - chunk % 3;              // a chunk of full groups
  const size_t start = out.pos + staged;
  if (start > firstEnd) return 0;
  // The chunks' ends that can follow, each chunk with room in the output.
  size_t last = firstEnd;
  for (size_t n = 1; n < capacity && last + chunk <= out.size; ++n) last += full;
  const size_t lines = std::min((last - start) / kLineBytes, api::kMostPerCall / kLineBytes);
  if (lines < 2) return 0;
  std::memcpy(out.data + out.pos, d.stage + d.stageStart, staged);
  d.stageStart = d.stageEnd = 0;
  const DecodeFullLinesFn decodeLines = FullLinesKernel(d);
  int32_t consumed = 0;
  const int32_t decoded = decodeLines(in.data + in.pos, api::Clamped(in.size - in.pos), static_cast<int32_t>(lines),
                                      out.data + start, &consumed);
  in.pos += static_cast<size_t>(consumed);
  out.pos = start + static_cast<size_t>(decoded) * kLineBytes;
  size_t count = 0;
  for (size_t end = firstEnd; end < out.pos && count < capacity; end += full) ends[count++] = end;
  return count;
}

quorlin_status Run(quorlin_decoder& d, In& in, Out& out) {
  if (DecodeFullLinesAtOnce(d, in, out)) return QUORLIN_OK;
  for (;;) {
    Drain(d, out);
    if (d.stageEnd > 0) return QUORLIN_OK;  // the output is full
    if (d.skipRest) {
      if (!SkipRestOfLine(d, in)) return QUORLIN_OK;
      d.skipRest = false;
    }
    if (d.report != QUORLIN_OK) {
      const quorlin_status report = d.report;
      d.report = QUORLIN_OK;
      return report;
    }
    bool stepped = false;
    switch (d.phase) {
      case Phase::kSeek: stepped = StepSeek(d, in); break;
      case Phase::kUuData: stepped = StepUuData(d, in, out); break;
      case Phase::kUuEndLine: stepped = StepUuEndLine(d, in); break;
      case Phase::kBase64: stepped = StepBase64(d, in, out); break;
      case Phase::kEnded: return QUORLIN_FINISHED;
    }
    if (!stepped) return QUORLIN_OK;  // more input is wanted
  }
}

bool Valid(const quorlin_decoder* d) { return d != nullptr && d->mark == api::kDecoderMark; }

// A call's frame around `body`: the caller's buffers taken and given back,
// and the input used counted.
template <typename Body>
quorlin_status Call(quorlin_decoder* decoder, quorlin_in_buffer* in, quorlin_out_buffer* out, int end_of_input,
                    Body body) {
  if (!Valid(decoder)) return QUORLIN_ERROR_STATE;
  In input{};
  Out output{};
  if (!api::TakeIn(in, end_of_input != 0, &input) || !api::TakeOut(out, &output)) return QUORLIN_ERROR_ARGUMENT;
  const size_t start = input.pos;
  const quorlin_status status = body(*decoder, input, output);
  // The input only goes back within this call's own (a begin line left unread).
  decoder->used += static_cast<uint64_t>(input.pos) - static_cast<uint64_t>(start);
  in->pos = input.pos;
  out->pos = output.pos;
  return status;
}

quorlin_status Setup(quorlin_decoder& d, const quorlin_decoder_options* options) {
  quorlin_decoder_options defaults;
  if (options == nullptr) {
    quorlin_decoder_options_init(&defaults);
    options = &defaults;
  }
  quorlin_status status = QUORLIN_OK;
  d.kernels = api::KernelsNamed(options->kernel, &status);
  if (d.kernels == nullptr) return status;
  d.rules.anyLineLength = options->any_line_length != 0;
  d.rules.endAtBeginLine = options->end_at_begin_line != 0;
  d.mark = api::kDecoderMark;
  return QUORLIN_OK;
}

}  // namespace

extern "C" {

QUORLIN_API void quorlin_decoder_options_init(quorlin_decoder_options* options) {
  if (options == nullptr) return;
  *options = quorlin_decoder_options{};
  options->any_line_length = 1;
  options->end_at_begin_line = 1;
  options->kernel = nullptr;
}

QUORLIN_API size_t quorlin_decoder_size(void) { return sizeof(quorlin_decoder); }
QUORLIN_API size_t quorlin_decoder_align(void) { return alignof(quorlin_decoder); }

QUORLIN_API quorlin_status quorlin_decoder_init(void* place, size_t size, const quorlin_decoder_options* options,
                                                quorlin_decoder** decoder) {
  return api::InitCoder(place, size, options, decoder, Setup);
}

QUORLIN_API quorlin_status quorlin_decoder_create(const quorlin_decoder_options* options, quorlin_decoder** decoder) {
  return api::CreateCoder(options, decoder, Setup);
}

QUORLIN_API void quorlin_decoder_free(quorlin_decoder* decoder) { api::FreeCoder(decoder, Valid(decoder)); }

QUORLIN_API const char* quorlin_decoder_kernel(const quorlin_decoder* decoder) {
  return Valid(decoder) ? KernelName(decoder->kernels->kind) : "";
}

QUORLIN_API quorlin_status quorlin_decode(quorlin_decoder* decoder, quorlin_in_buffer* in, quorlin_out_buffer* out,
                                          int end_of_input) {
  return Call(decoder, in, out, end_of_input, [](quorlin_decoder& d, In& input, Out& output) {
    return Run(d, input, output);
  });
}

QUORLIN_API quorlin_status quorlin_decode_chunks(quorlin_decoder* decoder, quorlin_in_buffer* in,
                                                 quorlin_out_buffer* out, int end_of_input, size_t chunk, size_t* ends,
                                                 size_t capacity, size_t* count) {
  if (count != nullptr) *count = 0;
  if (!Valid(decoder)) return QUORLIN_ERROR_STATE;
  if (count == nullptr || ends == nullptr || capacity == 0 || chunk == 0 ||
      (out != nullptr && (out->pos > chunk || out->size < chunk))) {
    return QUORLIN_ERROR_ARGUMENT;
  }
  return Call(decoder, in, out, end_of_input, [=](quorlin_decoder& d, In& input, Out& output) {
    size_t chunks = 0;
    size_t chunkStart = 0;
    for (;;) {
      const size_t across =
          DecodeFullLinesAcrossChunks(d, input, output, chunkStart, chunk, ends + chunks, capacity - chunks);
      if (across > 0) {
        chunks += across;
        chunkStart = ends[chunks - 1];
      }
      // The chunk under way as the whole output of a call of its own.
      Out window{output.data, chunkStart + chunk, output.pos};
      const quorlin_status status = Run(d, input, window);
      output.pos = window.pos;
      const bool wantsInput = input.pos == input.size && d.stageEnd == d.stageStart;
      if (status == QUORLIN_OK && !wantsInput) {
        ends[chunks++] = output.pos;  // it stopped for room: the chunk is whole
        chunkStart = output.pos;
        if (chunks < capacity && output.size - chunkStart >= chunk) continue;
      }
      *count = chunks;
      return status;
    }
  });
}

QUORLIN_API quorlin_status quorlin_decoder_set_whole_groups(quorlin_decoder* decoder, int on) {
  if (!Valid(decoder)) return QUORLIN_ERROR_STATE;
  decoder->wholeGroups = on != 0;
  return QUORLIN_OK;
}

QUORLIN_API size_t quorlin_decoder_pending(const quorlin_decoder* decoder) {
  return Valid(decoder) ? static_cast<size_t>(decoder->stageEnd - decoder->stageStart) : 0;
}

QUORLIN_API quorlin_status quorlin_decoder_block(const quorlin_decoder* decoder, quorlin_block_info* info) {
  if (!Valid(decoder) || info == nullptr) return info == nullptr ? QUORLIN_ERROR_ARGUMENT : QUORLIN_ERROR_STATE;
  if (!decoder->anyBlock) return QUORLIN_ERROR_STATE;
  info->form = decoder->form;
  info->has_mode = decoder->hasMode ? 1 : 0;
  info->mode = static_cast<unsigned>(decoder->mode);
  info->name = reinterpret_cast<const char*>(decoder->name);
  info->name_length = static_cast<size_t>(decoder->nameLength);
  return QUORLIN_OK;
}

QUORLIN_API uint64_t quorlin_decoder_input_used(const quorlin_decoder* decoder) {
  if (!Valid(decoder)) return 0;
  return decoder->used - (decoder->held ? static_cast<uint64_t>(decoder->heldLength) : 0);
}

QUORLIN_API size_t quorlin_decoder_held(const quorlin_decoder* decoder, const void** data) {
  if (data != nullptr) *data = nullptr;
  if (!Valid(decoder) || !decoder->held) return 0;
  if (data != nullptr) *data = decoder->line;
  return static_cast<size_t>(decoder->heldLength);
}

}  // extern "C"
