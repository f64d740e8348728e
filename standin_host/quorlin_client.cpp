#include "quorlin_client.h"

namespace standin {

void QuorlinClient::Construct(const Value& f, const Value& fileName, bool write, const Value& reader,
                              const Value& writer) {
  instance_.Call(declarations::kConstructor, {f, fileName, Value::Boolean(write), reader, writer});
}

void QuorlinClient::Construct(const Value& f, const Value& fileName, bool write, const Value& reader,
                              const Value& writer, int32_t outBufferSize) {
  instance_.Call(declarations::kConstructorWithSize,
                 {f, fileName, Value::Boolean(write), reader, writer, Value::Integer(outBufferSize)});
}

void QuorlinClient::ConstructFromSource(const Value& f, const Value& source, const Value& writer) {
  instance_.Call(declarations::kConstructorFromSource, {f, source, writer});
}

void QuorlinClient::Write(const std::string& bytes) { Write(host_.String(bytes)); }

void QuorlinClient::Write(const Value& data) { instance_.Call(declarations::kWrite, {data}); }

std::optional<std::string> QuorlinClient::Read() {
  const Value chunk = instance_.Call(declarations::kRead);
  if (chunk.IsNil()) return std::nullopt;
  return chunk.Bytes();
}

void QuorlinClient::Close() { instance_.Call(declarations::kClose); }

void QuorlinClient::SetDecodedFilePermissions(const Value& decodedFile) {
  instance_.Call(declarations::kSetDecodedFilePermissions, {decodedFile});
}

int32_t QuorlinClient::ErrorValue() { return instance_.Get("ErrorValue").AsInteger(); }

bool QuorlinClient::Eof() { return instance_.Get("EOF").AsBoolean(); }

std::optional<std::string> QuorlinClient::FileName() {
  const Value name = instance_.Get("FileName");
  if (name.IsNil()) return std::nullopt;
  return name.Bytes();
}

}  // namespace standin
