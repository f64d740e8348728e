#include "coder_record.h"

#include <cstring>

#include "encoder.h"
#include "stream_channel.h"

namespace quorlin {

void ResetCoder(CoderRecord& record, bool isEncoding) {
  record.errorValue = kErrorNone;
  record.isEncoding = isEncoding;
  record.fileName = nullptr;
  record.blockCount = 0;
  record.eof = false;
  record.stream = nullptr;
  record.file = nullptr;
  record.outCount = 0;
  record.decodedIndex = 0;
  record.inPos = 0;
  record.streamInput = nullptr;
  record.hasFileMode = false;
  record.fileMode = 0;
}

void ClearBuffers(CoderRecord& record) {
  std::memset(record.outBuffer, 0, sizeof record.outBuffer);
  std::memset(record.inBuffer, 0, sizeof record.inBuffer);
  std::memset(record.decodedBuffers, 0, sizeof record.decodedBuffers);
}

bool ChannelWrite(CoderRecord& record, const uint8_t* bytes, int32_t n) {
  if (IsStreamChannel(record)) {
    StreamWrite(record, bytes, n);
    return true;
  }
  return std::fwrite(bytes, 1, static_cast<size_t>(n), record.file) == static_cast<size_t>(n);
}

int32_t ChannelRead(CoderRecord& record) {
  if (IsStreamChannel(record)) {
    const ByteView answer = StreamRead(record, kChannelReadSize);
    record.streamInput = answer.length > 0 ? answer.data : nullptr;
    return record.streamInput != nullptr ? answer.length : 0;
  }
  if (record.file == nullptr) return 0;
  return static_cast<int32_t>(std::fread(record.fileBuffer, 1, kFileBufferSize, record.file));
}

void CoderClose(CoderRecord& record) {
  if (!HasChannel(record)) return;
  if (record.isEncoding) FinishEncoding(record);
  if (!IsStreamChannel(record)) {
    // A clean close must not hide a damaged input or a failed write.
    if (std::fclose(record.file) != 0 && record.errorValue == kErrorNone) {
      record.errorValue = kErrorCloseFailed;
    }
  }
  record.file = nullptr;
}

}  // namespace quorlin
