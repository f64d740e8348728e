// A host value as application code holds it: nil, a Boolean, an Integer, or a
// string or object of which the value owns one reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ledger.h"

namespace standin {

class Value {
 public:
  enum class Kind { kNil, kBoolean, kInteger, kString, kObject };

  Value() = default;
  static Value Boolean(bool value);
  static Value Integer(int32_t value);
  // Takes over one reference that the caller owns.
  static Value AdoptString(Ledger& ledger, HostStringRef string);
  static Value AdoptObject(Ledger& ledger, HostObjectRef object);

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const { return kind_; }
  bool IsNil() const { return kind_ == Kind::kNil; }
  bool AsBoolean() const { return boolean_; }
  int32_t AsInteger() const { return integer_; }
  std::string_view Bytes() const;  // a string's bytes; empty for anything else
  HostStringRef StringRef() const { return kind_ == Kind::kString ? string_ : nullptr; }
  HostObjectRef ObjectRef() const { return kind_ == Kind::kObject ? object_ : nullptr; }

 private:
  void Retain();
  void Release();

  Kind kind_ = Kind::kNil;
  Ledger* ledger_ = nullptr;
  bool boolean_ = false;
  int32_t integer_ = 0;
  HostStringRef string_ = nullptr;
  HostObjectRef object_ = nullptr;
};

}  // namespace standin
