// The stand-in host's strings and objects, and the ledger that keeps account
// of every reference to them. A retain or release of something already dead,
// or a second release, is reported the moment it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_interface.h"

// The bytes follow the record in the same allocation, with a zero after them
// so that they can also be read as text.
struct HostString {
  int32_t references = 1;
  uint64_t serial = 0;
  size_t size = 0;
  size_t capacity = 0;
  char* data = nullptr;
  std::string_view view() const { return {data, size}; }
};

enum class ObjectKind { kInstance, kFolderItem, kReader, kWriter };

using ReadFunction = std::function<std::optional<std::string>(int32_t count)>;
// A reader that writes its answer straight into the host's string: given room
// for `room` bytes, it returns how many it wrote.
using FillFunction = std::function<size_t(char* bytes, size_t room)>;
// The writer is handed a view of the plug-in's string, valid during the call.
using WriteFunction = std::function<void(std::string_view data)>;

struct HostObject {
  ObjectKind kind = ObjectKind::kInstance;
  int32_t references = 1;
  uint64_t serial = 0;
  std::string path;      // a FolderItem's native path
  ReadFunction read;     // a reader's Read
  FillFunction fill;     // or a reader's Read that fills the answer in place
  size_t answerRoom = 0; // the least room `fill` is given for an answer
  WriteFunction write;   // a writer's Write
  std::function<void()> afterDelete;  // lets a test act between Delete() and what follows
};

namespace standin {

class Ledger {
 public:
  // With tombstones kept, a dead string or object stays allocated, so that a
  // later use of it is caught instead of reaching freed memory. Long runs such
  // as the command-line tool free them instead.
  //
  // With strings spread, each new string's bytes lie 8 bytes further into a
  // 64-byte line than the last one's, round the line: where an allocator
  // puts a string decides how fast a copy into it is (a copy whose source and
  // target lie at the same place in a 32-byte half line is faster on some
  // processors), so a benchmark that copies into strings at one place would
  // time that place, not the code.
  explicit Ledger(bool keepTombstones = true, bool spreadStrings = false);
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  HostStringRef NewString(const void* bytes, size_t count);  // one reference, for the caller
  // A string of room for `capacity` bytes, filled by the caller, who then sets
  // its size; its bytes are not initialised.
  HostStringRef NewUnfilledString(size_t capacity);
  static void SetSize(HostStringRef string, size_t size) {
    string->size = size;
    string->data[size] = '\0';
  }
  // An object with `dataSize` zero-filled bytes at DataOffset() from it.
  HostObjectRef NewObject(ObjectKind kind, size_t dataSize = 0);
  static constexpr size_t DataOffset() { return (sizeof(HostObject) + 63) / 64 * 64; }

  void Retain(HostStringRef string);
  void Release(HostStringRef string);
  void Retain(HostObjectRef object);
  void Release(HostObjectRef object);

  bool IsAlive(HostStringRef string) const;
  int32_t References(HostStringRef string) const;

  // Faults reported so far: uses of dead values and double releases.
  const std::vector<std::string>& Faults() const { return faults_; }
  // Every string and object still alive, as text; empty when all is released.
  std::vector<std::string> Outstanding() const;

  // Called with each fault as it is found (by default it is only recorded).
  std::function<void(const std::string&)> onFault;

 private:
  struct ObjectBlock;
  void Fault(const std::string& what);
  // Without tombstones the ledger only counts: nothing is looked up but the
  // few strings held for reuse, so that millions of short-lived strings cost
  // no more than their allocation, and a late use of a string held for reuse
  // is caught before it gives the same bytes to two owners.
  HostString* FindString(HostStringRef string) const {
    if (keepTombstones_) return IsKnownAlive(string) ? string : nullptr;
    return IsRecycled(string) ? nullptr : string;
  }
  bool IsKnownAlive(HostStringRef string) const;
  bool IsRecycled(HostStringRef string) const;
  static void FreeString(HostStringRef string);
  // The room a string's allocation has past its record for the places its
  // bytes are spread to.
  static constexpr size_t kSpreadRoom = 56;
  void Recycle(HostStringRef string);
  ObjectBlock* FindObject(HostObjectRef object) const;
  void FreeObject(HostObjectRef object);

  bool keepTombstones_;
  bool spreadStrings_;
  size_t nextSpread_ = 0;
  uint64_t nextSerial_ = 1;
  std::vector<std::string> faults_;
  struct Strings;
  struct Objects;
  std::unique_ptr<Strings> strings_;
  std::unique_ptr<Objects> objects_;
  // Without tombstones, a few dead strings are kept for reuse: a long run
  // makes strings of the same few sizes over and over.
  static constexpr size_t kRecycled = 8;
  HostStringRef recycled_[kRecycled] = {};
  size_t recycledCount_ = 0;
};

}  // namespace standin
