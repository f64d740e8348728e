// The texts that the engine's and the plug-in's decoding tests both take,
// each with what decoding it gives. Each suite checks what its layer tells:
// the engine the begin line's name field, the plug-in its base name.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quorlin::test {

// "Cat" as one data line.
inline const std::string kCat = "#0V%T\r";

struct TextCase {
  const char* label;
  std::string text;
  std::string field;  // the begin line's name field; empty without a begin line
  std::string bytes;
  int32_t error;
};

void PrintTo(const TextCase& c, std::ostream* out);

const std::vector<TextCase>& DecodingCases();

// The name a decoder reports for a begin line's name field: what follows its
// last "/", "\" or ":", the separators of every system UU text comes from.
std::string FileNameOf(const std::string& field);

}  // namespace quorlin::test
