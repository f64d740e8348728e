// The C API's encoder. Full lines go from the caller's input straight into the
// caller's output through the kernels, in the style the options name; only a
// line that does not fit whole in the output is written into the record's
// staging buffer first, and only bytes short of a line wait in the record.
//
// The UU text is that of the plug-in's encoder (encoder.cpp) in the asked
// style: blocks of block_size bytes, each full lines and, when the size is not
// a multiple of 45, a short line; the bits of a short line's last group past
// its bytes as the fill option says. With QUORLIN_FILL_CARRIED they are what
// the plug-in's encoder writes there: the bytes of the block image (its
// inBuffer), where every byte taken stands at its place in the block, so that
// the last, partial block reads those of the block before it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api_common.h"
#include "base64_group.h"
#include "quorlin.h"
#include "quorlin/coder.h"
#include "quorlin/kernels.h"
#include "text_style.h"
#include "uu_group.h"

namespace {

using namespace quorlin;

// kLast: the last line is written and the end of the data is next; kEnding:
// the end of the data is written.
enum class EncoderPhase : uint8_t { kBegin, kData, kLast, kEnding, kFinished };

// The begin line at its longest ("begin-base64 777 ", the name, CR LF), or
// any line or end of the data.
constexpr int32_t kStageSize = 2112;

// The room a run takes in the output at its longest.
constexpr size_t kRunRoom = QUORLIN_MAX_BLOCK_SIZE + 2;

// The most full lines one kernel call encodes, and the most whole blocks
// encoded as one span in runs.
constexpr size_t kMostLines = size_t{1} << 16;
constexpr size_t kMostBlocks = 256;

// A full UU line at its longest: 61 characters and CR LF.
constexpr int32_t kLongestFullLine = 63;
// The staged characters of a run of full lines, moved in one fixed copy.
constexpr size_t kCopySpan = 64;

// A fixed copy in moves of 16 bytes, which a compiler keeps as such; a copy of
// 64 left to it may become a string instruction, slow to start.
void CopySpan(uint8_t* to, const uint8_t* from) {
  for (size_t i = 0; i < kCopySpan; i += 16) std::memcpy(to + i, from + i, 16);
}

// The same, to a place before `from` that may overlap it.
void MoveSpanDown(uint8_t* to, const uint8_t* from) {
  for (size_t i = 0; i < kCopySpan; i += 16) std::memmove(to + i, from + i, 16);
}

LineEnd LineEndOf(quorlin_line_end end) {
  switch (end) {
    case QUORLIN_CRLF: return LineEnd::kCrLf;
    case QUORLIN_CR: return LineEnd::kCr;
    default: return LineEnd::kLf;
  }
}

const char* LineEndText(LineEnd end) { return end == LineEnd::kLf ? "\n" : end == LineEnd::kCrLf ? "\r\n" : "\r"; }

int32_t NameLength(const char* name, size_t length) {
  const size_t most = std::min(length, static_cast<size_t>(kMaxNameLength));
  size_t n = 0;
  while (n < most && !IsLineEnd(static_cast<uint8_t>(name[n]))) ++n;
  return static_cast<int32_t>(n);
}

bool ValidOptions(const quorlin_encoder_options& o) {
  return (o.form == QUORLIN_FORM_UU || o.form == QUORLIN_FORM_BASE64) &&
         (o.line_end == QUORLIN_LF || o.line_end == QUORLIN_CRLF || o.line_end == QUORLIN_CR) &&
         (o.zero == '`' || o.zero == ' ') && o.mode <= 07777 && (o.name != nullptr || o.name_length == 0) &&
         (o.fill == QUORLIN_FILL_ZERO || o.fill == QUORLIN_FILL_CARRIED || o.fill == QUORLIN_FILL_CARRIED_IN_USED);
}

int32_t ClampedBlockSize(int32_t size) { return std::clamp(size, kMinOutBufferSize, kMaxOutBufferSize); }

}  // namespace

struct quorlin_encoder {
  uint32_t mark = 0;
  const KernelSet* kernels = nullptr;
  TextStyle style{};
  quorlin_form form = QUORLIN_FORM_UU;
  quorlin_fill fill = QUORLIN_FILL_ZERO;
  int32_t blockSize = 0;
  unsigned mode = 0;
  EncoderPhase phase = EncoderPhase::kBegin;
  // UU: the place in the block of the next byte, and how many bytes before it
  // wait in `image` to be encoded. Base64: the bytes of the line begun.
  int32_t blockPos = 0;
  int32_t pending = 0;
  int32_t stageStart = 0;
  int32_t stageEnd = 0;
  int32_t nameLength = 0;
  uint8_t name[kMaxNameLength] = {};
  // UU: the block image, and past the block the two zero bytes a short last
  // group of a full block reads as filler.
  uint8_t image[kBufferSize] = {};
  uint8_t stage[kStageSize] = {};
  // UU with a carried filler: the last whole block encoded where it stood in
  // the caller's bytes during this call, which the image is yet to take.
  const uint8_t* lastWholeBlock = nullptr;
  // Runs: the input that lastWholeBlock, or the span of whole blocks under
  // way, lies in, across calls.
  const void* inputHeld = nullptr;
  // Runs: the characters of the current run handed out so far; the places in
  // the staged line where a run ends (cuts[cutNext] the next); whether the
  // last input came and the partial block is being encoded; and, for whole
  // blocks encoded as one span, where they stand in the caller's bytes (from
  // in->pos on, given again until they are done) or a block in the image,
  // the span and how much of it is done. With blocks of full lines only, a
  // span may also be the lines the image holds (from blockPos - pending on,
  // the last completed from the caller's bytes) or, in the caller's bytes,
  // the rest of the block after them and whole blocks.
  bool runs = false;
  bool finishing = false;
  bool direct = false;
  bool spanInImage = false;
  int32_t directSpan = 0;
  int32_t directDone = 0;
  int32_t runChars = 0;
  int32_t cutCount = 0;
  int32_t cutNext = 0;
  int32_t cuts[16] = {};
  // Runs of full lines, by the characters of the run so far (at its start,
  // the staged rest of the line the run before ended in): the lines encoded
  // for it (the last one the run ends in), their bytes, the run's length,
  // and where in the last line it ends; all 0 where a run ends more than
  // once in a line.
  struct RunShape {
    int32_t lines;
    int32_t bytes;
    int32_t length;
    int32_t end;
  } runShapes[kLongestFullLine] = {};
};

