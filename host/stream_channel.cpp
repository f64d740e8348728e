#include "channels.h"

#include "host_api.h"
#include "host_interface.h"

namespace quorlin {

namespace {

CoderRecord& RecordIn(void* context) { return *static_cast<CoderRecord*>(context); }

// A writer's outcome is not known to the plug-in.
bool WriteToStream(void* context, const uint8_t* bytes, int32_t count) {
  CoderRecord& record = RecordIn(context);
  const HostStringRef data = BuildString(bytes, count);
  if (auto write = reinterpret_cast<WriterWriteFn>(record.writeMethod)) write(record.stream, data);
  UnlockString(data);
  return true;
}

// The coder reads each answer where it lies, so it is held until the next
// refill (or until the record's held values are given back).
ByteView ReadFromStream(void* context, int32_t wanted) {
  CoderRecord& record = RecordIn(context);
  UnlockString(record.heldInput);
  record.heldInput = nullptr;
  auto read = reinterpret_cast<ReaderReadFn>(record.readMethod);
  if (read == nullptr) return {nullptr, 0};
  record.heldInput = read(record.stream, wanted);
  return StringBytes(record.heldInput);
}

// The stream stays the host's; the record gives it back with its other values.
int32_t CloseStream(void*) { return kErrorNone; }

constexpr ChannelMethods kStreamMethods{WriteToStream, ReadFromStream, CloseStream};

}  // namespace

Channel StreamChannel(CoderRecord& record) { return {&kStreamMethods, &record}; }

}  // namespace quorlin
