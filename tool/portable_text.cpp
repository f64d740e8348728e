#include "portable_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>


namespace tool {

namespace {

constexpr size_t kFullLine = 62;  // "M", 60 characters, the line end

// The length of `text` up to and with the line end at `cr`, or all of it.
size_t LengthThrough(std::string_view text, const void* cr) {
  return cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) + 1 : text.size();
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

PortableText::PortableText(OutputBuffer& output, LineEnd lineEnd, unsigned mode, MapTextFn map, bool base64)
    : output_(output), lineEnd_(lineEnd), mode_(mode), map_(map), base64_(base64) {}

void PortableText::Write(std::string_view text) {
  if (!begun_) {
    begun_ = true;
    WriteBeginLine(text);
    return;
  }
  if (lineEnd_ == LineEnd::kCr) {
    output_.Append(text);
  } else if (base64_) {
    // The alphabet holds no space: the mapping changes the line ends alone.
    WriteLines(text);
  } else {
    WriteData(text);
  }
}

void PortableText::WriteBeginLine(std::string_view line) {
  // Spaces stay here: they separate the fields and may belong to the name.
  const std::string_view pluginStart = base64_ ? "begin-base64 644 " : "begin 644 ";
  std::string portable;
  if (line.substr(0, pluginStart.size()) == pluginStart) {
    char mode[32];
    if (base64_) {
      std::snprintf(mode, sizeof mode, "begin-base64 %o ", mode_ & 0777u);
    } else {
      std::snprintf(mode, sizeof mode, "begin %o ", mode_ & 0777u);
    }
    portable = mode;
    line.remove_prefix(pluginStart.size());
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
    const size_t take = LengthThrough(text, cr);
    if (pendingLength_ + take <= kFullLine) {
      HoldLinePart(text.substr(0, take), cr != nullptr);
      text.remove_prefix(take);
      if (cr == nullptr) return;
    } else {
      WriteLines(std::string_view(pending_, pendingLength_));
      WriteLines(text.substr(0, take));
      text.remove_prefix(take);
      pendingLength_ = 0;
    }
    atLineStart_ = cr != nullptr;
  }
  while (!text.empty()) {
    // Full lines, 45 bytes in 60 characters, go through in one run. The
    // plug-in starts no other line with "M"; were one to, the bytes would
    // still be mapped right, only its unused characters kept.
    size_t run = 0;
    if (atLineStart_) {
      const char* line = text.data();
      const size_t lines = text.size() / kFullLine;
      while (run + 4 <= lines && (line[run * kFullLine] == 'M') & (line[(run + 1) * kFullLine] == 'M') &
                                     (line[(run + 2) * kFullLine] == 'M') & (line[(run + 3) * kFullLine] == 'M')) {
        run += 4;
      }
      while (run < lines && line[run * kFullLine] == 'M') ++run;
      run *= kFullLine;
    }
    if (run > 0) {
      if (lineEnd_ == LineEnd::kCrLf) {
        WriteFullLinesWithCrLf(text.substr(0, run));
      } else {
        WriteLines(text.substr(0, run));
      }
      text.remove_prefix(run);
      continue;
    }
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const size_t length = LengthThrough(text, cr);
    if (atLineStart_ && length <= kFullLine) {
      HoldLinePart(text.substr(0, length), cr != nullptr);
      if (cr == nullptr) return;
    } else {
      WriteLines(text.substr(0, length));
    }
    atLineStart_ = cr != nullptr;
    text.remove_prefix(length);
  }
}

void PortableText::HoldLinePart(std::string_view part, bool ended) {
  std::memcpy(pending_ + pendingLength_, part.data(), part.size());
  pendingLength_ += part.size();
  if (!ended) return;
  ZeroUnusedCharacters(pending_, pendingLength_);
  WriteLines(std::string_view(pending_, pendingLength_));
  pendingLength_ = 0;
}

void PortableText::Finish() {
  if (pendingLength_ > 0) WriteLines(std::string_view(pending_, pendingLength_));
  pendingLength_ = 0;
}

void PortableText::WriteFullLinesWithCrLf(std::string_view lines) {
  // Each line is mapped as 64 bytes, two past its end; its line end then
  // goes over them, and the next line over what is left.
  constexpr size_t kMapped = 64;
  for (size_t at = 0; at < lines.size(); at += kFullLine) {
    size_t given = 0;
    char* room = output_.Room(kMapped, &given);
    if (given == kMapped && at + kMapped <= lines.size()) {
      map_(lines.data() + at, kMapped, room, false);
      room[kFullLine - 1] = '\r';
      room[kFullLine] = '\n';
      output_.Commit(kFullLine + 1);
    } else {
      WriteLines(lines.substr(at, kFullLine));
    }
  }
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
      map_(text.data() + done, given, room, lineFeeds);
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
