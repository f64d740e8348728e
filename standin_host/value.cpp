#include "value.h"

#include <utility>

namespace standin {

Value Value::Boolean(bool value) {
  Value v;
  v.kind_ = Kind::kBoolean;
  v.boolean_ = value;
  return v;
}

Value Value::Integer(int32_t value) {
  Value v;
  v.kind_ = Kind::kInteger;
  v.integer_ = value;
  return v;
}

Value Value::AdoptString(Ledger& ledger, HostStringRef string) {
  Value v;
  if (string == nullptr) return v;
  v.kind_ = Kind::kString;
  v.ledger_ = &ledger;
  v.string_ = string;
  return v;
}

Value Value::AdoptObject(Ledger& ledger, HostObjectRef object) {
  Value v;
  if (object == nullptr) return v;
  v.kind_ = Kind::kObject;
  v.ledger_ = &ledger;
  v.object_ = object;
  return v;
}

Value::Value(const Value& other)
    : kind_(other.kind_),
      ledger_(other.ledger_),
      boolean_(other.boolean_),
      integer_(other.integer_),
      string_(other.string_),
      object_(other.object_) {
  Retain();
}

Value::Value(Value&& other) noexcept
    : kind_(std::exchange(other.kind_, Kind::kNil)),
      ledger_(other.ledger_),
      boolean_(other.boolean_),
      integer_(other.integer_),
      string_(std::exchange(other.string_, nullptr)),
      object_(std::exchange(other.object_, nullptr)) {}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

// A loop that reads chunk after chunk assigns one each time: the reference
// held is given back and the new one taken over, nothing more.
Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Release();
    kind_ = std::exchange(other.kind_, Kind::kNil);
    ledger_ = other.ledger_;
    boolean_ = other.boolean_;
    integer_ = other.integer_;
    string_ = std::exchange(other.string_, nullptr);
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

Value::~Value() { Release(); }

std::string_view Value::Bytes() const { return kind_ == Kind::kString ? string_->view() : std::string_view(); }

void Value::Retain() {
  if (kind_ == Kind::kString) ledger_->Retain(string_);
  if (kind_ == Kind::kObject) ledger_->Retain(object_);
}

void Value::Release() {
  if (kind_ == Kind::kString) ledger_->Release(string_);
  if (kind_ == Kind::kObject) ledger_->Release(object_);
}

}  // namespace standin
