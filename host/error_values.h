// What the class's ErrorValue holds: the host's own error numbers, which
// application code compares against.
#pragma once

#include <cstdint>

namespace quorlin {

enum ErrorValue : int32_t {
  kErrorNone = 0,
  kErrorFileFailed = -36,      // a file did not open, or a write to it fell short
  kErrorNoChannel = -43,       // neither a stream object nor a file was given
  kErrorInputEnded = -21,      // the input ended (or was damaged) before the end of the data
  kErrorEndLineMissing = -20,  // the line after the zero-count line is not "end"
  kErrorCloseFailed = -1,      // the file did not close cleanly
};

}  // namespace quorlin
