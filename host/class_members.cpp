#include "class_members.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "coder_record.h"
#include "coder_runs.h"
#include "error_values.h"
#include "file_permissions.h"
#include "host_api.h"
#include "plugin_main.h"

namespace quorlin {

namespace {

CoderRecord& RecordOf(HostObjectRef instance) {
  return *reinterpret_cast<CoderRecord*>(reinterpret_cast<char*>(instance) + InstanceDataOffset());
}

// Only the part of a name field after its folders is a name, whatever
// system wrote the text: "/" (Unix), "\" (DOS and Windows), ":" (a drive,
// and the classic Mac OS).
bool IsFolderSeparator(uint8_t c) { return c == '/' || c == '\\' || c == ':'; }

ByteView BaseName(ByteView field) {
  int32_t start = field.length;
  while (start > 0 && !IsFolderSeparator(field.data[start - 1])) --start;
  return {field.data + start, field.length - start};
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
  record.input = {nullptr, 0, 0};
  record.writeMethod = nullptr;
  record.readMethod = nullptr;
  record.encoder = nullptr;
  record.decoder = nullptr;  // decoding begins anew, or not at all
}

// Finishes whatever run the record holds, as Close would, before it is reused.
void EndEarlierRun(CoderRecord& record) {
  CloseCoder(record);
  ReleaseHeldValues(record);
}

// A fresh run: nothing of an earlier one shows.
void ResetRecord(CoderRecord& record, bool isEncoding) {
  record.errorValue = kErrorNone;
  record.isEncoding = isEncoding;
  record.eof = false;
  record.channel = nullptr;
  record.channelOpen = false;
  record.blockFound = false;
  record.hasFileMode = false;
  record.fileMode = 0;
  record.inputEnded = false;
  record.textCount = 0;
  record.stream = nullptr;
  record.file = nullptr;
}

void OpenChannel(CoderRecord& record, const ChannelMethods* channel) {
  record.channel = channel;
  record.channelOpen = true;
}

void OpenStream(CoderRecord& record, HostObjectRef object) {
  LockObject(object);
  record.stream = object;
  OpenChannel(record, &kStreamChannel);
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
  OpenChannel(record, &kFileChannel);
  return true;
}

void OpenCoder(CoderRecord& record, HostObjectRef f, HostStringRef name, bool write, HostObjectRef reader,
               HostObjectRef writer) {
  ResetRecord(record, write);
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
    const bool begun = BeginEncoding(record, StringBytes(name));
    LockString(name);
    record.fileName = name;
    if (!begun && !IsStreamChannel(record)) {
      // The begin line did not reach the file: the coder is unusable.
      std::fclose(record.file);
      record.file = nullptr;
      record.channel = nullptr;
      record.channelOpen = false;
    }
  } else {
    const ByteView name = BaseName(BeginDecoding(record));
    record.fileName = BuildString(name.data, name.length);
  }
}

}  // namespace

void ClassConstructor(HostObjectRef instance) { RecordOf(instance).blockSize = kDefaultBlockSize; }

void ClassDestructor(HostObjectRef instance) { EndEarlierRun(RecordOf(instance)); }

void ConstructOnFileOrStream(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer) {
  ConstructWithBlockSize(instance, f, fileName, write, reader, writer, kDefaultBlockSize);
}

void ConstructWithBlockSize(HostObjectRef instance, HostObjectRef f, HostStringRef fileName, bool write, HostObjectRef reader,
                  HostObjectRef writer, int32_t outBufferSize) {
  CoderRecord& record = RecordOf(instance);
  EndEarlierRun(record);
  record.blockSize = outBufferSize;
  OpenCoder(record, f, fileName, write, reader, writer);
}

void ConstructFromSource(HostObjectRef instance, HostObjectRef f, HostObjectRef source, HostObjectRef writer) {
  const HostStringRef name = StringProperty(source, "Name");
  ConstructWithBlockSize(instance, f, name, true, nullptr, writer, kDefaultBlockSize);
  UnlockString(name);
}

void WriteMethod(HostObjectRef instance, HostStringRef data) {
  CoderRecord& record = RecordOf(instance);
  if (!record.isEncoding || data == nullptr) return;
  EncodeBytes(record, StringBytes(data));
}

HostStringRef ReadMethod(HostObjectRef instance) {
  const ByteView chunk = NextChunk(RecordOf(instance));
  return chunk.length == kNoChunk ? nullptr : BuildString(chunk.data, chunk.length);
}

void CloseMethod(HostObjectRef instance) { CloseCoder(RecordOf(instance)); }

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
