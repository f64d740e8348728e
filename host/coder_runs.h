// The plug-in's encoding and decoding runs on the C API: the text in the
// plug-in's own form (carriage returns, a space for zero, "begin 644",
// blocks of the constructor's size) handed to the channel in runs, and
// decoded bytes handed out in chunks of about a kilobyte.
#pragma once

#include "byte_view.h"
#include "coder_record.h"

namespace quorlin {

// Starts an encoder on the record's open channel and writes the begin line,
// at once, as one piece. False when the begin line did not reach it.
bool BeginEncoding(CoderRecord& record, ByteView name);

// Encodes bytes of the application's; the text leaves in runs of about the
// block size, each as one piece.
void EncodeBytes(CoderRecord& record, ByteView bytes);

// Starts a decoder on the record's open channel and reads up to and
// including the begin line. Returns its name field (empty when there is
// none), valid until the next read from the record.
ByteView BeginDecoding(CoderRecord& record);

// Returned by NextChunk when there is no chunk, as opposed to an empty one.
constexpr int32_t kNoChunk = -1;

// The next chunk of decoded bytes, in the record: 1,021 to 1,023 bytes, or
// what is left when the data ends (eof then set). Its length is kNoChunk
// when there is none: the data ended before, decoding never began, or the
// input ended or was damaged with nothing decoded since the last chunk.
// Chunks are decoded ahead, as many as the input at hand holds (up to
// kChunksAhead), and the channel is asked for more only by the chunk that
// needs it, as when each chunk was decoded at its own Read.
ByteView NextChunk(CoderRecord& record);

// Ends the run: an encoder writes what is left and the end of the data, then
// the channel is closed. An error already held is kept. Nothing is written
// after it; a decoder still reads, and one whose channel can still answer (a
// host's reader object, which the host keeps) does.
void CloseCoder(CoderRecord& record);

}  // namespace quorlin
