#include "portable_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tool {

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kEach = 0x0101010101010101ull;
constexpr size_t kFullLine = 62;  // "M", 60 characters, the line end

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
  // The plug-in's runs may end inside a line: a line short enough to be a
  // data line is kept whole until its end comes.
  if (pendingLength_ > 0) {
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const size_t take = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) + 1 : text.size();
    if (pendingLength_ + take <= kFullLine) {
      std::memcpy(pending_ + pendingLength_, text.data(), take);
      pendingLength_ += take;
      text.remove_prefix(take);
      if (cr == nullptr) return;
      ZeroUnusedCharacters(pending_, pendingLength_);
      WriteLines(std::string_view(pending_, pendingLength_));
    } else {
      WriteLines(std::string_view(pending_, pendingLength_));
      WriteLines(text.substr(0, take));
      text.remove_prefix(take);
    }
    pendingLength_ = 0;
    atLineStart_ = cr != nullptr;
  }
  while (!text.empty()) {
    // Full lines, 45 bytes in 60 characters, go through in one run.
    size_t run = 0;
    if (atLineStart_) {
      while (run + kFullLine <= text.size() && text[run] == 'M' && text[run + kFullLine - 1] == '\r') run += kFullLine;
    }
    if (run > 0) {
      WriteLines(text.substr(0, run));
      text.remove_prefix(run);
      continue;
    }
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const size_t length = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) + 1 : text.size();
    if (atLineStart_ && length <= kFullLine) {
      std::memcpy(pending_, text.data(), length);
      pendingLength_ = length;
      if (cr == nullptr) return;
      ZeroUnusedCharacters(pending_, pendingLength_);
      WriteLines(std::string_view(pending_, pendingLength_));
      pendingLength_ = 0;
    } else {
      WriteLines(text.substr(0, length));
    }
    atLineStart_ = cr != nullptr;
    text.remove_prefix(length);
  }
}

void PortableText::Finish() {
  if (pendingLength_ > 0) WriteLines(std::string_view(pending_, pendingLength_));
  pendingLength_ = 0;
}

void PortableText::ZeroUnusedCharacters(char* line, size_t length) {
  // A short data line ends in a whole group of four characters; those past
  // the last one its bytes need carry filler, which a strict decoder (such as
  // Python's binascii) takes for garbage. Zero values there read the same
  // everywhere.
  const int count = line[0] - ' ';
  if (count < 1 || count > 45 || length != 1 + 4 * static_cast<size_t>((count + 2) / 3) + 1) return;
  for (size_t i = 1 + static_cast<size_t>(count * 8 + 5) / 6; i + 1 < length; ++i) line[i] = ' ';
}

void PortableText::WriteLines(std::string_view text) {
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
