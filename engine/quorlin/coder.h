// The UU coder: one plain record holds the whole state of an encoding or a
// decoding run, and free functions move it forward. It writes and reads both
// forms of UU text: the historical one ("begin", lines led by a count
// character, "end") and the base64 one ("begin-base64", lines of the MIME
// base64 alphabet, "===="). Text goes to, and comes from, a channel: a small
// table of functions and a context pointer that the caller fills in (a host's
// stream objects, C library files, a program's own buffers). The coder
// allocates nothing; every buffer is in the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorlin/kernels.h"

namespace quorlin {

constexpr int32_t kChannelReadSize = 5760;  // bytes asked of a channel per refill
constexpr int32_t kDefaultBlockSize = 5760; // 128 full lines
constexpr int32_t kLongestLine = 5760;      // a longer input line ends decoding
constexpr int32_t kBufferSize = 5960;       // outBuffer and inBuffer
constexpr int32_t kDecodedBufferSize = 1024;
// A chunk and, behind it, room for a full line decoded whole (a kernel writes
// up to 64 bytes) before its bytes past the chunk are moved on.
constexpr int32_t kGatherSize = kDecodedBufferSize + 64;
// A full block plus the two filler bytes its last group may read must fit in
// inBuffer, and the begin line must fit in outBuffer.
constexpr int32_t kMinOutBufferSize = 1;
constexpr int32_t kMaxOutBufferSize = kBufferSize - 2;
// The longest name a decoder keeps of a begin line, and so the longest the
// encoder writes: every text it writes then decodes with the name it wrote.
constexpr int32_t kMaxNameLength = 2038;

// What went wrong, as the record's errorValue holds it.
enum ErrorValue : int32_t {
  kErrorNone = 0,
  kErrorFileFailed = -36,        // a file did not open, or a write to it fell short
  kErrorNoChannel = -43,         // neither a stream object nor a file was given
  kErrorInputEnded = -21,        // the input ended before the end of the data
  kErrorEndLineMissing = -20,    // the line after the zero-count line is not "end"
  kErrorCloseFailed = -1,        // the channel did not close cleanly
};
// Held only by a decoder given DecodingRules::endAtBeginLine, which the
// plug-in never is: a begin line came before the end of the data.
constexpr int32_t kErrorNextBlockBegan = -22;

struct ByteView {
  const uint8_t* data;
  int32_t length;
};

// Where text goes or comes from. Each function gets the channel's context.
struct ChannelMethods {
  // Takes exactly `count` bytes as one piece. False when they were not all
  // taken; a channel that cannot tell returns true.
  bool (*write)(void* context, const uint8_t* bytes, int32_t count);
  // Asked for `wanted` bytes, says where the next input lies: an answer of
  // any length, valid until the next call. An empty answer is the end.
  ByteView (*read)(void* context, int32_t wanted);
  // Ends the channel: kErrorNone, or the error value that closing it gave.
  int32_t (*close)(void* context);
};

struct Channel {
  const ChannelMethods* methods;  // null: no channel
  void* context;
};

// The two forms of text. An encoder writes the form its begin function names;
// a decoder takes the form its begin line names.
enum class TextForm : uint8_t {
  kUu,      // "begin MODE NAME", lines of a count character and groups, "`", "end"
  kBase64,  // "begin-base64 MODE NAME", lines of base64 groups, the last padded with "=", "===="
};

// Where a base64 decoder stands within its data: the part of a line still to
// decode when a chunk fell due inside it, a group begun on one line that goes
// on in the next, and the padding that ends the data.
struct Base64Place {
  const uint8_t* rest;  // characters of the current line not yet decoded
  int32_t restLength;
  uint32_t bits;        // six bits for each character of the group begun
  int32_t count;        // characters of the group begun, 0 to 3
  int32_t padding;      // 0; 1 after the first "=" of a group of two characters; 2 once the data is complete
  int32_t ending;       // 0; 1 once the end line was read; 2 once the input ended early
};

// How a decoder reads, kept by ResetCoder. A zero-filled record reads as the
// plug-in does.
struct DecodingRules {
  // Lines of any length, in constant memory: a base64 line is data however
  // long, and a UU line's characters past those its count needs are ignored.
  // Without it a line longer than kLongestLine ends decoding as an early end
  // of the input.
  bool anyLineLength;
  // A begin line inside a block ends the block (kErrorNextBlockBegan), what
  // was decoded kept, and stays unread for the next block's decoder.
  bool endAtBeginLine;
};

struct Coder;
struct DecodedLine;
using LineReader = DecodedLine (*)(Coder& coder);

// Valid zero-filled (no channel, nothing begun), so a host may allocate it
// with an instance; a plain standard-layout record. Fields marked "encoding /
// decoding" serve a different purpose in each direction; a record is used in
// one direction only.
struct Coder {
  int32_t errorValue;
  bool isEncoding;
  int32_t blockCount;      // encoding: bytes of the current block / decoding: valid bytes of input
  bool eof;
  int32_t outBufferSize;   // encoding: block size and flush threshold
  Channel channel;
  bool channelOpen;        // from OpenChannel to CoderClose
  const KernelSet* kernels;  // chosen by ResetCoder; ChooseKernels changes it
  uint8_t outBuffer[kBufferSize];   // encoding: text to send / decoding: the current line
  uint8_t inBuffer[kBufferSize];    // encoding: the block
  // Decoding: bytes are gathered in one of the two while the chunk handed out
  // last stays intact in the other, so no chunk is copied.
  uint8_t decodedBuffers[2][kGatherSize];
  int32_t decodedIndex;    // decoding: the one being filled
  int32_t outCount;        // encoding: chars in outBuffer / decoding: bytes gathered
  int32_t inPos;           // decoding: next unread byte of input
  LineReader lineReader;   // decoding: set once decoding begins
  // Decoding: the channel's last answer, read where it lies, and the bytes of
  // all the answers before it.
  const uint8_t* input;
  uint64_t inputBefore;
  // Decoding: the permission bits in the begin line, when its mode field is
  // octal.
  bool hasFileMode;
  int32_t fileMode;
  // Encoding: the form the begin function wrote / decoding: the form the
  // begin line named. ResetCoder sets kUu.
  TextForm form;
  Base64Place base64;  // decoding, base64 form
  DecodingRules rules;
  // Decoding, with rules.anyLineLength: the line reader stands inside a line
  // longer than kLongestLine, which it hands out in pieces.
  bool midLine;
  bool skipRestOfBeginLine;  // decoding: the data starts past the rest of a long begin line
  // Decoding: the begin line that ended a block lies in outBuffer's first
  // unreadLength bytes, ahead of the unused input (see DecoderUnreadLine).
  int32_t unreadLength;
};

// First step of every run: clears the run's state and chooses the fastest
// kernels this processor has. Keeps outBufferSize, the decoding rules and the
// buffers.
void ResetCoder(Coder& coder, bool isEncoding);

// Gives the coding buffers the contents of a fresh record, so that a reused
// record writes nothing of an earlier run (the filler of a short last group
// comes from inBuffer).
void ClearBuffers(Coder& coder);

// The kernels of `kind` for this coder alone; false, and no change, when this
// build or this processor cannot run them.
bool ChooseKernels(Coder& coder, KernelKind kind);

inline void OpenChannel(Coder& coder, Channel channel) {
  coder.channel = channel;
  coder.channelOpen = channel.methods != nullptr;
}
inline bool HasChannel(const Coder& coder) { return coder.channelOpen; }

// Ends the run: an encoder writes what it holds and the end of the data, then
// the channel is closed. An error already held is kept. Nothing is written
// after it; a decoder still asks the channel for input, and one that can
// still answer (a host's reader object, which the host keeps) does.
void CoderClose(Coder& coder);

// Encoding. Writes the begin line at once. Clamps outBufferSize into the range
// the buffers allow, and cuts the name at its first line end and at
// kMaxNameLength.
void BeginEncoding(Coder& coder, const uint8_t* nameBytes, int32_t nameLength);

// The same for the base64 form: "begin-base64 644 NAME", then lines of 60
// characters (45 bytes), the last one shorter and padded with "=", and the
// line "====". Every line ends with a carriage return, as in the UU form, and
// the text holds nothing else outside the alphabet and "=": a caller that
// wants LF or CR LF ends maps the carriage returns and nothing more, and LF
// gives GNU uuencode -m's text byte for byte. The lines do not depend on
// outBufferSize, which sets only where the text is handed to the channel:
// before a group that would bring the text held to outBufferSize characters,
// as in the UU form.
void BeginEncodingBase64(Coder& coder, const uint8_t* nameBytes, int32_t nameLength);

// UU form: collects bytes into blocks of outBufferSize and encodes each full
// block. Base64 form: encodes every full line of 45 bytes and keeps the rest
// for the next write.
void CoderWrite(Coder& coder, const uint8_t* bytes, size_t length);

// Decoding. Reads up to and including the begin line, of either form ("begin"
// or "begin-base64"), and sets `form`. Returns its name field (at most
// kMaxNameLength bytes; empty when there is no begin line), valid until the
// next read from the record. Its folders are the caller's to strip (see
// names.h).
ByteView BeginDecoding(Coder& coder);

// Returned by CoderNextChunk when there is no chunk, as opposed to an empty one.
constexpr int32_t kNoChunk = -1;

// Decodes lines until a chunk of 1021 to 1023 bytes is ready, or the data
// ends, and returns where it lies, inside the record, valid until the next
// read from it; its length is kNoChunk when there is no chunk. A base64 text
// that holds a character outside the alphabet, a "=" anywhere but in the last
// group, or that ends before its "====" line, ends with kErrorInputEnded as a
// damaged UU text does, every byte decoded before that point handed out.
ByteView CoderNextChunk(Coder& coder);

// CoderNextChunk, the chunk copied into `chunk`, which has room for
// kDecodedBufferSize bytes. Returns its length or kNoChunk.
int32_t CoderRead(Coder& coder, uint8_t* chunk);

// The input a decoder has used: every byte up to and including the line that
// ended its data ("end" or "====", or the line whose damage ended a base64
// block), or all of it when the input ended first; not a begin line that
// ended the block.
inline uint64_t DecoderInputUsed(const Coder& coder) {
  return coder.inputBefore + static_cast<uint64_t>(coder.inPos) - static_cast<uint64_t>(coder.unreadLength);
}

// What follows in the channel's last answer: once eof is set, the input after
// the end of the data, where another decoder can take it up.
inline ByteView DecoderUnusedInput(const Coder& coder) {
  if (coder.input == nullptr) return {coder.inBuffer, 0};
  return {coder.input + coder.inPos, coder.blockCount - coder.inPos};
}

// The begin line that ended a block (DecodingRules::endAtBeginLine) when it
// was put together from several answers of the channel: its characters, which
// come before DecoderUnusedInput, valid until the next read from the record.
// Empty otherwise: the line is then at the start of DecoderUnusedInput.
inline ByteView DecoderUnreadLine(const Coder& coder) { return {coder.outBuffer, coder.unreadLength}; }

}  // namespace quorlin
