// The lines that open and close a block, as both decoders read them: the
// begin line of either form, with its mode field and name, and the UU end
// line.
#pragma once

#include <cstdint>
#include <cstring>

#include "quorlin/coder.h"

namespace quorlin {

struct BeginLine {
  int32_t nameStart;
  int32_t mode;  // -1 when the mode field is not octal
  TextForm form;
};

constexpr int32_t kMaxModeDigits = 4;

inline bool IsOctalDigit(uint8_t c) { return c >= '0' && c <= '7'; }

// The mode bits of an octal mode field, -1 when it is not one. Any number of
// digits, as a whole st_mode (100644) is written: the low twelve bits are
// kept as they go.
inline int32_t OctalValue(const uint8_t* digits, int32_t count) {
  int32_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsOctalDigit(digits[i])) return -1;
    value = (value * 8 + (digits[i] - '0')) & 07777;
  }
  return value;
}

inline bool LineStartsWith(const uint8_t* chars, int32_t length, const char* prefix, int32_t prefixLength) {
  return length > prefixLength && std::memcmp(chars, prefix, static_cast<size_t>(prefixLength)) == 0;
}

// "begin" or "begin-base64", a space, a mode field and a space, then the name
// field. The mode field is any three characters, or one to four octal digits
// as other encoders write modes such as 0644 or 44. Beyond those, as GNU's
// uudecode reads them: spaces before the mode field, a mode field of any
// number of octal digits (a whole st_mode, 100644), and spaces before the
// name, which are then not part of it.
inline bool MatchBeginLine(const uint8_t* chars, int32_t length, BeginLine* found) {
  int32_t modeStart = 0;
  TextForm form = TextForm::kUu;
  if (LineStartsWith(chars, length, "begin ", 6)) {
    modeStart = 6;
  } else if (LineStartsWith(chars, length, "begin-base64 ", 13)) {
    modeStart = 13;
    form = TextForm::kBase64;
  } else {
    return false;
  }
  const int32_t threeCharacterEnd = modeStart + 3;
  if (length > threeCharacterEnd && chars[threeCharacterEnd] == ' ') {
    *found = {threeCharacterEnd + 1, OctalValue(chars + modeStart, 3), form};
    return true;
  }
  for (int32_t end = modeStart + 1; end <= modeStart + kMaxModeDigits && end < length; ++end) {
    if (!IsOctalDigit(chars[end - 1])) break;
    if (chars[end] == ' ') {
      *found = {end + 1, OctalValue(chars + modeStart, end - modeStart), form};
      return true;
    }
  }
  int32_t pos = modeStart;
  while (pos < length && chars[pos] == ' ') ++pos;
  const int32_t digits = pos;
  while (pos < length && IsOctalDigit(chars[pos])) ++pos;
  if (pos == digits || pos >= length || chars[pos] != ' ') return false;
  const int32_t mode = OctalValue(chars + digits, pos - digits);
  while (pos < length && chars[pos] == ' ') ++pos;
  if (pos == length) return false;  // no name
  *found = {pos, mode, form};
  return true;
}

// The UU end line: one that ends in "end", in any case.
inline bool EndsInEnd(const uint8_t* chars, int32_t length) {
  if (length < 3) return false;
  const uint8_t* tail = chars + length - 3;
  return (tail[0] | 0x20) == 'e' && (tail[1] | 0x20) == 'n' && (tail[2] | 0x20) == 'd';
}

// The base64 end line: one that starts with "====".
inline bool StartsWithBase64End(const uint8_t* chars, int32_t length) {
  return length >= 4 && std::memcmp(chars, "====", 4) == 0;
}

}  // namespace quorlin
