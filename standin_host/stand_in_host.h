// A stand-in for the application host: it loads a plug-in library by path,
// answers its resolver, records the classes it registers, and lets
// application code create instances, call their methods by declaration and
// read their properties, with every string and object kept in a ledger.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host_interface.h"
#include "ledger.h"
#include "plugin_library.h"
#include "value.h"

namespace standin {

struct HostOptions {
  double version = 2024.0;       // what REALGetRBVersion reports
  std::set<std::string> absent;  // names the resolver does not answer
  bool keepTombstones = true;    // see Ledger
  bool spreadStrings = false;    // see Ledger
};

class Instance;

class StandInHost {
 public:
  explicit StandInHost(HostOptions options = {});
  ~StandInHost();
  StandInHost(const StandInHost&) = delete;
  StandInHost& operator=(const StandInHost&) = delete;

  // Loads the plug-in and calls its entry point with this host's resolver.
  // A host loads one plug-in, once: a second Load is refused. A library
  // without the entry point is closed again, so that another may be loaded.
  bool Load(const std::string& path, std::string* error);

  const HostClassDefinition* RegisteredClass() const { return registered_; }
  std::optional<int32_t> PluginVersion() const { return pluginVersion_; }
  const std::vector<std::string>& LookedUp() const { return lookedUp_; }

  Value String(std::string_view bytes);
  // A string of at most `capacity` bytes written in place by `fill`, which
  // returns how many it wrote.
  template <typename Fill>
  Value StringFilledBy(size_t capacity, Fill fill) {
    HostStringRef string = ledger_.NewUnfilledString(capacity);
    Ledger::SetSize(string, fill(string->data));
    return Value::AdoptString(ledger_, string);
  }
  Value FolderItem(const std::string& path, std::function<void()> afterDelete = {});
  Value Reader(ReadFunction read);
  // A reader whose answers are written in place by `fill`, with room for
  // what was asked or `answerRoom` bytes, whichever is more (the plug-in
  // takes answers of any length).
  Value Reader(size_t answerRoom, FillFunction fill);
  Value Writer(WriteFunction write);

  // A new instance of the registered class: zero-filled data, then the class
  // constructor. Throws std::logic_error when no class is registered.
  Instance NewInstance();

  Ledger& ledger() { return ledger_; }
  const HostOptions& options() const { return options_; }

  // The host functions reach the host they belong to through this.
  static StandInHost* Current() { return current_; }
  // Makes a host current for one call into the plug-in and restores the one
  // before afterwards: the plug-in is one copy however many hosts load it, so
  // each call must name the host whose strings and objects it works on.
  class Calling {
   public:
    explicit Calling(StandInHost& host) : previous_(current_) { current_ = &host; }
    ~Calling() { current_ = previous_; }
    Calling(const Calling&) = delete;
    Calling& operator=(const Calling&) = delete;

   private:
    StandInHost* previous_;
  };
  void NoteLookup(const char* name) { lookedUp_.emplace_back(name); }
  void NotePluginVersion(int32_t version) { pluginVersion_ = version; }
  void NoteClass(HostClassDefinition* definition);

 private:
  HostOptions options_;
  Ledger ledger_;
  PluginLibrary library_;
  HostClassDefinition* registered_ = nullptr;
  std::optional<int32_t> pluginVersion_;
  std::vector<std::string> lookedUp_;
  static inline StandInHost* current_ = nullptr;
};

// Application code's handle on one instance; destroying it runs the class
// destructor and releases the instance.
class Instance {
 public:
  Instance(StandInHost& host, HostObjectRef object) : host_(&host), object_(object) {}
  Instance(Instance&& other) noexcept;
  Instance& operator=(Instance&& other) noexcept;
  ~Instance();

  // Calls the method whose declaration is exactly `declaration`. Throws
  // std::invalid_argument for an unknown method or mismatched arguments.
  Value Call(const std::string& declaration, const std::vector<Value>& arguments = {});
  Value Get(const std::string& property);

  // A method or property found once, for calls in a loop.
  struct Method {
    const HostMethodDefinition* definition;
    std::string shape;
    bool returnsString;
  };
  Method FindMethod(const std::string& declaration) const;
  Value Call(const Method& method, const std::vector<Value>& arguments = {});
  const HostPropertyDefinition* FindProperty(const std::string& name) const;
  Value Get(const HostPropertyDefinition* property);
  void Destroy();

  HostObjectRef ref() const { return object_; }
  unsigned char* Data() const;  // the instance's data, at the registered offset

 private:
  StandInHost* host_;
  HostObjectRef object_;
};

}  // namespace standin
