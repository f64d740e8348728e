#pragma once

#include "options.h"
#include "stand_in_host.h"

namespace tool {

// Each does all its coding through Quorlin's members on `host`.
int Encode(const Options& options, standin::StandInHost& host);
int Decode(const Options& options, standin::StandInHost& host);

}  // namespace tool
