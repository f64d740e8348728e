#include "memory_stream.h"

#include <algorithm>

namespace quorlin::bench {

namespace {

bool Count(void* context, const uint8_t*, int32_t count) {
  static_cast<MemoryStream*>(context)->written += static_cast<size_t>(count);
  return true;
}

ByteView Serve(void* context, int32_t count) {
  auto* stream = static_cast<MemoryStream*>(context);
  const size_t take = std::min(static_cast<size_t>(count), stream->input.size() - stream->pos);
  const auto* piece = reinterpret_cast<const uint8_t*>(stream->input.data() + stream->pos);
  stream->pos += take;
  return {piece, static_cast<int32_t>(take)};
}

int32_t Close(void*) { return kErrorNone; }

constexpr ChannelMethods kMethods{Count, Serve, Close};

}  // namespace

Channel ChannelOf(MemoryStream& stream) { return {&kMethods, &stream}; }

}  // namespace quorlin::bench
