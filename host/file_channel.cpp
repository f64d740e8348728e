#include <cstdio>

#include "coder_record.h"
#include "error_values.h"

namespace quorlin {

namespace {

bool WriteToFile(CoderRecord& record, const uint8_t* bytes, int32_t count) {
  return std::fwrite(bytes, 1, static_cast<size_t>(count), record.file) == static_cast<size_t>(count);
}

// A file is read a whole fileBuffer at a time, however little is asked; once
// it is closed, the input has ended.
ByteView ReadFromFile(CoderRecord& record, int32_t) {
  if (record.file == nullptr) return {nullptr, 0};
  const size_t got = std::fread(record.fileBuffer, 1, sizeof record.fileBuffer, record.file);
  return {record.fileBuffer, static_cast<int32_t>(got)};
}

int32_t CloseFile(CoderRecord& record) {
  // What the C library still holds of a written file is part of the text.
  int32_t error = kErrorNone;
  if (record.isEncoding && std::fflush(record.file) != 0) error = kErrorFileFailed;
  if (std::fclose(record.file) != 0 && error == kErrorNone) error = kErrorCloseFailed;
  record.file = nullptr;
  return error;
}

}  // namespace

const ChannelMethods kFileChannel{WriteToFile, ReadFromFile, CloseFile};

}  // namespace quorlin
