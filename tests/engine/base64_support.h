// What the base64 tests share: an encoder of that form on a test stream, a
// reference of the text and of its flushes, and a text's data lines wrapped
// anew.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base64_reference.h"
#include "fake_stream.h"
#include "quorlin/coder.h"

namespace quorlin::test {

inline void OpenBase64Encoder(Coder& record, FakeStream& stream, const std::string& name,
                              int32_t outBufferSize = kDefaultBlockSize) {
  record.outBufferSize = outBufferSize;
  ResetCoder(record, true);
  ChooseKernels(record, stream.kernels);
  OpenChannel(record, ChannelOf(stream));
  BeginEncodingBase64(record, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int32_t>(name.size()));
}

inline std::string EncodeBase64ToText(const std::string& data, const std::string& name,
                                      int32_t outBufferSize = kDefaultBlockSize, const std::vector<size_t>& pieces = {},
                                      KernelKind kernels = FastestKernels().kind) {
  auto record = NewRecord();
  FakeStream stream;
  stream.kernels = kernels;
  OpenBase64Encoder(*record, stream, name, outBufferSize);
  WriteInPieces(*record, data, pieces);
  CoderClose(*record);
  return Joined(stream.writes);
}

// The writes of an encoder of block size `size`: the begin line; the text
// handed over before each group that would bring what is held to `size`
// characters (a group after a flush always goes in); the rest; "====".
inline std::vector<std::string> ReferenceBase64Writes(const std::string& data, const std::string& name, int32_t size) {
  std::vector<std::string> writes = {"begin-base64 644 " + name + "\r"};
  const std::string lines = ReferenceBase64Lines(data);
  std::string held;
  for (size_t at = 0; at < lines.size();) {
    if (lines[at] == '\r') {
      held += '\r';
      ++at;
      continue;
    }
    if (!held.empty() && static_cast<int32_t>(held.size()) + 4 >= size) {
      writes.push_back(held);
      held.clear();
    }
    held += lines.substr(at, 4);
    at += 4;
  }
  if (!held.empty()) writes.push_back(held);
  writes.push_back("====\r");
  return writes;
}

// A base64 text of the encoder's (carriage returns) with its data lines cut
// anew into lines of `length` characters, every line ended by `end`.
inline std::string Rewrapped(const std::string& text, size_t length, const std::string& end) {
  const size_t bodyStart = text.find('\r') + 1;
  const size_t endLine = text.rfind("====\r");
  std::string chars;
  for (size_t i = bodyStart; i < endLine; ++i) {
    if (text[i] != '\r') chars += text[i];
  }
  std::string out = text.substr(0, bodyStart - 1) + end;
  for (size_t at = 0; at < chars.size(); at += length) out += chars.substr(at, length) + end;
  return out + "====" + end;
}

}  // namespace quorlin::test
