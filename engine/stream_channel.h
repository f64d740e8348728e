// The stream kind of channel. The engine declares these two calls and whoever
// links it supplies them: the host binding hands the bytes to host objects,
// the engine's tests to objects of their own.
#pragma once

#include <cstdint>

#include "coder_record.h"

namespace quorlin {

// Hands exactly `count` bytes to the record's writer as one piece.
void StreamWrite(CoderRecord& record, const uint8_t* bytes, int32_t count);

// Asks the record's reader for `count` bytes and places at most `room` bytes in
// `buffer`; returns how many it placed, 0 meaning that the input has ended.
int32_t StreamRead(CoderRecord& record, uint8_t* buffer, int32_t count, int32_t room);

}  // namespace quorlin
