#include "ledger.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace standin {

struct Ledger::ObjectBlock {
  unsigned char* memory;  // the HostObject, then its data at DataOffset()
  bool alive;
};

struct Ledger::Strings {
  // With tombstones: the strings alive, and the dead ones kept to catch a late use.
  std::unordered_set<HostStringRef> alive;
  std::vector<HostStringRef> dead;
};

struct Ledger::Objects {
  std::unordered_map<HostObjectRef, ObjectBlock> all;
  std::unordered_set<HostObjectRef> alive;
};

Ledger::Ledger(bool keepTombstones, bool spreadStrings)
    : keepTombstones_(keepTombstones),
      spreadStrings_(spreadStrings),
      strings_(std::make_unique<Strings>()), objects_(std::make_unique<Objects>()) {}

Ledger::~Ledger() {
  for (auto& [object, block] : objects_->all) FreeObject(object);
  for (HostStringRef string : strings_->alive) FreeString(string);
  for (HostStringRef string : strings_->dead) FreeString(string);
  for (size_t i = 0; i < recycledCount_; ++i) FreeString(recycled_[i]);
}

void Ledger::Recycle(HostStringRef string) {
  if (recycledCount_ == kRecycled) {
    FreeString(recycled_[0]);
    recycled_[0] = recycled_[--recycledCount_];
  }
  recycled_[recycledCount_++] = string;
}

void Ledger::FreeString(HostStringRef string) {
  string->~HostString();
  ::operator delete(string);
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

HostStringRef Ledger::NewUnfilledString(size_t capacity) {
  HostStringRef string = nullptr;
  // The string given back last is the likeliest fit: a reading loop gives
  // back each chunk before the next is made.
  for (size_t i = recycledCount_; i-- > 0 && string == nullptr;) {
    const size_t room = recycled_[i]->capacity;
    if (room >= capacity && room / 2 <= capacity) {
      string = recycled_[i];
      recycled_[i] = recycled_[--recycledCount_];
      *string = HostString{};
      string->capacity = room;
    }
  }
  if (string == nullptr) {
    void* memory = ::operator new(sizeof(HostString) + (spreadStrings_ ? kSpreadRoom : 0) + capacity + 1);
    string = new (memory) HostString();
    string->capacity = capacity;
  }
  string->data = reinterpret_cast<char*>(string + 1);
  if (spreadStrings_) {
    string->data += nextSpread_;
    nextSpread_ = (nextSpread_ + 8) % (kSpreadRoom + 8);
  }
  string->data[0] = '\0';
  string->serial = nextSerial_++;
  if (keepTombstones_) strings_->alive.insert(string);
  return string;
}

HostStringRef Ledger::NewString(const void* bytes, size_t count) {
  HostStringRef string = NewUnfilledString(count);
  if (count > 0) std::memcpy(string->data, bytes, count);
  SetSize(string, count);
  return string;
}

HostObjectRef Ledger::NewObject(ObjectKind kind, size_t dataSize) {
  auto* memory = static_cast<unsigned char*>(::operator new(DataOffset() + dataSize, std::align_val_t(64)));
  std::memset(memory + DataOffset(), 0, dataSize);
  auto* object = new (memory) HostObject();
  object->kind = kind;
  object->serial = nextSerial_++;
  objects_->all[object] = ObjectBlock{memory, true};
  objects_->alive.insert(object);
  return object;
}

bool Ledger::IsKnownAlive(HostStringRef string) const { return strings_->alive.count(string) != 0; }

bool Ledger::IsRecycled(HostStringRef string) const {
  for (size_t i = 0; i < recycledCount_; ++i) {
    if (recycled_[i] == string) return true;
  }
  return false;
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
    strings_->alive.erase(string);
    strings_->dead.push_back(string);
  } else {
    Recycle(string);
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
  objects_->alive.erase(object);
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
  for (HostStringRef ref : strings_->alive) {
    outstanding.push_back("string #" + std::to_string(ref->serial) + " \"" + std::string(ref->view().substr(0, 40)) +
                          "\" with " + std::to_string(ref->references) + " reference(s)");
  }
  for (HostObjectRef object : objects_->alive) {
    outstanding.push_back("object #" + std::to_string(object->serial) + " of kind " +
                          std::to_string(static_cast<int>(object->kind)) + " with " +
                          std::to_string(object->references) + " reference(s)");
  }
  return outstanding;
}

}  // namespace standin
