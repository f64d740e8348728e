#include "portable_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tool {

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kEach = 0x0101010101010101ull;

// 0x80 in every byte of `word` that equals `byte`, 0 in every other byte
// (exact: no carry crosses from one byte into the next).
inline uint64_t BytesEqualTo(uint64_t word, uint8_t byte) {
  const uint64_t x = word ^ (kEach * byte);
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

std::string_view LineEndText(LineEnd lineEnd) {
  switch (lineEnd) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      break;
  }
  return "\r";
}

}  // namespace

void MapDataText(const char* in, size_t size, char* out, bool lineFeeds) {
  // Eight bytes at a time: ' ' ^ 0x40 is '`', '\r' ^ 0x07 is '\n'.
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    uint64_t flip = BytesEqualTo(word, ' ') >> 1;
    if (lineFeeds) flip |= (BytesEqualTo(word, '\r') >> 7) * 0x07;
    word ^= flip;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < size; ++i) {
    const char c = in[i];
    out[i] = c == ' ' ? '`' : lineFeeds && c == '\r' ? '\n' : c;
  }
}

PortableText::PortableText(OutputBuffer& output, LineEnd lineEnd, unsigned mode)
    : output_(output), lineEnd_(lineEnd), mode_(mode) {}

void PortableText::Write(std::string_view text) {
  if (!begun_) {
    begun_ = true;
    WriteBeginLine(text);
    return;
  }
  if (lineEnd_ == LineEnd::kCr) {
    output_.Append(text);
  } else {
    WriteData(text);
  }
}

void PortableText::WriteBeginLine(std::string_view line) {
  // Spaces stay here: they separate the fields and may be part of the name.
  static constexpr std::string_view kPluginStart = "begin 644 ";
  std::string portable;
  if (line.substr(0, kPluginStart.size()) == kPluginStart) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "begin %o ", mode_ & 0777u);
    portable = mode;
    line.remove_prefix(kPluginStart.size());
  }
  if (!line.empty() && line.back() == '\r') {
    portable.append(line.substr(0, line.size() - 1));
    portable.append(LineEndText(lineEnd_));
  } else {
    portable.append(line);
  }
  output_.Append(portable);
}

void PortableText::WriteData(std::string_view text) {
  const bool lineFeeds = lineEnd_ == LineEnd::kLf;
  while (!text.empty()) {
    // With CR LF each line end grows by a byte: the text goes line by line.
    size_t run = text.size();
    const void* cr = lineFeeds ? nullptr : std::memchr(text.data(), '\r', text.size());
    if (cr != nullptr) run = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    for (size_t done = 0; done < run;) {
      size_t given = 0;
      char* room = output_.Room(run - done, &given);
      MapDataText(text.data() + done, given, room, lineFeeds);
      output_.Commit(given);
      done += given;
    }
    text.remove_prefix(run);
    if (cr != nullptr) {
      output_.Append("\r\n");
      text.remove_prefix(1);
    }
  }
}

}  // namespace tool
