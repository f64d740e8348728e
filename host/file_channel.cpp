#include <cstdio>

#include "channels.h"

namespace quorlin {

namespace {

CoderRecord& RecordIn(void* context) { return *static_cast<CoderRecord*>(context); }

bool WriteToFile(void* context, const uint8_t* bytes, int32_t count) {
  std::FILE* file = RecordIn(context).file;
  return std::fwrite(bytes, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
}

// A file is read a whole fileBuffer at a time, however little is asked.
ByteView ReadFromFile(void* context, int32_t) {
  CoderRecord& record = RecordIn(context);
  if (record.file == nullptr) return {nullptr, 0};
  const size_t got = std::fread(record.fileBuffer, 1, sizeof record.fileBuffer, record.file);
  return {record.fileBuffer, static_cast<int32_t>(got)};
}

int32_t CloseFile(void* context) {
  CoderRecord& record = RecordIn(context);
  // What the C library still holds of a written file is part of the text.
  int32_t error = kErrorNone;
  if (record.coder.isEncoding && std::fflush(record.file) != 0) error = kErrorFileFailed;
  if (std::fclose(record.file) != 0 && error == kErrorNone) error = kErrorCloseFailed;
  record.file = nullptr;
  return error;
}

constexpr ChannelMethods kFileMethods{WriteToFile, ReadFromFile, CloseFile};

}  // namespace

Channel FileChannel(CoderRecord& record) { return {&kFileMethods, &record}; }

}  // namespace quorlin
