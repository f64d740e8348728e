// Permission bits for a decoded file, where the platform has them.
#pragma once

#include <cstdint>

namespace quorlin {

// Gives the regular file at `path` the permission bits `mode`, masked with
// 0777 and the process's umask, so never more than a newly created file
// would get. A symbolic link is not followed; a device, pipe or folder is
// left alone. Does nothing where files have no such bits.
void ApplyFileMode(const char* path, int32_t mode);

}  // namespace quorlin
