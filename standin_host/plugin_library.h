// Loads a shared library by path and finds a symbol in it, the way the host
// loads plug-ins: dlopen on POSIX systems, LoadLibrary on Windows.
#pragma once

#include <string>

#include "host_interface.h"

namespace standin {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return handle_ != nullptr; }
  void Close();
  PluginEntryPoint EntryPoint(std::string* error) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace standin
