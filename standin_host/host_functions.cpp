// The host functions the stand-in host offers plug-ins, all acting on the
// host that is current.
#include "host_functions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <map>
#include <string>
#include <string_view>

#include "stand_in_host.h"

namespace standin {

namespace {

StandInHost& Host() { return *StandInHost::Current(); }
Ledger& Books() { return Host().ledger(); }

// Looks at the name without opening it: opening a pipe to read waits for a
// writer, and opening a device can have effects of its own.
bool PathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Only Windows separates folders with a backslash; elsewhere it is a character
// of the name.
// A FolderItem's Name: its path after the last folder separator of the system.
#if defined(_WIN32)
constexpr std::string_view kFolderSeparators = "/\\";
#else
constexpr std::string_view kFolderSeparators = "/";
#endif

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of(kFolderSeparators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

extern "C" {

void HostRegisterPluginVersion(int32_t version) { Host().NotePluginVersion(version); }

double HostGetVersion() { return Host().options().version; }

void HostRegisterClass(HostClassDefinition* definition) { Host().NoteClass(definition); }

HostStringRef HostBuildString(const void* bytes, int32_t count) {
  return Books().NewString(bytes, count > 0 ? static_cast<size_t>(count) : 0);
}

void HostLockString(HostStringRef string) { Books().Retain(string); }
void HostUnlockString(HostStringRef string) { Books().Release(string); }
void HostLockObject(HostObjectRef object) { Books().Retain(object); }
void HostUnlockObject(HostObjectRef object) { Books().Release(object); }

const char* HostStringGetCString(HostStringRef string) {
  return Books().IsAlive(string) ? string->data : nullptr;
}

int32_t HostLenB(HostStringRef string) {
  return Books().IsAlive(string) ? static_cast<int32_t>(string->size) : 0;
}

HostFunction HostLoadGlobalMethod(const char* module, const char* declaration) {
  if (module == nullptr && std::strcmp(declaration, kLenBDeclaration) == 0) {
    return reinterpret_cast<HostFunction>(HostLenB);
  }
  return nullptr;
}

void WriterWrite(HostObjectRef writer, HostStringRef data) {
  if (writer->write) writer->write(Books().IsAlive(data) ? data->view() : std::string_view());
}

HostStringRef ReaderRead(HostObjectRef reader, int32_t count) {
  if (reader->fill) {
    const size_t asked = count > 0 ? static_cast<size_t>(count) : 0;
    const size_t room = asked > 0 && reader->answerRoom > asked ? reader->answerRoom : asked;
    HostStringRef answer = Books().NewUnfilledString(room);
    Ledger::SetSize(answer, reader->fill(answer->data, room));
    return answer;
  }
  if (!reader->read) return nullptr;
  const auto result = reader->read(count);
  return result ? Books().NewString(result->data(), result->size()) : nullptr;
}

// Deletes a regular file only: a test host must never remove a device such
// as /dev/full that a test names as a destination.
void FolderItemDelete(HostObjectRef folderItem) {
  std::error_code error;
  if (std::filesystem::is_regular_file(folderItem->path, error)) std::remove(folderItem->path.c_str());
  if (folderItem->afterDelete) folderItem->afterDelete();
}

HostFunction HostLoadObjectMethod(HostObjectRef object, const char* declaration) {
  if (object == nullptr || declaration == nullptr) return nullptr;
  const std::string wanted = declaration;
  switch (object->kind) {
    case ObjectKind::kWriter:
      return wanted == kWriterWriteDeclaration ? reinterpret_cast<HostFunction>(WriterWrite) : nullptr;
    case ObjectKind::kReader:
      return wanted == kReaderReadDeclaration ? reinterpret_cast<HostFunction>(ReaderRead) : nullptr;
    case ObjectKind::kFolderItem:
      return wanted == kFolderItemDeleteDeclaration ? reinterpret_cast<HostFunction>(FolderItemDelete) : nullptr;
    case ObjectKind::kInstance:
      return nullptr;
  }
  return nullptr;
}

bool HostGetPropValueBool(HostObjectRef object, const char* name, bool* value) {
  *value = false;
  if (object->kind != ObjectKind::kFolderItem || std::strcmp(name, "Exists") != 0) return false;
  *value = PathExists(object->path);
  return true;
}

bool HostGetPropValueString(HostObjectRef object, const char* name, HostStringRef* value) {
  *value = nullptr;
  if (object->kind != ObjectKind::kFolderItem || std::strcmp(name, "Name") != 0) return false;
  const std::string base = BaseName(object->path);
  *value = Books().NewString(base.data(), base.size());
  return true;
}

HostStringRef HostPathFromFolderItem(HostObjectRef folderItem) {
  if (folderItem->kind != ObjectKind::kFolderItem) return nullptr;
  return Books().NewString(folderItem->path.data(), folderItem->path.size());
}

}  // extern "C"

const std::map<std::string, HostFunction>& Table() {
  static const std::map<std::string, HostFunction> table = {
      {"RegisterPluginVersion", reinterpret_cast<HostFunction>(HostRegisterPluginVersion)},
      {"REALGetRBVersion", reinterpret_cast<HostFunction>(HostGetVersion)},
      {"PluginRegisterClass", reinterpret_cast<HostFunction>(HostRegisterClass)},
      {"REALBuildString", reinterpret_cast<HostFunction>(HostBuildString)},
      {"REALLockString", reinterpret_cast<HostFunction>(HostLockString)},
      {"REALUnlockString", reinterpret_cast<HostFunction>(HostUnlockString)},
      {"REALLockObject", reinterpret_cast<HostFunction>(HostLockObject)},
      {"REALUnlockObject", reinterpret_cast<HostFunction>(HostUnlockObject)},
      {"StringGetCString", reinterpret_cast<HostFunction>(HostStringGetCString)},
      {"REALLoadGlobalMethod", reinterpret_cast<HostFunction>(HostLoadGlobalMethod)},
      {"REALLoadObjectMethod", reinterpret_cast<HostFunction>(HostLoadObjectMethod)},
      {"REALGetPropValueBool", reinterpret_cast<HostFunction>(HostGetPropValueBool)},
      {"REALGetPropValueString", reinterpret_cast<HostFunction>(HostGetPropValueString)},
      {"REALpathFromFolderItem", reinterpret_cast<HostFunction>(HostPathFromFolderItem)},
  };
  return table;
}

}  // namespace

HostFunction Resolve(const char* name) {
  StandInHost& host = Host();
  host.NoteLookup(name);
  if (host.options().absent.count(name) != 0) return nullptr;
  const auto found = Table().find(name);
  return found == Table().end() ? nullptr : found->second;
}

}  // namespace standin