namespace {

using api::In;
using api::Out;

int32_t EolLength(const quorlin_encoder& e) { return LineEndLength(e.style.lineEnd); }

// The length of a UU line of `count` bytes, or of a base64 line.
int32_t UuLineLength(const quorlin_encoder& e, int32_t count) { return 1 + 4 * ((count + 2) / 3) + EolLength(e); }
int32_t Base64LineLength(const quorlin_encoder& e, int32_t count) { return 4 * ((count + 2) / 3) + EolLength(e); }

void PutEol(const quorlin_encoder& e, uint8_t* at) {
  at[0] = e.style.lineEnd == LineEnd::kLf ? '\n' : '\r';
  if (e.style.lineEnd == LineEnd::kCrLf) at[1] = '\n';
}

// Where a line of `length` characters goes: the output when it has room for
// it, else the staging buffer (empty whenever a line is encoded).
uint8_t* LineDestination(quorlin_encoder& e, Out& out, int32_t length) {
  if (out.Room() >= static_cast<size_t>(length)) return out.data + out.pos;
  e.stageStart = 0;
  return e.stage;
}

void CommitLine(quorlin_encoder& e, Out& out, const uint8_t* written, int32_t length) {
  if (written == e.stage) {
    e.stageEnd = length;
  } else {
    out.pos += static_cast<size_t>(length);
  }
}

void ClearStage(quorlin_encoder& e) { e.stageStart = e.stageEnd = e.cutCount = e.cutNext = 0; }

// Moves staged text into the output, up to the end of a run when one falls
// there: QUORLIN_RUN_ENDED once the run's characters are out.
quorlin_status Drain(quorlin_encoder& e, Out& out) {
  for (;;) {
    if (e.cutNext < e.cutCount && e.stageStart == e.cuts[e.cutNext]) {
      ++e.cutNext;
      e.runChars = 0;
      if (e.stageStart == e.stageEnd) ClearStage(e);
      return QUORLIN_RUN_ENDED;
    }
    if (e.stageStart == e.stageEnd) {
      ClearStage(e);
      return QUORLIN_OK;
    }
    const int32_t limit = e.cutNext < e.cutCount ? e.cuts[e.cutNext] : e.stageEnd;
    const size_t take = std::min(static_cast<size_t>(limit - e.stageStart), out.Room());
    if (take == 0) return QUORLIN_OK;
    std::memcpy(out.data + out.pos, e.stage + e.stageStart, take);
    out.pos += take;
    e.stageStart += static_cast<int32_t>(take);
    if (e.runs) e.runChars += static_cast<int32_t>(take);
  }
}

void StageText(quorlin_encoder& e, const char* text, size_t length) {
  std::memcpy(e.stage + e.stageEnd, text, length);
  e.stageEnd += static_cast<int32_t>(length);
}

void StageBeginLine(quorlin_encoder& e) {
  char start[32];
  const int n = std::snprintf(start, sizeof start, e.form == QUORLIN_FORM_BASE64 ? "begin-base64 %o " : "begin %o ",
                              e.mode & 0777u);
  StageText(e, start, static_cast<size_t>(n));
  StageText(e, reinterpret_cast<const char*>(e.name), static_cast<size_t>(e.nameLength));
  StageText(e, LineEndText(e.style.lineEnd), static_cast<size_t>(EolLength(e)));
}

void StageEnd(quorlin_encoder& e) {
  const char* eol = LineEndText(e.style.lineEnd);
  if (e.form == QUORLIN_FORM_BASE64) {
    StageText(e, "====", 4);
    StageText(e, eol, static_cast<size_t>(EolLength(e)));
  } else {
    StageText(e, "`", 1);
    StageText(e, eol, static_cast<size_t>(EolLength(e)));
    StageText(e, "end", 3);
    StageText(e, eol, static_cast<size_t>(EolLength(e)));
  }
}

// A UU line of 1 to 44 bytes at block place `lineStart`: its count character,
// its groups, the last one completed by the filler bytes at the places after
// the line's bytes (zero or from the block image), and the line end.
int32_t EncodeShortUuLine(const quorlin_encoder& e, const uint8_t* bytes, int32_t count, int32_t lineStart,
                          uint8_t* out) {
  out[0] = static_cast<uint8_t>(32 + count);
  const int32_t whole = count / 3;
  const bool backquote = e.style.backquoteZero;
  for (int32_t g = 0; g < whole; ++g) {
    if (backquote) {
      EncodeGroupCharsAs<true>(bytes + 3 * g, out + 1 + 4 * g);
    } else {
      EncodeGroupCharsAs<false>(bytes + 3 * g, out + 1 + 4 * g);
    }
  }
  int32_t groups = whole;
  if (count % 3 != 0) {
    const int32_t at = lineStart + 3 * whole;
    const bool carried = e.fill != QUORLIN_FILL_ZERO;
    const uint8_t filler1 = carried ? e.image[at + 1] : 0;
    const uint8_t filler2 = carried ? e.image[at + 2] : 0;
    const uint8_t last[3] = {bytes[3 * whole], count % 3 == 2 ? bytes[3 * whole + 1] : filler1, filler2};
    if (backquote) {
      EncodeGroupCharsAs<true>(last, out + 1 + 4 * whole);
    } else {
      EncodeGroupCharsAs<false>(last, out + 1 + 4 * whole);
    }
    ++groups;
    if (e.fill == QUORLIN_FILL_CARRIED_IN_USED) {
      // The characters past those the bytes need hold no data: zero values.
      for (int32_t i = 1 + (count * 8 + 5) / 6; i < 1 + 4 * groups; ++i) out[i] = backquote ? '`' : ' ';
    }
  }
  PutEol(e, out + 1 + 4 * groups);
  return 1 + 4 * groups + EolLength(e);
}

// A base64 line of 1 to 44 bytes, padded with "=".
int32_t EncodeShortBase64Line(const quorlin_encoder& e, const uint8_t* bytes, int32_t count, uint8_t* out) {
  const int32_t whole = count / 3;
  for (int32_t g = 0; g < whole; ++g) EncodeBase64Group(bytes + 3 * g, out + 4 * g);
  int32_t groups = whole;
  if (const int32_t left = count - 3 * whole; left > 0) {
    const uint8_t last[3] = {bytes[3 * whole], left == 2 ? bytes[3 * whole + 1] : uint8_t{0}, 0};
    uint8_t* chars = out + 4 * whole;
    EncodeBase64Group(last, chars);
    chars[3] = '=';
    if (left == 1) chars[2] = '=';
    ++groups;
  }
  PutEol(e, out + 4 * groups);
  return 4 * groups + EolLength(e);
}

// Full lines from `bytes` (at most `available` of them): as many as the
// output has room for, straight into it, or one into the staging buffer.
// Returns the lines encoded.
int32_t EncodeFullLines(quorlin_encoder& e, const uint8_t* bytes, size_t available, Out& out) {
  const bool base64 = e.form == QUORLIN_FORM_BASE64;
  const int32_t length = base64 ? 60 + EolLength(e) : 61 + EolLength(e);
  const EncodeStyledLinesFn encode = base64 ? e.kernels->encodeStyledBase64Lines : e.kernels->encodeStyledLines;
  const size_t fit = std::min({available, out.Room() / static_cast<size_t>(length), kMostLines});
  if (fit == 0) {
    encode(bytes, 1, e.stage, e.style);
    e.stageStart = 0;
    e.stageEnd = length;
    return 1;
  }
  encode(bytes, static_cast<int32_t>(fit), out.data + out.pos, e.style);
  out.pos += fit * static_cast<size_t>(length);
  return static_cast<int32_t>(fit);
}

// Full UU lines in the encoder's style. The plug-in's style has an entry of
// its own in every kernel set, which has no style to choose at each call:
// 2 % of the plug-in's encoding.
void EncodeUuLines(const quorlin_encoder& e, const uint8_t* in, int32_t lines, uint8_t* out) {
  if (e.style.lineEnd == kPluginStyle.lineEnd && e.style.backquoteZero == kPluginStyle.backquoteZero) {
    e.kernels->encodeFullLines(in, lines, out);
  } else {
    e.kernels->encodeStyledLines(in, lines, out, e.style);
  }
}

// The length of the text of a whole UU block.
int32_t WholeBlockTextLength(const quorlin_encoder& e) {
  const int32_t full = e.blockSize / kLineBytes, rest = e.blockSize % kLineBytes;
  return full * UuLineLength(e, kLineBytes) + (rest > 0 ? UuLineLength(e, rest) : 0);
}

// The image takes the last whole block encoded from the caller's bytes,
// while they are still there: from `from` on, the bytes before it being
// about to be taken over by the next block's.
void KeepLastWholeBlock(quorlin_encoder& e, int32_t from = 0) {
  if (e.lastWholeBlock == nullptr) return;
  std::memcpy(e.image + from, e.lastWholeBlock + from, static_cast<size_t>(e.blockSize - from));
  e.lastWholeBlock = nullptr;
}

// One step of UU encoding; false when the input is used up.
bool StepUu(quorlin_encoder& e, In& in, Out& out) {
  const int32_t lineStart = e.blockPos - e.pending;
  const int32_t lineBytes = std::min(kLineBytes, e.blockSize - lineStart);
  if (e.pending >= lineBytes) {
    // Lines waiting whole in the block image.
    int32_t used = 0;
    if (lineBytes == kLineBytes) {
      used = kLineBytes * EncodeFullLines(e, e.image + lineStart, static_cast<size_t>(e.pending / kLineBytes), out);
    } else {
      uint8_t* at = LineDestination(e, out, UuLineLength(e, lineBytes));
      CommitLine(e, out, at, EncodeShortUuLine(e, e.image + lineStart, lineBytes, lineStart, at));
      used = lineBytes;
    }
    e.pending -= used;
    if (lineStart + used == e.blockSize) e.blockPos = 0;
    return true;
  }
  const size_t left = in.Left();
  if (left == 0) return false;
  const uint8_t* bytes = in.data + in.pos;
  if (e.fill == QUORLIN_FILL_ZERO && e.pending == 0 && left >= static_cast<size_t>(lineBytes)) {
    // Straight from the caller's bytes: no filler comes from the image.
    int32_t used = 0;
    if (lineBytes == kLineBytes) {
      const size_t linesInBlock = static_cast<size_t>((e.blockSize - lineStart) / kLineBytes);
      used = kLineBytes * EncodeFullLines(e, bytes, std::min(left / kLineBytes, linesInBlock), out);
    } else {
      uint8_t* at = LineDestination(e, out, UuLineLength(e, lineBytes));
      CommitLine(e, out, at, EncodeShortUuLine(e, bytes, lineBytes, lineStart, at));
      used = lineBytes;
    }
    in.pos += static_cast<size_t>(used);
    e.blockPos += used;
    if (e.blockPos == e.blockSize) e.blockPos = 0;
    return true;
  }
  if (e.fill != QUORLIN_FILL_ZERO && e.pending == 0 && e.blockPos == 0 && left >= static_cast<size_t>(e.blockSize) &&
      out.Room() >= static_cast<size_t>(WholeBlockTextLength(e))) {
    // A whole block where it stands in the caller's bytes: the filler of its
    // short line lies past the block's end, where the image never changes,
    // and the image takes the block before it is next read, as if the block
    // had passed through it.
    const int32_t full = e.blockSize / kLineBytes;
    if (full > 0) EncodeFullLines(e, bytes, static_cast<size_t>(full), out);
    if (const int32_t rest = e.blockSize - full * kLineBytes; rest > 0) {
      CommitLine(e, out, out.data + out.pos,
                 EncodeShortUuLine(e, bytes + full * kLineBytes, rest, full * kLineBytes, out.data + out.pos));
    }
    e.lastWholeBlock = bytes;
    in.pos += static_cast<size_t>(e.blockSize);
    return true;
  }
  // Into the block image: up to the line's end, or with a carried filler up
  // to the block's end, so that every byte stands at its place there.
  const int32_t want = e.fill == QUORLIN_FILL_ZERO ? lineBytes - e.pending : e.blockSize - e.blockPos;
  const size_t take = std::min(static_cast<size_t>(want), left);
  KeepLastWholeBlock(e, e.blockPos + static_cast<int32_t>(take));
  std::memcpy(e.image + e.blockPos, bytes, take);
  in.pos += take;
  e.blockPos += static_cast<int32_t>(take);
  e.pending += static_cast<int32_t>(take);
  return true;
}

// ---- Runs ----
//
// A run ends before a group that would begin block_size - 4 or more
// characters into it; the count character and the line end go in without
// that test, and so does the group that begins a run.

// The groups that go into a run before the test falls, the first of them
// beginning `at` characters into it.
int32_t GroupsBeforeRunEnd(const quorlin_encoder& e, int32_t at) {
  return at + 4 >= e.blockSize ? 0 : (e.blockSize - 4 - at + 3) / 4;
}

// Full lines (of 45 bytes) that can follow `runChars` characters of a run
// without an end of run inside them.
int32_t WholeLinesBeforeCut(const quorlin_encoder& e, int32_t runChars) {
  const int32_t lineLength = UuLineLength(e, kLineBytes);
  const int32_t room = e.blockSize - (1 + 4 * (kLineBytes / 3)) - runChars;  // the last group's test
  return room > 0 ? (room - 1) / lineLength + 1 : 0;
}

// Where the runs end in a line of `groups` groups that follows the run's
// characters: before each group the test falls on.
void PlaceCuts(quorlin_encoder& e, int32_t groups) {
  e.cutCount = e.cutNext = 0;
  int32_t at = e.runChars + 1;  // where the next group would begin in the run
  for (int32_t g = 0;;) {
    g += GroupsBeforeRunEnd(e, at);
    if (g >= groups) return;
    e.cuts[e.cutCount++] = 1 + 4 * g;
    at = 4;  // that group begins the next run
    ++g;
  }
}

// The shape of the run of full lines that goes on from `chars` characters of
// it, by the same rules as PlaceCuts: the first end of a run in the line that
// crosses the test, kept when no second one falls in that line.
quorlin_encoder::RunShape ShapeOfRun(const quorlin_encoder& e, int32_t chars) {
  constexpr int32_t kGroups = kLineBytes / 3;
  const int32_t length = UuLineLength(e, kLineBytes);
  const int32_t lines = WholeLinesBeforeCut(e, chars);
  const int32_t groups = GroupsBeforeRunEnd(e, chars + lines * length + 1);
  const bool once = groups < kGroups && groups + 1 + GroupsBeforeRunEnd(e, 4) >= kGroups;
  const int32_t end = 1 + 4 * groups;  // where in the last line the run ends
  return once ? quorlin_encoder::RunShape{lines + 1, (lines + 1) * kLineBytes, chars + lines * length + end, end}
              : quorlin_encoder::RunShape{};
}

// The shapes of the runs that go on from fewer characters than the longest
// line, worked out once: those that start with the rest of a line, and the
// likeliest to go on across a span's end.
void ShapeRuns(quorlin_encoder& e) {
  for (int32_t chars = 0; chars < kLongestFullLine; ++chars) e.runShapes[chars] = ShapeOfRun(e, chars);
}

// A line written at `at` in the output, in which a run ends: what follows its
// first cut moves to the staging buffer, with the cuts after it, and the
// output ends at the cut.
void CutLine(quorlin_encoder& e, Out& out, size_t at, int32_t length) {
  const int32_t first = e.cuts[0];
  e.stageStart = 0;
  e.stageEnd = length - first;
  std::memcpy(e.stage, out.data + at + first, static_cast<size_t>(e.stageEnd));
  for (int32_t i = 0; i < e.cutCount; ++i) e.cuts[i] -= first;
  out.pos = at + static_cast<size_t>(first);
  e.runChars += first;
}

// One line, or a run of full lines, of the block at `block`: lines that no
// run ends in go straight into the output, and so does the full line a run
// ends in when the output has room, its part past the end of the run then
// staged; any other line is staged whole, with the places its runs end.
// `end` is where the block's bytes end; returns the bytes encoded.
int32_t EncodeRunLines(quorlin_encoder& e, const uint8_t* block, int32_t lineStart, int32_t end, Out& out) {
  const int32_t count = std::min(kLineBytes, end - lineStart);
  const int32_t groups = (count + 2) / 3;
  const int32_t length = UuLineLength(e, count);
  if (count == kLineBytes) {
    const size_t clean = static_cast<size_t>(WholeLinesBeforeCut(e, e.runChars));
    const size_t available = static_cast<size_t>((end - lineStart) / kLineBytes);
    const size_t room = out.Room() / static_cast<size_t>(length);
    size_t fit = std::min({clean, available, room});
    const bool crossing = fit == clean && fit < available && fit < room;
    if (crossing) ++fit;
    if (fit > 0) {
      EncodeUuLines(e, block + lineStart, static_cast<int32_t>(fit), out.data + out.pos);
      const size_t last = out.pos + (fit - 1) * static_cast<size_t>(length);
      out.pos += fit * static_cast<size_t>(length);
      e.runChars += static_cast<int32_t>(fit) * length;
      if (crossing) {
        out.pos = last;
        e.runChars -= length;
        PlaceCuts(e, groups);
        CutLine(e, out, last, length);
      }
      return static_cast<int32_t>(fit) * kLineBytes;
    }
    EncodeUuLines(e, block + lineStart, 1, e.stage);
  } else {
    EncodeShortUuLine(e, block + lineStart, count, lineStart, e.stage);
  }
  e.stageStart = 0;
  e.stageEnd = length;
  PlaceCuts(e, groups);
  return count;
}

// Whether a span of whole blocks stands in the caller's bytes.
bool SpanInInput(const quorlin_encoder& e) { return e.direct && !e.spanInImage; }

// The bytes of the span: in the image, from the first that waits there; else
// the caller's, from in->pos.
const uint8_t* SpanBytes(const quorlin_encoder& e, const In& in) {
  return e.spanInImage ? e.image + (e.blockPos - e.pending) : in.data + in.pos;
}

// Counts `bytes` more of the span as done; once all are, the span is taken
// from the input, or the bytes that waited in the image are done.
void AdvanceDirect(quorlin_encoder& e, In& in, int32_t bytes) {
  e.directDone += bytes;
  if (e.directDone < e.directSpan) return;
  if (e.spanInImage) {
    e.pending = 0;
    if (e.blockPos == e.blockSize) e.blockPos = 0;
  } else {
    // The span ends at a block's end, and holds a whole block there.
    e.lastWholeBlock = in.data + in.pos + (e.directSpan - e.blockSize);
    in.pos += static_cast<size_t>(e.directSpan);
    e.blockPos = 0;
  }
  e.direct = e.spanInImage = false;
  e.directDone = 0;
}

// Whether a run starts here, in a span of whole blocks.
bool AtRunStart(const quorlin_encoder& e) { return e.direct && e.cutNext == e.cutCount && e.runChars == 0; }

// The shape of the run that starts after `staged` characters, when it is a
// plain one: a run ends once in its last line, the span holds its bytes, and
// the output has room for it and a fixed copy past it. Else null.
const quorlin_encoder::RunShape* PlainRun(const quorlin_encoder& e, const Out& out, int32_t staged) {
  const quorlin_encoder::RunShape& shape = e.runShapes[staged];
  if (shape.lines == 0 || e.directSpan - e.directDone < shape.bytes ||
      out.Room() < static_cast<size_t>(shape.length) + kCopySpan) {
    return nullptr;
  }
  return &shape;
}

// The characters of the line a run of `shape` ended in past its end: the
// next run starts with them.
int32_t LineRest(const quorlin_encoder& e, const quorlin_encoder::RunShape& shape) {
  return UuLineLength(e, kLineBytes) - shape.end;
}

// That rest of the line, at `rest`, is staged.
void StageLineRest(quorlin_encoder& e, const uint8_t* rest, const quorlin_encoder::RunShape& shape) {
  CopySpan(e.stage, rest);
  e.stageStart = 0;
  e.stageEnd = LineRest(e, shape);
  e.cuts[0] = 0;
  e.cutCount = e.cutNext = 1;
  e.runChars = 0;
}

// The steady state of runs, in one pass: a run of the span of whole blocks,
// made of the staged rest of the line the run before ended in, the full lines
// that fit before its end, and the next line up to that end. The same text,
// cuts and state as the steps give; false, with nothing done, wherever it is
// not that plain (the span or the output ends within the run, or a run ends
// twice in a line), and the steps go on.
//
// The line the run ends in goes whole into the output, and its rest, past
// the run's end, into the stage; staged characters go out in fixed copies,
// past them within the room the output and the stage have. Out of line: a
// compiler that inlines it takes it for the unlikely way and compiles it
// for size.
QUORLIN_NOINLINE bool EncodeFullLineRun(quorlin_encoder& e, In& in, Out& out) {
  if (!AtRunStart(e)) return false;
  const int32_t staged = e.stageEnd - e.stageStart;
  const quorlin_encoder::RunShape* shape = PlainRun(e, out, staged);
  if (shape == nullptr) return false;
  uint8_t* at = out.data + out.pos;
  CopySpan(at, e.stage + e.stageStart);
  EncodeUuLines(e, SpanBytes(e, in) + e.directDone, shape->lines, at + staged);
  StageLineRest(e, at + shape->length, *shape);
  out.pos += static_cast<size_t>(shape->length);
  AdvanceDirect(e, in, shape->bytes);
  return true;
}

// Whole blocks made ready as a span: the image's block once it is whole, or
// whole blocks where they stand in the caller's bytes; else bytes taken into
// the image, up to the block's end. False when the input is used up.
//
// With blocks of full lines only, the block the image has begun is not
// filled from the caller's bytes when they hold its rest and a whole block
// more: only the line the image's bytes end in is completed, the image's
// lines are a span, and the rest of the block and the whole blocks after it
// another, where they stand. The text is the same (lines are lines, whatever
// block they are in), and the image is the last whole block's again by the
// end of the call, as the filler of a later partial block needs.
bool TakeBlocks(quorlin_encoder& e, In& in) {
  const bool fullLines = e.blockSize % kLineBytes == 0;
  const size_t left = in.Left();
  const size_t rest = static_cast<size_t>(e.blockSize - e.blockPos);
  const bool restAndBlockThere = fullLines && e.blockPos > 0 && left >= rest + static_cast<size_t>(e.blockSize);
  if (e.pending > 0 && (e.blockPos == e.blockSize || restAndBlockThere)) {
    // The image's bytes, completed to the end of a line: a span of their own.
    const int32_t lineEnd = std::min((e.blockPos + kLineBytes - 1) / kLineBytes * kLineBytes, e.blockSize);
    if (const size_t fill = static_cast<size_t>(lineEnd - e.blockPos); fill > 0) {
      KeepLastWholeBlock(e, lineEnd);
      std::memcpy(e.image + e.blockPos, in.data + in.pos, fill);
      in.pos += fill;
      e.blockPos = lineEnd;
      e.pending += static_cast<int32_t>(fill);
    }
    e.direct = e.spanInImage = true;
    e.directSpan = e.pending;
    return true;
  }
  if (left == 0) return false;
  if (e.pending == 0 && (e.blockPos == 0 ? left >= rest : restAndBlockThere)) {
    // Whole blocks where they stand in the caller's bytes, or the rest of a
    // block and whole blocks; blocks of whole lines are just more lines, and
    // go as one span.
    const size_t blocks = fullLines ? std::min((left - rest) / static_cast<size_t>(e.blockSize), kMostBlocks - 1) : 0;
    e.directSpan = static_cast<int32_t>(rest + blocks * static_cast<size_t>(e.blockSize));
    e.direct = true;
    return true;
  }
  const size_t take = std::min(rest, left);
  KeepLastWholeBlock(e, e.blockPos + static_cast<int32_t>(take));
  std::memcpy(e.image + e.blockPos, in.data + in.pos, take);
  in.pos += take;
  e.blockPos += static_cast<int32_t>(take);
  e.pending += static_cast<int32_t>(take);
  return true;
}

// Whether a span of whole blocks is ready, made so when the input holds one.
bool SpanReady(quorlin_encoder& e, In& in) {
  while (!e.direct) {
    if (!TakeBlocks(e, in)) return false;
  }
  return true;
}

// The steady state of runs handed to a sink as they end, one after another
// from the start of the output, across the ends of spans: the image's block
// goes on into the caller's next whole blocks within a run. A run that ends
// goes to the sink, and the rest of the line it ended in is moved to the
// output's start once the sink has it, which gives the kernel's stores time
// to land before they are read back; that rest begins the run under way,
// which stays in the output (out.pos its length). The same text, cuts and
// state as the steps give; false, with nothing encoded (blocks made ready
// stay so), wherever it is not that plain (a run ends twice in a line, a
// short line, the begin line or the finish), and the steps go on.
QUORLIN_NOINLINE bool SinkFullLineRuns(quorlin_encoder& e, In& in, Out& out, quorlin_run_sink sink, void* context) {
  if (e.phase != EncoderPhase::kData || e.finishing || e.cutNext != e.cutCount) return false;
  // The run's characters so far: staged, at its start, or in the output.
  const int32_t staged = e.stageEnd - e.stageStart;
  if (!(e.runChars == 0 && out.pos == 0) && !(staged == 0 && out.pos == static_cast<size_t>(e.runChars))) return false;
  uint8_t* const at = out.data;
  int32_t chars = staged > 0 ? staged : e.runChars;
  bool encoded = false;
  while (SpanReady(e, in)) {
    const quorlin_encoder::RunShape shape = chars < kLongestFullLine ? e.runShapes[chars] : ShapeOfRun(e, chars);
    if (shape.lines == 0 || out.size < static_cast<size_t>(shape.length) + kCopySpan) break;
    const int32_t left = e.directSpan - e.directDone;
    if (left < shape.bytes && left % kLineBytes != 0) break;  // a short line
    if (!encoded && staged > 0) CopySpan(at, e.stage + e.stageStart);
    encoded = true;
    const uint8_t* bytes = SpanBytes(e, in) + e.directDone;
    if (left < shape.bytes) {
      // The span ends within the run, which goes on at the next.
      const int32_t lines = left / kLineBytes;
      EncodeUuLines(e, bytes, lines, at + chars);
      chars += lines * UuLineLength(e, kLineBytes);
      AdvanceDirect(e, in, left);
      continue;
    }
    EncodeUuLines(e, bytes, shape.lines, at + chars);
    AdvanceDirect(e, in, shape.bytes);
    sink(context, at, static_cast<size_t>(shape.length));
    MoveSpanDown(at, at + shape.length);
    chars = LineRest(e, shape);
  }
  if (!encoded) return false;
  ClearStage(e);
  e.runChars = chars;
  out.pos = static_cast<size_t>(chars);
  return true;
}

// One step of UU encoding in runs; false when the input is used up. Only a
// whole block is encoded, or at the finish the partial one.
bool StepUuRuns(quorlin_encoder& e, In& in, Out& out) {
  if (e.direct) {
    AdvanceDirect(e, in, EncodeRunLines(e, SpanBytes(e, in), e.directDone, e.directSpan, out));
    return true;
  }
  if (!e.finishing) return TakeBlocks(e, in);
  if (e.pending == 0) return false;
  // The partial block, at the finish (a whole one in the image went as a span).
  const int32_t lineStart = e.blockPos - e.pending;
  e.pending -= EncodeRunLines(e, e.image, lineStart, e.blockPos, out);
  return true;
}

bool StepBase64(quorlin_encoder& e, In& in, Out& out) {
  const size_t left = in.Left();
  if (left == 0) return false;
  const uint8_t* bytes = in.data + in.pos;
  if (e.pending == 0 && left >= static_cast<size_t>(kLineBytes)) {
    in.pos += static_cast<size_t>(kLineBytes) * static_cast<size_t>(EncodeFullLines(e, bytes, left / kLineBytes, out));
    return true;
  }
  const size_t take = std::min(static_cast<size_t>(kLineBytes - e.pending), left);
  std::memcpy(e.image + e.pending, bytes, take);
  in.pos += take;
  e.pending += static_cast<int32_t>(take);
  if (e.pending == kLineBytes) {
    EncodeFullLines(e, e.image, 1, out);
    e.pending = 0;
  }
  return true;
}

// The last line, of the bytes still waiting, and the end of the data. In
// runs, the partial block is encoded first and what is left of the run ends
// it (QUORLIN_RUN_ENDED).
quorlin_status Finish(quorlin_encoder& e, Out& out) {
  if (e.runs && e.pending > 0) {
    e.finishing = true;
    return QUORLIN_OK;
  }
  if (e.runs && e.runChars > 0) {
    e.runChars = 0;
    return QUORLIN_RUN_ENDED;
  }
  if (e.pending > 0) {
    const int32_t lineStart = e.blockPos - e.pending;
    if (e.form == QUORLIN_FORM_BASE64) {
      uint8_t* at = LineDestination(e, out, Base64LineLength(e, e.pending));
      CommitLine(e, out, at, EncodeShortBase64Line(e, e.image, e.pending, at));
    } else {
      uint8_t* at = LineDestination(e, out, UuLineLength(e, e.pending));
      CommitLine(e, out, at, EncodeShortUuLine(e, e.image + lineStart, e.pending, lineStart, at));
    }
    e.pending = 0;
    e.phase = EncoderPhase::kLast;  // the end of the data once this line has left
    return QUORLIN_OK;
  }
  StageEnd(e);
  e.stageStart = 0;
  e.phase = EncoderPhase::kEnding;
  return QUORLIN_OK;
}

// Every step of encoding but the steady state's: kept out of line, so that
// a call in the steady state sets up no more than that needs.
QUORLIN_NOINLINE quorlin_status EncodeSteps(quorlin_encoder& e, In& input, Out& output, bool finish) {
  const bool ending = e.phase == EncoderPhase::kLast || e.phase == EncoderPhase::kEnding || e.finishing;
  if (e.phase == EncoderPhase::kFinished || (ending && input.Left() > 0)) {
    // Nothing may follow the last input.
    return input.Left() > 0 ? QUORLIN_ERROR_STATE : QUORLIN_FINISHED;
  }
  if (e.phase == EncoderPhase::kBegin) {
    StageBeginLine(e);
    if (e.runs) e.cuts[e.cutCount++] = e.stageEnd;  // the begin line is a run of its own
    e.phase = EncoderPhase::kData;
  }
  for (;;) {
    if (Drain(e, output) == QUORLIN_RUN_ENDED) return QUORLIN_RUN_ENDED;
    if (e.stageEnd > 0) return QUORLIN_OK;  // the output is full
    if (e.phase == EncoderPhase::kEnding) {
      e.phase = EncoderPhase::kFinished;
      return QUORLIN_FINISHED;
    }
    if (e.phase == EncoderPhase::kLast) {
      StageEnd(e);
      e.stageStart = 0;
      e.phase = EncoderPhase::kEnding;
      continue;
    }
    bool stepped = false;
    if (e.form == QUORLIN_FORM_BASE64) {
      stepped = StepBase64(e, input, output);
    } else {
      stepped = e.runs ? StepUuRuns(e, input, output) : StepUu(e, input, output);
    }
    if (stepped) {
      // A span that step began goes on in the steady state.
      if (EncodeFullLineRun(e, input, output)) return QUORLIN_RUN_ENDED;
      continue;
    }
    KeepLastWholeBlock(e);
    if (!finish) return QUORLIN_OK;
    if (Finish(e, output) == QUORLIN_RUN_ENDED) return QUORLIN_RUN_ENDED;
  }
}

bool Valid(const quorlin_encoder* e) { return e != nullptr && e->mark == api::kEncoderMark; }

// A call's frame around `body`: the caller's buffers taken and given back,
// and the input left in place checked and then kept.
template <typename Body>
quorlin_status Call(quorlin_encoder* encoder, quorlin_in_buffer* in, quorlin_out_buffer* out, Body body) {
  if (!Valid(encoder)) return QUORLIN_ERROR_STATE;
  In input{};
  Out output{};
  if (!api::TakeIn(in, false, &input) || !api::TakeOut(out, &output)) return QUORLIN_ERROR_ARGUMENT;
  quorlin_encoder& e = *encoder;
  // The input left in place must still be there: the last whole block, and
  // the span of whole blocks under way.
  if (e.inputHeld != nullptr &&
      (input.data != e.inputHeld || (SpanInInput(e) && input.Left() < static_cast<size_t>(e.directSpan)))) {
    return QUORLIN_ERROR_ARGUMENT;
  }
  const quorlin_status status = body(e, input, output);
  // In runs, the caller's bytes stay in place until all are used, so the
  // last whole block of them is copied once, not once a run.
  if (!e.runs || input.Left() == 0) KeepLastWholeBlock(e);
  e.inputHeld = e.lastWholeBlock != nullptr || SpanInInput(e) ? in->data : nullptr;
  in->pos = input.pos;
  out->pos = output.pos;
  return status;
}

quorlin_status Setup(quorlin_encoder& e, const quorlin_encoder_options* options) {
  quorlin_encoder_options defaults;
  if (options == nullptr) {
    quorlin_encoder_options_init(&defaults);
    options = &defaults;
  }
  if (!ValidOptions(*options)) return QUORLIN_ERROR_ARGUMENT;
  quorlin_status status = QUORLIN_OK;
  e.kernels = api::KernelsNamed(options->kernel, &status);
  if (e.kernels == nullptr) return status;
  e.style = TextStyle{LineEndOf(options->line_end), options->zero == '`'};
  e.form = options->form;
  e.fill = options->fill;
  e.blockSize = options->form == QUORLIN_FORM_UU ? ClampedBlockSize(options->block_size) : kLineBytes;
  e.mode = options->mode;
  e.nameLength = options->name_length > 0 ? NameLength(options->name, options->name_length) : 0;
  if (e.nameLength > 0) std::memcpy(e.name, options->name, static_cast<size_t>(e.nameLength));
  e.mark = api::kEncoderMark;
  return QUORLIN_OK;
}

}  // namespace

