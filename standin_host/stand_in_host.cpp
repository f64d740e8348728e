#include "stand_in_host.h"

#include <stdexcept>
#include <utility>

#include "host_functions.h"
#include "member_calls.h"

namespace standin {

StandInHost::StandInHost(HostOptions options) : options_(std::move(options)), ledger_(options_.keepTombstones, options_.spreadStrings) {
  current_ = this;
}

StandInHost::~StandInHost() {
  if (current_ == this) current_ = nullptr;
}

bool StandInHost::Load(const std::string& path, std::string* error) {
  // A second library would take the handle of the first, which then stayed
  // loaded for good, and the class its instances were made of.
  if (library_.IsOpen()) {
    *error = "a plug-in is already loaded into this host";
    return false;
  }
  const Calling calling(*this);
  if (!library_.Open(path, error)) return false;
  const PluginEntryPoint entry = library_.EntryPoint(error);
  if (entry == nullptr) {
    // Not a plug-in: nothing of it is kept, and another may be loaded.
    library_.Close();
    return false;
  }
  entry(Resolve);
  return true;
}

void StandInHost::NoteClass(HostClassDefinition* definition) {
  definition->dataOffset = static_cast<uint32_t>(Ledger::DataOffset());
  registered_ = definition;
}

Value StandInHost::String(std::string_view bytes) {
  return Value::AdoptString(ledger_, ledger_.NewString(bytes.data(), bytes.size()));
}

Value StandInHost::FolderItem(const std::string& path, std::function<void()> afterDelete) {
  HostObjectRef object = ledger_.NewObject(ObjectKind::kFolderItem);
  object->path = path;
  object->afterDelete = std::move(afterDelete);
  return Value::AdoptObject(ledger_, object);
}

Value StandInHost::Reader(ReadFunction read) {
  HostObjectRef object = ledger_.NewObject(ObjectKind::kReader);
  object->read = std::move(read);
  return Value::AdoptObject(ledger_, object);
}

Value StandInHost::Reader(size_t answerRoom, FillFunction fill) {
  HostObjectRef object = ledger_.NewObject(ObjectKind::kReader);
  object->fill = std::move(fill);
  object->answerRoom = answerRoom;
  return Value::AdoptObject(ledger_, object);
}

Value StandInHost::Writer(WriteFunction write) {
  HostObjectRef object = ledger_.NewObject(ObjectKind::kWriter);
  object->write = std::move(write);
  return Value::AdoptObject(ledger_, object);
}

Instance StandInHost::NewInstance() {
  if (registered_ == nullptr) throw std::logic_error("no class is registered");
  HostObjectRef object = ledger_.NewObject(ObjectKind::kInstance, registered_->dataSize);
  const Calling calling(*this);
  if (registered_->constructor != nullptr) registered_->constructor(object);
  return Instance(*this, object);
}

Instance::Instance(Instance&& other) noexcept
    : host_(other.host_), object_(std::exchange(other.object_, nullptr)) {}

Instance& Instance::operator=(Instance&& other) noexcept {
  if (this != &other) {
    Destroy();
    host_ = other.host_;
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

Instance::~Instance() { Destroy(); }

void Instance::Destroy() {
  if (object_ == nullptr) return;
  const HostClassDefinition* definition = host_->RegisteredClass();
  const StandInHost::Calling calling(*host_);
  if (definition->destructor != nullptr) definition->destructor(object_);
  host_->ledger().Release(object_);
  object_ = nullptr;
}

unsigned char* Instance::Data() const {
  return reinterpret_cast<unsigned char*>(object_) + host_->RegisteredClass()->dataOffset;
}

Value Instance::Call(const std::string& declaration, const std::vector<Value>& arguments) {
  return Call(FindMethod(declaration), arguments);
}

Value Instance::Get(const std::string& property) { return Get(FindProperty(property)); }

Instance::Method Instance::FindMethod(const std::string& declaration) const {
  return BindMethod(*host_->RegisteredClass(), declaration);
}

Value Instance::Call(const Method& method, const std::vector<Value>& arguments) {
  const StandInHost::Calling calling(*host_);
  return CallMethod(host_->ledger(), method, object_, arguments);
}

const HostPropertyDefinition* Instance::FindProperty(const std::string& name) const {
  return BindProperty(*host_->RegisteredClass(), name);
}

Value Instance::Get(const HostPropertyDefinition* property) {
  const StandInHost::Calling calling(*host_);
  return GetProperty(host_->ledger(), *property, object_);
}

}  // namespace standin
