// The host functions the plug-in uses, looked up by name through the resolver
// and kept here. Every call has a neutral result when the host lacks the
// function, so the rest of the plug-in never tests for absence itself.
#pragma once

#include <cstdint>

#include "byte_view.h"
#include "host_interface.h"

namespace quorlin {

struct HostApi {
  HostResolver resolver;
  // Looked up at load.
  BuildStringFn buildString;
  StringReferenceFn unlockString;
  StringReferenceFn lockString;
  ObjectReferenceFn unlockObject;
  ObjectReferenceFn lockObject;
  // Looked up on first use, and again at each use while absent.
  GetHostVersionFn getVersion;
  RegisterClassFn registerClass;
  StringGetCStringFn stringGetCString;
  LoadGlobalMethodFn loadGlobalMethod;
  LenBFn lenB;
  LoadObjectMethodFn loadObjectMethod;
  GetPropValueBoolFn getPropValueBool;
  GetPropValueStringFn getPropValueString;
  PathFromFolderItemFn pathFromFolderItem;
};

// Forgets every function of an earlier host and keeps the resolver.
void StartHostApi(HostResolver resolver);
void RegisterPluginVersion(int32_t version);  // looked up here, not kept
void LoadStartFunctions();

double HostVersion();
void RegisterClass(HostClassDefinition* definition);

HostStringRef BuildString(const uint8_t* bytes, int32_t count);  // owned by the caller
void LockString(HostStringRef string);
void UnlockString(HostStringRef string);
void LockObject(HostObjectRef object);
void UnlockObject(HostObjectRef object);
// Whether the host can retain: a reference that could not be taken must never
// be given back.
bool CanRetainStrings();
bool CanRetainObjects();

// A string's bytes and byte length; nil, or a host without LenB, gives none.
ByteView StringBytes(HostStringRef string);
// A string as zero-terminated text, as a path is used; null when unavailable.
const char* StringText(HostStringRef string);

HostFunction LoadObjectMethod(HostObjectRef object, const char* declaration);
bool BooleanProperty(HostObjectRef object, const char* name);
HostStringRef StringProperty(HostObjectRef object, const char* name);  // owned by the caller
HostStringRef PathFromFolderItem(HostObjectRef folderItem);           // owned by the caller

}  // namespace quorlin
