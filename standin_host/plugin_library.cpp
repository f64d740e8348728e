#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin {

PluginLibrary::~PluginLibrary() { Close(); }

#if defined(_WIN32)

void PluginLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

bool PluginLibrary::Open(const std::string& path, std::string* error) {
  handle_ = LoadLibraryA(path.c_str());
  if (handle_ == nullptr) *error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
  return handle_ != nullptr;
}

PluginEntryPoint PluginLibrary::EntryPoint(std::string* error) const {
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle_), kPluginEntryPointName);
  if (entry == nullptr) *error = std::string("the library does not export ") + kPluginEntryPointName;
  return reinterpret_cast<PluginEntryPoint>(reinterpret_cast<void (*)()>(entry));
}

#else

void PluginLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

bool PluginLibrary::Open(const std::string& path, std::string* error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) *error = dlerror();
  return handle_ != nullptr;
}

PluginEntryPoint PluginLibrary::EntryPoint(std::string* error) const {
  void* entry = dlsym(handle_, kPluginEntryPointName);
  if (entry == nullptr) *error = std::string("the library does not export ") + kPluginEntryPointName;
  return reinterpret_cast<PluginEntryPoint>(entry);
}

#endif

}  // namespace standin
