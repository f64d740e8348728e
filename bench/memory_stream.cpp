// The engine's stream calls for the benchmarks: encoded text goes to a
// counting sink, UU text comes from memory.
#include <algorithm>
#include <cstring>

#include "memory_stream.h"
#include "stream_channel.h"

namespace quorlin {

void StreamWrite(CoderRecord& record, const uint8_t*, int32_t count) {
  reinterpret_cast<bench::MemoryStream*>(record.stream)->written += static_cast<size_t>(count);
}

int32_t StreamRead(CoderRecord& record, uint8_t* buffer, int32_t count, int32_t room) {
  auto* stream = reinterpret_cast<bench::MemoryStream*>(record.stream);
  const size_t take = std::min({static_cast<size_t>(count), static_cast<size_t>(room), stream->input.size() - stream->pos});
  std::memcpy(buffer, stream->input.data() + stream->pos, take);
  stream->pos += take;
  return static_cast<int32_t>(take);
}

}  // namespace quorlin
