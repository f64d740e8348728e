#include "member_calls.h"

#include <stdexcept>

namespace standin {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One letter per parameter: S a String, O an object, B a Boolean, I an Integer.
std::string ParameterShape(const std::string& declaration) {
  const size_t open = declaration.find('(');
  if (open == std::string::npos) return {};
  const std::string list = declaration.substr(open + 1, declaration.find(')') - open - 1);
  std::string shape;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string parameter = list.substr(start, end - start);
    const size_t as = parameter.rfind(" as ");
    if (as == std::string::npos) throw std::invalid_argument("parameter without a type in " + declaration);
    const std::string type = Trim(parameter.substr(as + 4));
    shape += type == "String" ? 'S' : type == "Boolean" ? 'B' : type == "Integer" ? 'I' : 'O';
    start = end + 1;
  }
  return shape;
}

bool ReturnsString(const std::string& declaration) {
  const size_t close = declaration.rfind(')');
  const std::string tail = close == std::string::npos ? declaration : declaration.substr(close + 1);
  return tail.find(" as String") != std::string::npos;
}

struct Arguments {
  const char* declaration;
  const std::vector<Value>& values;

  const Value& At(size_t i, Value::Kind kind) const {
    const Value& v = values.at(i);
    if (!v.IsNil() && v.kind() != kind) throw std::invalid_argument("argument " + std::to_string(i + 1) + " of " + std::string(declaration) + " has the wrong type");
    return v;
  }
  HostStringRef S(size_t i) const { return At(i, Value::Kind::kString).StringRef(); }
  HostObjectRef O(size_t i) const { return At(i, Value::Kind::kObject).ObjectRef(); }
  bool B(size_t i) const { return At(i, Value::Kind::kBoolean).AsBoolean(); }
  int32_t I(size_t i) const { return At(i, Value::Kind::kInteger).AsInteger(); }
};

template <typename Fn>
Fn As(HostFunction function) {
  return reinterpret_cast<Fn>(function);
}

}  // namespace

Instance::Method BindMethod(const HostClassDefinition& definition, const std::string& declaration) {
  for (uint32_t i = 0; i < definition.methodCount; ++i) {
    if (declaration == definition.methods[i].declaration) {
      return {&definition.methods[i], ParameterShape(declaration), ReturnsString(declaration)};
    }
  }
  throw std::invalid_argument("no method " + declaration);
}

const HostPropertyDefinition* BindProperty(const HostClassDefinition& definition, const std::string& name) {
  for (uint32_t i = 0; i < definition.propertyCount; ++i) {
    if (name == definition.properties[i].name) return &definition.properties[i];
  }
  throw std::invalid_argument("no property " + name);
}

Value CallMethod(Ledger& ledger, const Instance::Method& method, HostObjectRef instance,
                 const std::vector<Value>& arguments) {
  const char* declaration = method.definition->declaration;
  const std::string& shape = method.shape;
  if (arguments.size() != shape.size()) throw std::invalid_argument("wrong number of arguments for " + std::string(declaration));
  const Arguments a{declaration, arguments};
  const HostFunction f = method.definition->function;
  using O = HostObjectRef;
  using S = HostStringRef;

  if (method.returnsString) {
    if (!shape.empty()) throw std::invalid_argument("unsupported declaration " + std::string(declaration));
    return Value::AdoptString(ledger, As<S (*)(O)>(f)(instance));
  }
  if (shape.empty()) {
    As<void (*)(O)>(f)(instance);
  } else if (shape == "S") {
    As<void (*)(O, S)>(f)(instance, a.S(0));
  } else if (shape == "O") {
    As<void (*)(O, O)>(f)(instance, a.O(0));
  } else if (shape == "OSBOO") {
    As<void (*)(O, O, S, bool, O, O)>(f)(instance, a.O(0), a.S(1), a.B(2), a.O(3), a.O(4));
  } else if (shape == "OSBOOI") {
    As<void (*)(O, O, S, bool, O, O, int32_t)>(f)(instance, a.O(0), a.S(1), a.B(2), a.O(3), a.O(4), a.I(5));
  } else if (shape == "OOO") {
    As<void (*)(O, O, O, O)>(f)(instance, a.O(0), a.O(1), a.O(2));
  } else {
    throw std::invalid_argument("unsupported declaration " + std::string(declaration));
  }
  return Value();
}

Value GetProperty(Ledger& ledger, const HostPropertyDefinition& p, HostObjectRef instance) {
  const std::string_view type = p.type;
  if (type == "Integer") return Value::Integer(As<IntegerGetterFn>(p.getter)(instance, p.parameter));
  if (type == "Boolean") return Value::Boolean(As<BooleanGetterFn>(p.getter)(instance, p.parameter));
  if (type == "String") return Value::AdoptString(ledger, As<StringGetterFn>(p.getter)(instance, p.parameter));
  throw std::invalid_argument("unsupported property type " + std::string(type));
}

}  // namespace standin
