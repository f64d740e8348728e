#include "quorlin_client.h"

namespace standin {

QuorlinClient::QuorlinClient(StandInHost& host)
    : host_(host),
      instance_(host.NewInstance()),
      write_(instance_.FindMethod(declarations::kWrite)),
      read_(instance_.FindMethod(declarations::kRead)),
      errorValue_(instance_.FindProperty(declarations::kErrorValue.name)),
      eof_(instance_.FindProperty(declarations::kEof.name)) {}

void QuorlinClient::Construct(const Value& f, const Value& fileName, bool write, const Value& reader,
                              const Value& writer) {
  instance_.Call(declarations::kConstructOnFileOrStream, {f, fileName, Value::Boolean(write), reader, writer});
}

void QuorlinClient::Construct(const Value& f, const Value& fileName, bool write, const Value& reader,
                              const Value& writer, int32_t outBufferSize) {
  instance_.Call(declarations::kConstructWithBlockSize,
                 {f, fileName, Value::Boolean(write), reader, writer, Value::Integer(outBufferSize)});
}

void QuorlinClient::ConstructFromSource(const Value& f, const Value& source, const Value& writer) {
  instance_.Call(declarations::kConstructFromSource, {f, source, writer});
}

void QuorlinClient::Write(const std::string& bytes) { Write(host_.String(bytes)); }

void QuorlinClient::Write(const Value& data) { instance_.Call(write_, {data}); }

Value QuorlinClient::ReadChunk() { return instance_.Call(read_); }

std::optional<std::string> QuorlinClient::Read() {
  const Value chunk = ReadChunk();
  if (chunk.IsNil()) return std::nullopt;
  return std::string(chunk.Bytes());
}

void QuorlinClient::Close() { instance_.Call(declarations::kClose); }

void QuorlinClient::SetDecodedFilePermissions(const Value& decodedFile) {
  instance_.Call(declarations::kSetDecodedFilePermissions, {decodedFile});
}

int32_t QuorlinClient::ErrorValue() { return instance_.Get(errorValue_).AsInteger(); }

bool QuorlinClient::Eof() { return instance_.Get(eof_).AsBoolean(); }

std::optional<std::string> QuorlinClient::FileName() {
  const Value name = instance_.Get(declarations::kFileName.name);
  if (name.IsNil()) return std::nullopt;
  return std::string(name.Bytes());
}

}  // namespace standin
