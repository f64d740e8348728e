// UU encoding into the record's channel: the begin line at construction, data
// lines for every full block, and the end of the data at close.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coder_record.h"

namespace quorlin {

// Writes the begin line. Clamps outBufferSize into the range the buffers
// allow and cuts a name longer than the begin line has room for.
void BeginEncoding(CoderRecord& record, const uint8_t* nameBytes, int32_t nameLength);

// Collects bytes into blocks of outBufferSize and encodes each full block.
void CoderWrite(CoderRecord& record, const uint8_t* bytes, size_t length);

// Encodes the partial block and sends the rest of the text and the end of
// the data. Run by CoderClose while the channel is still open.
void FinishEncoding(CoderRecord& record);

}  // namespace quorlin
