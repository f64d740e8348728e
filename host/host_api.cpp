#include "host_api.h"

namespace quorlin {

namespace {

HostApi api{};

template <typename Fn>
Fn Lookup(const char* name) {
  return api.resolver == nullptr ? nullptr : reinterpret_cast<Fn>(api.resolver(name));
}

template <typename Fn>
Fn OnFirstUse(Fn& slot, const char* name) {
  if (slot == nullptr) slot = Lookup<Fn>(name);
  return slot;
}

LenBFn LenB() {
  if (api.lenB == nullptr) {
    if (auto load = OnFirstUse(api.loadGlobalMethod, "REALLoadGlobalMethod")) {
      api.lenB = reinterpret_cast<LenBFn>(load(nullptr, kLenBDeclaration));
    }
  }
  return api.lenB;
}

}  // namespace

void StartHostApi(HostResolver resolver) {
  api = HostApi{};
  api.resolver = resolver;
}

void RegisterPluginVersion(int32_t version) {
  if (auto registerVersion = Lookup<RegisterPluginVersionFn>("RegisterPluginVersion")) registerVersion(version);
}

void LoadStartFunctions() {
  api.buildString = Lookup<BuildStringFn>("REALBuildString");
  api.unlockString = Lookup<StringReferenceFn>("REALUnlockString");
  api.lockString = Lookup<StringReferenceFn>("REALLockString");
  api.unlockObject = Lookup<ObjectReferenceFn>("REALUnlockObject");
  api.lockObject = Lookup<ObjectReferenceFn>("REALLockObject");
}

double HostVersion() {
  auto getVersion = OnFirstUse(api.getVersion, "REALGetRBVersion");
  return getVersion == nullptr ? 0.0 : getVersion();
}

void RegisterClass(HostClassDefinition* definition) {
  if (auto registerClass = OnFirstUse(api.registerClass, "PluginRegisterClass")) registerClass(definition);
}

HostStringRef BuildString(const uint8_t* bytes, int32_t count) {
  return api.buildString == nullptr ? nullptr : api.buildString(bytes, count);
}

void LockString(HostStringRef string) {
  if (string != nullptr && api.lockString != nullptr) api.lockString(string);
}

void UnlockString(HostStringRef string) {
  if (string != nullptr && api.unlockString != nullptr) api.unlockString(string);
}

void LockObject(HostObjectRef object) {
  if (object != nullptr && api.lockObject != nullptr) api.lockObject(object);
}

void UnlockObject(HostObjectRef object) {
  if (object != nullptr && api.unlockObject != nullptr) api.unlockObject(object);
}

bool CanRetainStrings() { return api.lockString != nullptr; }

bool CanRetainObjects() { return api.lockObject != nullptr; }

ByteView StringBytes(HostStringRef string) {
  if (string == nullptr) return {nullptr, 0};
  const char* text = StringText(string);
  const LenBFn lenB = LenB();
  if (text == nullptr || lenB == nullptr) return {nullptr, 0};
  const int32_t length = lenB(string);
  return {reinterpret_cast<const uint8_t*>(text), length > 0 ? length : 0};
}

const char* StringText(HostStringRef string) {
  if (string == nullptr) return nullptr;
  auto getText = OnFirstUse(api.stringGetCString, "StringGetCString");
  return getText == nullptr ? nullptr : getText(string);
}

HostFunction LoadObjectMethod(HostObjectRef object, const char* declaration) {
  if (object == nullptr) return nullptr;
  auto load = OnFirstUse(api.loadObjectMethod, "REALLoadObjectMethod");
  return load == nullptr ? nullptr : load(object, declaration);
}

bool BooleanProperty(HostObjectRef object, const char* name) {
  bool value = false;
  auto get = OnFirstUse(api.getPropValueBool, "REALGetPropValueBool");
  if (object != nullptr && get != nullptr) get(object, name, &value);
  return value;
}

HostStringRef StringProperty(HostObjectRef object, const char* name) {
  HostStringRef value = nullptr;
  auto get = OnFirstUse(api.getPropValueString, "REALGetPropValueString");
  if (object != nullptr && get != nullptr) get(object, name, &value);
  return value;
}

HostStringRef PathFromFolderItem(HostObjectRef folderItem) {
  if (folderItem == nullptr) return nullptr;
  auto path = OnFirstUse(api.pathFromFolderItem, "REALpathFromFolderItem");
  return path == nullptr ? nullptr : path(folderItem);
}

}  // namespace quorlin
