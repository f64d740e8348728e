#pragma once

#include "options.h"

namespace tool {

// Each runs one command of the command line to its end and returns the exit status.
int Encode(const Options& options);
int Decode(const Options& options);

}  // namespace tool