extern "C" {

QUORLIN_API void quorlin_encoder_options_init(quorlin_encoder_options* options) {
  if (options == nullptr) return;
  *options = quorlin_encoder_options{};
  options->form = QUORLIN_FORM_UU;
  options->line_end = QUORLIN_LF;
  options->zero = '`';
  options->mode = 0644;
  options->name = nullptr;
  options->name_length = 0;
  options->fill = QUORLIN_FILL_ZERO;
  options->block_size = QUORLIN_DEFAULT_BLOCK_SIZE;
  options->kernel = nullptr;
}

QUORLIN_API size_t quorlin_encoder_size(void) { return sizeof(quorlin_encoder); }
QUORLIN_API size_t quorlin_encoder_align(void) { return alignof(quorlin_encoder); }

QUORLIN_API quorlin_status quorlin_encoder_init(void* place, size_t size, const quorlin_encoder_options* options,
                                                quorlin_encoder** encoder) {
  return api::InitCoder(place, size, options, encoder, Setup);
}

QUORLIN_API quorlin_status quorlin_encoder_create(const quorlin_encoder_options* options, quorlin_encoder** encoder) {
  return api::CreateCoder(options, encoder, Setup);
}

QUORLIN_API void quorlin_encoder_free(quorlin_encoder* encoder) { api::FreeCoder(encoder, Valid(encoder)); }

QUORLIN_API quorlin_status quorlin_encoder_set_runs(quorlin_encoder* encoder, int on) {
  if (!Valid(encoder) || encoder->phase != EncoderPhase::kBegin) return QUORLIN_ERROR_STATE;
  encoder->runs = on != 0 && encoder->form == QUORLIN_FORM_UU;
  if (encoder->runs) ShapeRuns(*encoder);
  return QUORLIN_OK;
}

QUORLIN_API const char* quorlin_encoder_kernel(const quorlin_encoder* encoder) {
  return Valid(encoder) ? KernelName(encoder->kernels->kind) : "";
}

QUORLIN_API quorlin_status quorlin_encode(quorlin_encoder* encoder, quorlin_in_buffer* in, quorlin_out_buffer* out,
                                          int finish) {
  return Call(encoder, in, out, [finish](quorlin_encoder& e, In& input, Out& output) {
    // The steady state first, without the frame of the other steps.
    return EncodeFullLineRun(e, input, output) ? QUORLIN_RUN_ENDED : EncodeSteps(e, input, output, finish != 0);
  });
}

QUORLIN_API quorlin_status quorlin_encode_runs(quorlin_encoder* encoder, quorlin_in_buffer* in, quorlin_out_buffer* out,
                                               int finish, quorlin_run_sink sink, void* context) {
  if (!Valid(encoder) || !encoder->runs) return QUORLIN_ERROR_STATE;
  if (sink == nullptr || out == nullptr || out->size < kRunRoom) return QUORLIN_ERROR_ARGUMENT;
  return Call(encoder, in, out, [=](quorlin_encoder& e, In& input, Out& output) {
    for (;;) {
      if (SinkFullLineRuns(e, input, output, sink, context)) continue;
      const quorlin_status status = EncodeSteps(e, input, output, finish != 0);
      if (status != QUORLIN_RUN_ENDED && status != QUORLIN_FINISHED) return status;
      if (output.pos > 0) sink(context, output.data, output.pos);
      output.pos = 0;
      if (status == QUORLIN_FINISHED) return status;
    }
  });
}

QUORLIN_API uint64_t quorlin_encoded_length(uint64_t input_size, const quorlin_encoder_options* options) {
  quorlin_encoder_options defaults;
  if (options == nullptr) {
    quorlin_encoder_options_init(&defaults);
    options = &defaults;
  }
  if (!ValidOptions(*options)) return 0;
  const uint64_t eol = options->line_end == QUORLIN_CRLF ? 2 : 1;
  char mode[8];
  const int modeLength = std::snprintf(mode, sizeof mode, "%o", options->mode & 0777u);
  const uint64_t name = options->name_length > 0 ? static_cast<uint64_t>(NameLength(options->name, options->name_length)) : 0;
  const bool base64 = options->form == QUORLIN_FORM_BASE64;
  const uint64_t begin = (base64 ? 13 : 6) + static_cast<uint64_t>(modeLength) + 1 + name + eol;
  // Each run of bytes cut into lines of 45: full lines and a short one.
  const uint64_t lead = base64 ? 0 : 1;
  auto lines = [&](uint64_t n) {
    const uint64_t full = n / 45, rest = n % 45;
    uint64_t length = full * (lead + 60 + eol);
    if (rest > 0) length += lead + 4 * ((rest + 2) / 3) + eol;
    return length;
  };
  uint64_t data = 0;
  if (base64) {
    data = lines(input_size) + 4 + eol;
  } else {
    const uint64_t block = static_cast<uint64_t>(ClampedBlockSize(options->block_size));
    data = (input_size / block) * lines(block) + lines(input_size % block) + 1 + eol + 3 + eol;
  }
  return begin + data;
}

QUORLIN_API quorlin_status quorlin_encode_all(const quorlin_encoder_options* options, const void* in, size_t in_size,
                                              void* out, size_t capacity, size_t* written) {
  if (written == nullptr || (in == nullptr && in_size > 0) || (out == nullptr && capacity > 0)) {
    return QUORLIN_ERROR_ARGUMENT;
  }
  *written = 0;
  quorlin_encoder_options defaults;
  if (options == nullptr) {
    quorlin_encoder_options_init(&defaults);
    options = &defaults;
  }
  if (!ValidOptions(*options)) return QUORLIN_ERROR_ARGUMENT;
  const uint64_t needed = quorlin_encoded_length(in_size, options);
  if (needed > capacity) {
    *written = needed > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(needed);
    return QUORLIN_ERROR_OUTPUT_SIZE;
  }
  // On the stack: a one-shot call allocates nothing.
  quorlin_encoder encoder;
  quorlin_status status = Setup(encoder, options);
  if (status != QUORLIN_OK) return status;
  quorlin_in_buffer input{in, in_size, 0};
  quorlin_out_buffer output{out, capacity, 0};
  status = quorlin_encode(&encoder, &input, &output, 1);
  encoder.mark = 0;
  *written = output.pos;
  return status == QUORLIN_FINISHED ? QUORLIN_FINISHED : QUORLIN_ERROR_STATE;
}

}  // extern "C"
