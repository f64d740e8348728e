// The data that the engine's and the plug-in's encoding tests both encode,
// each with the exact text it must give.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorlin::test {

struct EncodingCase {
  const char* label;
  // Nothing: the plug-in is given a nil name, which it writes as an empty
  // one; the engine is given the empty name.
  std::optional<std::string> name;
  std::string data;
  int32_t outBufferSize;
  std::string text;
};

void PrintTo(const EncodingCase& c, std::ostream* out);

const std::vector<EncodingCase>& EncodingCases();

}  // namespace quorlin::test
