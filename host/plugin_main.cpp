// The entry point the host calls after loading the library, and the class
// definition it registers.
#include "plugin_main.h"

#include "class_members.h"
#include "coder_record.h"
#include "export.h"
#include "host_api.h"

namespace quorlin {

namespace {

constexpr double kOldestHostVersion = 5.5;
constexpr uint32_t kMemberFlags = 4;
constexpr uint32_t kClassFlags = 4;

template <typename Fn>
HostFunction Erase(Fn function) {
  return reinterpret_cast<HostFunction>(function);
}

HostPropertyDefinition properties[] = {
    {nullptr, "ErrorValue", "Integer", kMemberFlags, Erase(GetErrorValue), nullptr, 0, {}},
    {nullptr, "EOF", "Boolean", kMemberFlags, Erase(GetEof), nullptr, 0, {}},
    {nullptr, "FileName", "String", kMemberFlags, Erase(GetFileName), nullptr, 0, {}},
};

HostMethodDefinition methods[] = {
    {Erase(Constructor1), nullptr,
     "Constructor(f as FolderItem,FileName as String,write as Boolean,reader as IStreamReader,writer as "
     "IStreamWriter)",
     kMemberFlags, 0, nullptr},
    {Erase(Constructor2), nullptr,
     "Constructor(f as FolderItem,FileName as String,write as Boolean,reader as IStreamReader,writer as "
     "IStreamWriter,OutBufferSize as Integer)",
     kMemberFlags, 0, nullptr},
    {Erase(Constructor3), nullptr, "Constructor(f as FolderItem,source as FolderItem,writer as IStreamWriter)",
     kMemberFlags, 0, nullptr},
    {Erase(WriteMethod), nullptr, "Write(data as String)", kMemberFlags, 0, nullptr},
    {Erase(ReadMethod), nullptr, "Read as String", kMemberFlags, 0, nullptr},
    {Erase(CloseMethod), nullptr, "Close()", kMemberFlags, 0, nullptr},
    {Erase(SetDecodedFilePermissions), nullptr, "SetDecodedFilePermissions(decodedFile as FolderItem)",
     kMemberFlags, 0, nullptr},
};

// Static and writable: the host writes into it when the class is registered.
HostClassDefinition quorlinClass = {
    kPluginInterfaceVersion,
    "Quorlin",
    nullptr,
    sizeof(CoderRecord),
    0,
    ClassConstructor,
    ClassDestructor,
    properties,
    sizeof properties / sizeof properties[0],
    methods,
    sizeof methods / sizeof methods[0],
    {},
    0,
    {},
};

}  // namespace

uint32_t InstanceDataOffset() { return quorlinClass.dataOffset; }

}  // namespace quorlin

extern "C" QUORLIN_EXPORT void REALPluginMain(HostResolver resolver) {
  using namespace quorlin;
  StartHostApi(resolver);
  RegisterPluginVersion(kPluginInterfaceVersion);
  if (HostVersion() < kOldestHostVersion) return;
  LoadStartFunctions();
  quorlinClass.flags = kClassFlags;
  RegisterClass(&quorlinClass);
}
