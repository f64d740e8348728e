// The stream kind of channel. The engine declares these two calls and whoever
// links it supplies them: the host binding hands the bytes to host objects,
// the engine's tests to objects of their own.
#pragma once

#include <cstdint>

#include "coder_record.h"

namespace quorlin {

// Hands exactly `count` bytes to the record's writer as one piece.
void StreamWrite(CoderRecord& record, const uint8_t* bytes, int32_t count);

// Gives back the reader's previous answer, asks the record's reader for
// `count` bytes and returns where the answer lies, of whatever length; it
// stays valid until the next call. An empty answer means the input has ended.
ByteView StreamRead(CoderRecord& record, int32_t count);

}  // namespace quorlin
