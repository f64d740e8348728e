#pragma once

#include "host_interface.h"

namespace standin {

// The resolver handed to plug-ins: every host function by name, except the
// names the current host was told to lack.
HostFunction Resolve(const char* name);

}  // namespace standin
