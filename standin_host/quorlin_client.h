// Application code's view of the Quorlin class: typed calls that go through
// the registered declarations exactly as a host application's calls would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "class_declarations.h"
#include "stand_in_host.h"

namespace standin {

namespace declarations = quorlin::class_declarations;

class QuorlinClient {
 public:
  explicit QuorlinClient(StandInHost& host);

  void Construct(const Value& f, const Value& fileName, bool write, const Value& reader, const Value& writer);
  void Construct(const Value& f, const Value& fileName, bool write, const Value& reader, const Value& writer,
                 int32_t outBufferSize);
  void ConstructFromSource(const Value& f, const Value& source, const Value& writer);

  void Write(const std::string& bytes);
  void Write(const Value& data);
  std::optional<std::string> Read();  // nothing for nil
  Value ReadChunk();                  // the same, without copying the bytes
  void Close();
  void SetDecodedFilePermissions(const Value& decodedFile);

  int32_t ErrorValue();
  bool Eof();
  std::optional<std::string> FileName();  // nothing for nil

  Instance& instance() { return instance_; }

 private:
  StandInHost& host_;
  Instance instance_;
  Instance::Method write_;
  Instance::Method read_;
  const HostPropertyDefinition* errorValue_;
  const HostPropertyDefinition* eof_;
};

}  // namespace standin
