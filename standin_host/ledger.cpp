#include "ledger.h"

#include <cstring>
#include <new>
#include <unordered_map>

namespace standin {

struct Ledger::ObjectBlock {
  unsigned char* memory;  // the HostObject, then its data at DataOffset()
  bool alive;
};

struct Ledger::Strings {
  std::unordered_map<HostStringRef, std::unique_ptr<HostString>> all;
  std::unordered_map<HostStringRef, bool> alive;
};

struct Ledger::Objects {
  std::unordered_map<HostObjectRef, ObjectBlock> all;
};

Ledger::Ledger(bool keepTombstones)
    : keepTombstones_(keepTombstones), strings_(std::make_unique<Strings>()), objects_(std::make_unique<Objects>()) {}

Ledger::~Ledger() {
  for (auto& [object, block] : objects_->all) FreeObject(object);
}

void Ledger::FreeObject(HostObjectRef object) {
  ObjectBlock& block = objects_->all.at(object);
  if (block.memory == nullptr) return;
  object->~HostObject();
  ::operator delete(block.memory, std::align_val_t(64));
  block.memory = nullptr;
}

void Ledger::Fault(const std::string& what) {
  faults_.push_back(what);
  if (onFault) onFault(what);
}

HostStringRef Ledger::NewString(const void* bytes, size_t count) {
  auto string = std::make_unique<HostString>();
  if (count > 0) string->bytes.assign(static_cast<const char*>(bytes), count);
  string->serial = nextSerial_++;
  HostStringRef ref = string.get();
  strings_->alive[ref] = true;
  strings_->all[ref] = std::move(string);
  ++stringsMade_;
  return ref;
}

HostObjectRef Ledger::NewObject(ObjectKind kind, size_t dataSize) {
  auto* memory = static_cast<unsigned char*>(::operator new(DataOffset() + dataSize, std::align_val_t(64)));
  std::memset(memory + DataOffset(), 0, dataSize);
  auto* object = new (memory) HostObject();
  object->kind = kind;
  object->serial = nextSerial_++;
  objects_->all[object] = ObjectBlock{memory, true};
  return object;
}

HostString* Ledger::FindString(HostStringRef string) const {
  auto alive = strings_->alive.find(string);
  if (alive == strings_->alive.end() || !alive->second) return nullptr;
  return string;
}

Ledger::ObjectBlock* Ledger::FindObject(HostObjectRef object) const {
  auto found = objects_->all.find(object);
  if (found == objects_->all.end() || !found->second.alive) return nullptr;
  return &found->second;
}

void Ledger::Retain(HostStringRef string) {
  if (string == nullptr) return;
  if (FindString(string) == nullptr) return Fault("retain of a dead or unknown string");
  ++string->references;
}

void Ledger::Release(HostStringRef string) {
  if (string == nullptr) return;
  if (FindString(string) == nullptr) return Fault("release of a dead or unknown string (a double release?)");
  if (--string->references > 0) return;
  if (keepTombstones_) {
    strings_->alive[string] = false;
    std::string().swap(string->bytes);
  } else {
    strings_->alive.erase(string);
    strings_->all.erase(string);
  }
}

void Ledger::Retain(HostObjectRef object) {
  if (object == nullptr) return;
  if (FindObject(object) == nullptr) return Fault("retain of a dead or unknown object");
  ++object->references;
}

void Ledger::Release(HostObjectRef object) {
  if (object == nullptr) return;
  ObjectBlock* block = FindObject(object);
  if (block == nullptr) return Fault("release of a dead or unknown object (a double release?)");
  if (--object->references > 0) return;
  block->alive = false;
  if (!keepTombstones_) {
    FreeObject(object);
    objects_->all.erase(object);
  }
}

bool Ledger::IsAlive(HostStringRef string) const { return FindString(string) != nullptr; }

int32_t Ledger::References(HostStringRef string) const {
  return FindString(string) == nullptr ? 0 : string->references;
}

std::vector<std::string> Ledger::Outstanding() const {
  std::vector<std::string> outstanding;
  for (const auto& [ref, alive] : strings_->alive) {
    if (alive) {
      outstanding.push_back("string #" + std::to_string(ref->serial) + " \"" + ref->bytes.substr(0, 40) + "\" with " +
                            std::to_string(ref->references) + " reference(s)");
    }
  }
  for (const auto& [object, block] : objects_->all) {
    if (block.alive) {
      outstanding.push_back("object #" + std::to_string(object->serial) + " of kind " +
                            std::to_string(static_cast<int>(object->kind)) + " with " +
                            std::to_string(object->references) + " reference(s)");
    }
  }
  return outstanding;
}

}  // namespace standin
