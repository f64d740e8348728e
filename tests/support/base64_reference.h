// The base64 form's data lines made bit by bit, independently of the engine:
// 60 characters a line, the last group padded with "=", each line ended by
// `end`.
#pragma once

#include <string>

namespace quorlin::test {

inline std::string ReferenceBase64Lines(const std::string& data, const std::string& end = "\r") {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string chars;
  for (size_t bit = 0; bit < 8 * data.size(); bit += 6) {
    unsigned value = 0;
    for (size_t b = bit; b < bit + 6; ++b) {
      const unsigned byte = b / 8 < data.size() ? static_cast<unsigned char>(data[b / 8]) : 0u;
      value = value << 1 | ((byte >> (7 - b % 8)) & 1u);
    }
    chars += kAlphabet[value];
  }
  while (chars.size() % 4 != 0) chars += '=';
  std::string lines;
  for (size_t at = 0; at < chars.size(); at += 60) lines += chars.substr(at, 60) + end;
  return lines;
}

// A whole text of the base64 form.
inline std::string ReferenceBase64Text(const std::string& data, const std::string& name,
                                       const std::string& end = "\r") {
  return "begin-base64 644 " + name + end + ReferenceBase64Lines(data, end) + "====" + end;
}

}  // namespace quorlin::test
