#include "class_members.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "channels.h"
#include "coder_record.h"
#include "file_permissions.h"
#include "host_api.h"
#include "plugin_main.h"
#include "quorlin/names.h"

namespace quorlin {

namespace {

CoderRecord& RecordOf(HostObjectRef instance) {
  return *reinterpret_cast<CoderRecord*>(reinterpret_cast<char*>(instance) + InstanceDataOffset());
}

// Gives back every host value the record holds, so that a record can be
// opened again or destroyed without losing a string or an object.
void ReleaseHeldValues(CoderRecord& record) {
  // A decoder built its name; an encoder retained the caller's.
  if (!record.coder.isEncoding || CanRetainStrings()) UnlockString(record.fileName);
  record.fileName = nullptr;
  if (CanRetainObjects()) UnlockObject(record.stream);
  record.stream = nullptr;
  UnlockString(record.heldInput);
  record.heldInput = nullptr;
  record.coder.input = nullptr;
  record.writeMethod = nullptr;
  record.readMethod = nullptr;
  record.coder.lineReader = nullptr;  // decoding begins anew, or not at all
}

// Finishes whatever run the record holds, as Close would, before it is reused.
void EndEarlierRun(CoderRecord& record) {
  CoderClose(record.coder);
  ReleaseHeldValues(record);
}

void OpenStream(CoderRecord& record, HostObjectRef object) {
  LockObject(object);
  record.stream = object;
  OpenChannel(record.coder, StreamChannel(record));
}

bool OpenFile(CoderRecord& record, HostObjectRef f, bool write) {
  if (f == nullptr) {
    record.coder.errorValue = kErrorNoChannel;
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
    record.coder.errorValue = kErrorFileFailed;
    return false;
  }
  // A decoder reads the file straight into fileBuffer, so the C library needs
  // no buffer of its own; an encoder's writes gather in fileBuffer.
  if (write) {
    std::setvbuf(record.file, reinterpret_cast<char*>(record.fileBuffer), _IOFBF, sizeof record.fileBuffer);
  } else {
    std::setvbuf(record.file, nullptr, _IONBF, 0);
  }
  OpenChannel(record.coder, FileChannel(record));
  return true;
}

void OpenCoder(CoderRecord& record, HostObjectRef f, HostStringRef name, bool write, HostObjectRef reader,
               HostObjectRef writer) {
  ResetCoder(record.coder, write);
  record.stream = nullptr;
  record.file = nullptr;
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
    BeginEncoding(record.coder, nameBytes.data, nameBytes.length);
    LockString(name);
    record.fileName = name;
    if (record.coder.errorValue != kErrorNone && !IsStreamChannel(record)) {
      // The begin line did not reach the file: the coder is unusable.
      std::fclose(record.file);
      record.file = nullptr;
      OpenChannel(record.coder, Channel{nullptr, nullptr});
    }
  } else {
    // Whatever system wrote the text, only the part after its folders is a name.
    const ByteView field = BeginDecoding(record.coder);
    const std::string_view name =
        BaseName(std::string_view(reinterpret_cast<const char*>(field.data), static_cast<size_t>(field.length)),
                 kAnySeparator);
    record.fileName = BuildString(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
  }
}

}  // namespace

void ClassConstructor(HostObjectRef instance) { RecordOf(instance).coder.outBufferSize = kDefaultBlockSize; }

void ClassDestructor(HostObjectRef instance) { EndEarlierRun(RecordOf(instance)); }

void ConstructOnFileOrStream(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer) {
  ConstructWithBlockSize(instance, f, fileName, write, reader, writer, kDefaultBlockSize);
}

void ConstructWithBlockSize(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer, int32_t outBufferSize) {
  CoderRecord& record = RecordOf(instance);
  EndEarlierRun(record);
  // A reused instance writes exactly what a fresh one would.
  ClearBuffers(record.coder);
  record.coder.outBufferSize = outBufferSize;
  OpenCoder(record, f, fileName, write, reader, writer);
}

void ConstructFromSource(HostObjectRef instance, HostObjectRef f, HostObjectRef source, HostObjectRef writer) {
  const HostStringRef name = StringProperty(source, "Name");
  ConstructWithBlockSize(instance, f, name, true, nullptr, writer, kDefaultBlockSize);
  UnlockString(name);
}

void WriteMethod(HostObjectRef instance, HostStringRef data) {
  CoderRecord& record = RecordOf(instance);
  if (!record.coder.isEncoding || data == nullptr) return;
  const ByteView bytes = StringBytes(data);
  CoderWrite(record.coder, bytes.data, static_cast<size_t>(bytes.length));
}

HostStringRef ReadMethod(HostObjectRef instance) {
  const ByteView chunk = CoderNextChunk(RecordOf(instance).coder);
  return chunk.length == kNoChunk ? nullptr : BuildString(chunk.data, chunk.length);
}

void CloseMethod(HostObjectRef instance) { CoderClose(RecordOf(instance).coder); }

void SetDecodedFilePermissions(HostObjectRef instance, HostObjectRef decodedFile) {
  // Only a begin line that was decoded sets a mode; every construction clears it.
  const CoderRecord& record = RecordOf(instance);
  if (decodedFile == nullptr || !record.coder.hasFileMode) return;
  const HostStringRef path = PathFromFolderItem(decodedFile);
  ApplyFileMode(StringText(path), record.coder.fileMode);
  UnlockString(path);
}

int32_t GetErrorValue(HostObjectRef instance, intptr_t) { return RecordOf(instance).coder.errorValue; }

bool GetEof(HostObjectRef instance, intptr_t) { return RecordOf(instance).coder.eof; }

HostStringRef GetFileName(HostObjectRef instance, intptr_t) {
  // The caller receives a reference of its own; a host that cannot retain
  // gets nil rather than the record's own reference.
  if (!CanRetainStrings()) return nullptr;
  const HostStringRef name = RecordOf(instance).fileName;
  LockString(name);
  return name;
}

}  // namespace quorlin
