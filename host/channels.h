// The two kinds of channel the plug-in gives its coder: a host stream object
// (its Write or Read method) and a C library file.
#pragma once

#include "coder_record.h"

namespace quorlin {

// The record's writer or reader: every piece of text becomes a host string.
Channel StreamChannel(CoderRecord& record);

// The record's open file, read or written with the C library's buffered
// functions; closing it closes the file.
Channel FileChannel(CoderRecord& record);

}  // namespace quorlin
