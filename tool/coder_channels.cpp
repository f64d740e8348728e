#include "coder_channels.h"

#include <string_view>
#include <utility>

#include "platform.h"

namespace tool {

namespace {

// Large enough that the cost of each system call vanishes, small enough to
// stay in the processor's cache while it is decoded.
constexpr size_t kAnswerSize = 64 * 1024;

bool WriteNothing(void*, const uint8_t*, int32_t) { return false; }

// The descriptor is the command's to close.
int32_t CloseNothing(void*) { return quorlin::kErrorNone; }

// A decoder asks for a few kilobytes a refill and reads an answer of any
// length where it lies; a whole buffer is read each time.
quorlin::ByteView ReadInput(void* context, int32_t) { return static_cast<InputReader*>(context)->Read(); }

quorlin::ByteView ReadCarried(void* context, int32_t) { return static_cast<CarriedInput*>(context)->Read(); }

constexpr quorlin::ChannelMethods kInputMethods{WriteNothing, ReadInput, CloseNothing};
constexpr quorlin::ChannelMethods kCarriedMethods{WriteNothing, ReadCarried, CloseNothing};

}  // namespace

InputReader::InputReader(int fd) : fd_(fd), buffer_(new char[kAnswerSize]) {}

quorlin::Channel InputReader::Channel() { return {&kInputMethods, this}; }

quorlin::ByteView InputReader::Read() {
  if (failed_) return {nullptr, 0};
  const std::optional<size_t> got = ReadSome(fd_, buffer_.get(), kAnswerSize, &reason_);
  failed_ = !got;
  ended_ = got.value_or(0) == 0;
  return {reinterpret_cast<const uint8_t*>(buffer_.get()), static_cast<int32_t>(got.value_or(0))};
}

quorlin::Channel CarriedInput::Channel() { return {&kCarriedMethods, this}; }

quorlin::ByteView CarriedInput::Read() {
  if (line_.length > 0) return std::exchange(line_, quorlin::ByteView{nullptr, 0});
  if (carried_.length > 0) return std::exchange(carried_, quorlin::ByteView{nullptr, 0});
  // An input that has ended is not asked again: a terminal would wait.
  if (reader_.ended()) return {nullptr, 0};
  return reader_.Read();
}

}  // namespace tool
