// What the encoder, the decoder and the record's shared code use of each
// other inside the engine: the channel's two directions and the end of an
// encoding run.
#pragma once

#include <cstdint>
#include <cstring>

#include "quorlin/coder.h"
#include "uu_group.h"

namespace quorlin {

// A line of UU text without its terminator, where the line reader found it.
struct DecodedLine {
  const uint8_t* chars;
  int32_t length;  // 0 when the input ended or the line was too long
  bool tooLong;    // the line exceeded kLongestLine; its rest is still unread
  // With DecodingRules::anyLineLength, a line longer than kLongestLine comes
  // in pieces of that length: this one goes on with a line begun before.
  bool continued;
  bool endTaken;   // the line's terminator was read with it
};

// Sends n bytes to the channel; false when it did not take them all.
inline bool ChannelWrite(Coder& coder, const uint8_t* bytes, int32_t n) {
  return coder.channel.methods->write(coder.channel.context, bytes, n);
}

// An encoder's first failed write is its error; a later one changes nothing.
inline void NoteWriteFailure(Coder& coder) {
  if (coder.errorValue == kErrorNone) coder.errorValue = kErrorFileFailed;
}

// Sends what outBuffer holds of an encoder's text.
inline void FlushOutput(Coder& coder) {
  if (!ChannelWrite(coder, coder.outBuffer, coder.outCount)) NoteWriteFailure(coder);
  coder.outCount = 0;
}

// Sends the first `flushAt` characters of outBuffer, where the flush rule put
// the flush inside a run the kernel wrote past it, and moves the rest down.
inline void FlushThrough(Coder& coder, int32_t flushAt) {
  const int32_t rest = coder.outCount - flushAt;
  coder.outCount = flushAt;
  FlushOutput(coder);
  std::memmove(coder.outBuffer, coder.outBuffer + flushAt, static_cast<size_t>(rest));
  coder.outCount = rest;
}

// Sends what outBuffer still holds and then `end`, the text that ends the
// data, noting a failure of either as the encoder's error.
inline void SendRestAndEnd(Coder& coder, const uint8_t* end, int32_t endLength) {
  bool complete = true;
  if (coder.outCount > 0) complete = ChannelWrite(coder, coder.outBuffer, coder.outCount);
  coder.outCount = 0;
  complete = ChannelWrite(coder, end, endLength) && complete;
  if (!complete) NoteWriteFailure(coder);
}

// How many groups can follow `outCount` characters in outBuffer before one
// would bring it to the block size and a flush must come first.
inline int32_t GroupsBeforeFlush(const Coder& coder, int32_t outCount) {
  const int32_t room = coder.outBufferSize - outCount - 4;
  return room > 0 ? (room + 3) / 4 : 0;
}

// Refills the decoder's input (see DecoderInput) from the channel; returns the
// number of bytes it now holds, 0 when the input has ended. The channel is
// asked for kChannelReadSize bytes and its answer is read where it lies,
// however long.
int32_t ChannelRead(Coder& coder);

// Where a decoder's raw input lies: blockCount bytes, read from inPos on.
// Before the channel's first answer there are none, but the place is never null.
inline const uint8_t* DecoderInput(const Coder& coder) {
  return coder.input != nullptr ? coder.input : coder.inBuffer;
}

// Encodes the partial block and sends the rest of the text and the end of
// the data. Run by CoderClose while the channel is still open.
void FinishEncoding(Coder& coder);

// The first steps of BeginEncoding and BeginEncodingBase64: clamps
// outBufferSize, cuts the name, and writes `prefix` ("begin 644 "), the name
// and a carriage return at once.
void WriteBeginLine(Coder& coder, const char* prefix, const uint8_t* nameBytes, int32_t nameLength);

// The base64 form's CoderWrite and FinishEncoding (base64_encoder.cpp).
void WriteBase64(Coder& coder, const uint8_t* bytes, size_t length);
void FinishBase64(Coder& coder);

// Whether a line is a begin line of either form, as BeginDecoding takes one.
bool IsBeginLine(DecodedLine line);

// With DecodingRules::endAtBeginLine, a begin line just read inside a block:
// UnreadBeginLine leaves it for the next block's decoder, and EndAtBeginLine
// then ends the block, handing out the bytes decoded before it.
void UnreadBeginLine(Coder& coder, DecodedLine line);
ByteView EndAtBeginLine(Coder& coder);

// With DecodingRules::anyLineLength, passes over what is left of a line the
// line reader cut into pieces, up to and including its end.
void SkipRestOfLine(Coder& coder);

// The base64 form's CoderNextChunk, once the begin line is read
// (base64_decoder.cpp).
ByteView NextBase64Chunk(Coder& coder);

}  // namespace quorlin
