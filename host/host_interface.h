// The host's side of the plug-in interface as this plug-in uses it: counted
// strings and objects, the resolver that hands out host functions by name, the
// signatures of those functions, and the class definition records for
// interface version 13. Shared by the plug-in and the stand-in host.
#pragma once

#include <cstdint>

struct HostString;  // a counted byte string, which may hold zero bytes
struct HostObject;  // a counted object: a FolderItem, a stream, an instance
using HostStringRef = HostString*;
using HostObjectRef = HostObject*;

// Every function crosses the interface as this type and is cast back to its
// own signature before it is called.
using HostFunction = void (*)();

extern "C" {
using HostResolver = HostFunction (*)(const char* name);
using PluginEntryPoint = void (*)(HostResolver resolver);
}

constexpr uint32_t kPluginInterfaceVersion = 13;
constexpr const char* kPluginEntryPointName = "REALPluginMain";

// Host functions, by the names the resolver knows them by.
using RegisterPluginVersionFn = void (*)(int32_t version);            // "RegisterPluginVersion"
using GetHostVersionFn = double (*)();                                // "REALGetRBVersion"
struct HostClassDefinition;
using RegisterClassFn = void (*)(HostClassDefinition* definition);    // "PluginRegisterClass"
using BuildStringFn = HostStringRef (*)(const void* bytes, int32_t count);  // "REALBuildString"
using StringReferenceFn = void (*)(HostStringRef string);             // "REALLockString", "REALUnlockString"
using ObjectReferenceFn = void (*)(HostObjectRef object);             // "REALLockObject", "REALUnlockObject"
using StringGetCStringFn = const char* (*)(HostStringRef string);     // "StringGetCString"
using LoadGlobalMethodFn = HostFunction (*)(const char* module, const char* declaration);  // "REALLoadGlobalMethod"
using LoadObjectMethodFn = HostFunction (*)(HostObjectRef object, const char* declaration);  // "REALLoadObjectMethod"
using GetPropValueBoolFn = bool (*)(HostObjectRef object, const char* name, bool* value);   // "REALGetPropValueBool"
using GetPropValueStringFn = bool (*)(HostObjectRef object, const char* name, HostStringRef* value);  // "REALGetPropValueString"
using PathFromFolderItemFn = HostStringRef (*)(HostObjectRef folderItem);  // "REALpathFromFolderItem"

// Methods the host hands out for its own objects.
constexpr const char* kLenBDeclaration = "LenB( s as string ) as integer";
using LenBFn = int32_t (*)(HostStringRef string);
constexpr const char* kWriterWriteDeclaration = "Write(data as String)";
using WriterWriteFn = void (*)(HostObjectRef writer, HostStringRef data);
constexpr const char* kReaderReadDeclaration = "Read(Count as Integer) as String";
using ReaderReadFn = HostStringRef (*)(HostObjectRef reader, int32_t count);
constexpr const char* kFolderItemDeleteDeclaration = "Delete()";
using FolderItemDeleteFn = void (*)(HostObjectRef folderItem);

// A class's instances receive `instance` first; their data lies at the
// definition's dataOffset from it.
using ClassConstructorFn = void (*)(HostObjectRef instance);
using IntegerGetterFn = int32_t (*)(HostObjectRef instance, intptr_t parameter);
using BooleanGetterFn = bool (*)(HostObjectRef instance, intptr_t parameter);
using StringGetterFn = HostStringRef (*)(HostObjectRef instance, intptr_t parameter);

struct HostPropertyDefinition {
  const char* group;
  const char* name;
  const char* type;
  uint32_t flags;
  HostFunction getter;
  HostFunction setter;
  intptr_t parameter;
  intptr_t reserved[4];
};

struct HostMethodDefinition {
  HostFunction function;
  HostFunction secondFunction;
  const char* declaration;
  uint32_t flags;
  uint32_t attributeCount;
  const void* attributes;
};

struct HostClassDefinition {
  uint32_t version;
  const char* name;
  const char* superName;
  uint32_t dataSize;
  uint32_t dataOffset;  // written by the host when the class is registered
  ClassConstructorFn constructor;
  ClassConstructorFn destructor;
  HostPropertyDefinition* properties;
  uint32_t propertyCount;
  HostMethodDefinition* methods;
  uint32_t methodCount;
  intptr_t unusedTables[9];
  uint32_t flags;
  intptr_t laterFields[12];
};
