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

ByteView StreamRead(CoderRecord& record, int32_t count) {
  auto* stream = reinterpret_cast<bench::MemoryStream*>(record.stream);
  const size_t take = std::min(static_cast<size_t>(count), stream->input.size() - stream->pos);
  const auto* piece = reinterpret_cast<const uint8_t*>(stream->input.data() + stream->pos);
  stream->pos += take;
  return {piece, static_cast<int32_t>(take)};
}

}  // namespace quorlin
