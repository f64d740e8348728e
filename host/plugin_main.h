#pragma once

#include <cstdint>

namespace quorlin {

// Where each instance's data lies, as the host stored it at registration.
uint32_t InstanceDataOffset();

}  // namespace quorlin
