// The entry point the host calls after loading the library, and the class
// definition it registers.
#include "plugin_main.h"

#include "class_declarations.h"
#include "class_members.h"
#include "coder_record.h"
#include "export.h"
#include "host_api.h"

namespace quorlin {

namespace {

constexpr double kOldestHostVersion = 5.5;

namespace declared = class_declarations;

template <typename Fn>
HostFunction Erase(Fn function) {
  return reinterpret_cast<HostFunction>(function);
}

HostPropertyDefinition Property(declared::Property property, HostFunction getter) {
  return {nullptr, property.name, property.type, declared::kMemberFlags, getter, nullptr, 0, {}};
}

HostMethodDefinition Method(HostFunction function, const char* declaration) {
  return {function, nullptr, declaration, declared::kMemberFlags, 0, nullptr};
}

HostPropertyDefinition properties[] = {
    Property(declared::kErrorValue, Erase(GetErrorValue)),
    Property(declared::kEof, Erase(GetEof)),
    Property(declared::kFileName, Erase(GetFileName)),
};

HostMethodDefinition methods[] = {
    Method(Erase(ConstructOnFileOrStream), declared::kConstructOnFileOrStream),
    Method(Erase(ConstructWithBlockSize), declared::kConstructWithBlockSize),
    Method(Erase(ConstructFromSource), declared::kConstructFromSource),
    Method(Erase(WriteMethod), declared::kWrite),
    Method(Erase(ReadMethod), declared::kRead),
    Method(Erase(CloseMethod), declared::kClose),
    Method(Erase(SetDecodedFilePermissions), declared::kSetDecodedFilePermissions),
};

// Static and writable: the host writes into it when the class is registered.
HostClassDefinition quorlinClass = {
    kPluginInterfaceVersion,
    declared::kClassName,
    nullptr,
    0,  // InstanceDataSize(), known once the library runs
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
  quorlinClass.flags = class_declarations::kClassFlags;
  quorlinClass.dataSize = InstanceDataSize();
  RegisterClass(&quorlinClass);
}
