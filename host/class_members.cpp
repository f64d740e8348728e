#include "class_members.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "coder_record.h"
#include "decoder.h"
#include "encoder.h"
#include "file_permissions.h"
#include "host_api.h"
#include "plugin_main.h"
#include "stream_channel.h"

namespace quorlin {

namespace {

CoderRecord& RecordOf(HostObjectRef instance) {
  return *reinterpret_cast<CoderRecord*>(reinterpret_cast<char*>(instance) + InstanceDataOffset());
}

// Gives back every host value the record holds, so that a record can be
// opened again or destroyed without losing a string or an object.
void ReleaseHeldValues(CoderRecord& record) {
  // A decoder built its name; an encoder retained the caller's.
  if (!record.isEncoding || CanRetainStrings()) UnlockString(record.fileName);
  record.fileName = nullptr;
  if (CanRetainObjects()) UnlockObject(record.stream);
  record.stream = nullptr;
  UnlockString(record.heldInput);
  record.heldInput = nullptr;
  record.streamInput = nullptr;
  record.writeMethod = nullptr;
  record.readMethod = nullptr;
  record.lineReader = nullptr;  // decoding begins anew, or not at all
}

// Finishes whatever run the record holds, as Close would, before it is reused.
void EndEarlierRun(CoderRecord& record) {
  CoderClose(record);
  ReleaseHeldValues(record);
}

void OpenStream(CoderRecord& record, HostObjectRef object) {
  LockObject(object);
  record.stream = object;
  record.file = OpenMarker();
}

bool OpenFile(CoderRecord& record, HostObjectRef f, bool write) {
  if (f == nullptr) {
    record.errorValue = kErrorNoChannel;
    return false;
  }
  if (write && BooleanProperty(f, "Exists")) {
    if (auto remove = reinterpret_cast<FolderItemDeleteFn>(LoadObjectMethod(f, kFolderItemDeleteDeclaration))) {
      remove(f);
    }
  }
  const HostStringRef path = PathFromFolderItem(f);
  const char* text = StringText(path);
  record.file = text == nullptr ? nullptr : std::fopen(text, write ? "wb" : "rb");
  UnlockString(path);
  if (record.file == nullptr) {
    record.errorValue = kErrorFileFailed;
    return false;
  }
  // A decoder reads the file straight into fileBuffer, so the C library needs
  // no buffer of its own; an encoder's writes gather in fileBuffer.
  if (write) {
    std::setvbuf(record.file, reinterpret_cast<char*>(record.fileBuffer), _IOFBF, sizeof record.fileBuffer);
  } else {
    std::setvbuf(record.file, nullptr, _IONBF, 0);
  }
  return true;
}

void OpenCoder(CoderRecord& record, HostObjectRef f, HostStringRef name, bool write, HostObjectRef reader,
               HostObjectRef writer) {
  ResetCoder(record, write);
  if (write && writer != nullptr) {
    OpenStream(record, writer);
    record.writeMethod = LoadObjectMethod(writer, kWriterWriteDeclaration);
  } else if (!write && reader != nullptr) {
    OpenStream(record, reader);
    record.readMethod = LoadObjectMethod(reader, kReaderReadDeclaration);
  } else if (!OpenFile(record, f, write)) {
    return;
  }

  if (write) {
    const ByteView nameBytes = StringBytes(name);
    BeginEncoding(record, nameBytes.data, nameBytes.length);
    LockString(name);
    record.fileName = name;
    if (record.errorValue != kErrorNone && !IsStreamChannel(record)) {
      // The begin line did not reach the file: the coder is unusable.
      std::fclose(record.file);
      record.file = nullptr;
    }
  } else {
    const ByteView found = BeginDecoding(record);
    record.fileName = BuildString(found.data, found.length);
  }
}

}  // namespace

void StreamWrite(CoderRecord& record, const uint8_t* bytes, int32_t count) {
  const HostStringRef data = BuildString(bytes, count);
  if (auto write = reinterpret_cast<WriterWriteFn>(record.writeMethod)) write(record.stream, data);
  UnlockString(data);
}

// The decoder reads each answer where it lies, so it is held until the next
// refill (or until the record's held values are given back).
ByteView StreamRead(CoderRecord& record, int32_t count) {
  UnlockString(record.heldInput);
  record.heldInput = nullptr;
  auto read = reinterpret_cast<ReaderReadFn>(record.readMethod);
  if (read == nullptr) return {nullptr, 0};
  record.heldInput = read(record.stream, count);
  return StringBytes(record.heldInput);
}

void ClassConstructor(HostObjectRef instance) { RecordOf(instance).outBufferSize = kDefaultBlockSize; }

void ClassDestructor(HostObjectRef instance) { EndEarlierRun(RecordOf(instance)); }

void Constructor1(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer) {
  Constructor2(instance, f, fileName, write, reader, writer, kDefaultBlockSize);
}

void Constructor2(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer, int32_t outBufferSize) {
  CoderRecord& record = RecordOf(instance);
  EndEarlierRun(record);
  // A reused instance writes exactly what a fresh one would.
  ClearBuffers(record);
  record.outBufferSize = outBufferSize;
  OpenCoder(record, f, fileName, write, reader, writer);
}

void Constructor3(HostObjectRef instance, HostObjectRef f, HostObjectRef source, HostObjectRef writer) {
  const HostStringRef name = StringProperty(source, "Name");
  Constructor2(instance, f, name, true, nullptr, writer, kDefaultBlockSize);
  UnlockString(name);
}

void WriteMethod(HostObjectRef instance, HostStringRef data) {
  CoderRecord& record = RecordOf(instance);
  if (!record.isEncoding || data == nullptr) return;
  const ByteView bytes = StringBytes(data);
  CoderWrite(record, bytes.data, static_cast<size_t>(bytes.length));
}

HostStringRef ReadMethod(HostObjectRef instance) {
  const ByteView chunk = CoderNextChunk(RecordOf(instance));
  return chunk.length == kNoChunk ? nullptr : BuildString(chunk.data, chunk.length);
}

void CloseMethod(HostObjectRef instance) { CoderClose(RecordOf(instance)); }

void SetDecodedFilePermissions(HostObjectRef instance, HostObjectRef decodedFile) {
  // Only a begin line that was decoded sets a mode; every construction clears it.
  const CoderRecord& record = RecordOf(instance);
  if (decodedFile == nullptr || !record.hasFileMode) return;
  const HostStringRef path = PathFromFolderItem(decodedFile);
  ApplyFileMode(StringText(path), record.fileMode);
  UnlockString(path);
}

int32_t GetErrorValue(HostObjectRef instance, intptr_t) { return RecordOf(instance).errorValue; }

bool GetEof(HostObjectRef instance, intptr_t) { return RecordOf(instance).eof; }

HostStringRef GetFileName(HostObjectRef instance, intptr_t) {
  // The caller receives a reference of its own; a host that cannot retain
  // gets nil rather than the record's own reference.
  if (!CanRetainStrings()) return nullptr;
  const HostStringRef name = RecordOf(instance).fileName;
  LockString(name);
  return name;
}

}  // namespace quorlin
