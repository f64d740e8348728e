#include "coder_record.h"
#include "error_values.h"
#include "host_api.h"
#include "host_interface.h"

namespace quorlin {

namespace {

// A writer's outcome is not known to the plug-in.
bool WriteToStream(CoderRecord& record, const uint8_t* bytes, int32_t count) {
  const HostStringRef data = BuildString(bytes, count);
  if (auto write = reinterpret_cast<WriterWriteFn>(record.writeMethod)) write(record.stream, data);
  UnlockString(data);
  return true;
}

// The decoder reads each answer where it lies, so it is held until the next
// refill (or until the record's held values are given back).
ByteView ReadFromStream(CoderRecord& record, int32_t wanted) {
  UnlockString(record.heldInput);
  record.heldInput = nullptr;
  auto read = reinterpret_cast<ReaderReadFn>(record.readMethod);
  if (read == nullptr) return {nullptr, 0};
  record.heldInput = read(record.stream, wanted);
  return StringBytes(record.heldInput);
}

// The stream stays the host's; the record gives it back with its other values.
int32_t CloseStream(CoderRecord&) { return kErrorNone; }

}  // namespace

const ChannelMethods kStreamChannel{WriteToStream, ReadFromStream, CloseStream};

}  // namespace quorlin
