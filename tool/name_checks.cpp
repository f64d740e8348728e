#include "name_checks.h"

#include "platform.h"
#include "quorlin.h"

namespace tool {

namespace {
constexpr size_t kShownWhole = 64;  // bytes of a name shown whole
constexpr size_t kShownStart = 40;  // bytes shown of a longer one

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Characters beyond ASCII that a terminal obeys or that reorder what follows
// them: C1 controls, the bidirectional embeddings and overrides, the line and
// paragraph separators, the bidirectional isolates.
bool IsUnshownCharacter(uint32_t character) {
  return (character >= 0x80 && character <= 0x9F) || (character >= 0x2028 && character <= 0x2029) ||
         (character >= 0x202A && character <= 0x202E) || (character >= 0x2066 && character <= 0x2069);
}
}  // namespace

size_t Utf8Sequence(std::string_view bytes, uint32_t* character) {
  if (bytes.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  *character = value;
  return length;
}

bool NameHoldsControlCharacter(std::string_view name) {
  if (HoldsControlCharacter(name)) return true;
  for (size_t at = 0; at < name.size();) {
    uint32_t character = 0;
    const size_t length = static_cast<unsigned char>(name[at]) < 0x80 ? 0 : Utf8Sequence(name.substr(at), &character);
    if (length == 0) {
      ++at;
      continue;
    }
    if (IsUnshownCharacter(character)) return true;
    at += length;
  }
  return false;
}

std::string ShownName(const std::string& name) {
  if (name.size() <= kShownWhole) return "\"" + name + "\"";
  // Cut before a character, not inside one written in UTF-8.
  size_t cut = kShownStart;
  while (cut > 0 && IsContinuationByte(name[cut])) --cut;
  return "\"" + name.substr(0, cut) + "...\" (" + std::to_string(name.size()) + " bytes)";
}

NameFault FaultOfNameToWrite(const std::string& name) {
  if (name.empty()) return NameFault::kEmpty;
  if (name.find_first_of("\r\n") != std::string::npos) return NameFault::kLineEnd;
  if (NameHoldsControlCharacter(name)) return NameFault::kControlCharacter;
  if (name.size() > static_cast<size_t>(QUORLIN_MAX_NAME_LENGTH)) return NameFault::kTooLong;
  const std::string base = BaseName(name);
  if (base.empty() || base == "." || base == "..") return NameFault::kNotAFileName;
  return NameFault::kNone;
}

std::optional<std::string> WhyBeginNameIsRefused(const std::string& name) {
  if (name.empty()) return std::string("the begin line names no file");
  if (NameHoldsControlCharacter(name)) return std::string("the name in the begin line holds a control character");
  if (name == "." || name == "..") return "the begin line names \"" + name + "\", which is not a file name";
  return WhySystemRefusesName(name);
}

std::optional<std::string> WhyBeginPathIsRefused(const std::string& path) {
  // The whole name first: a control character anywhere, even in a folder.
  if (path.empty() || NameHoldsControlCharacter(path)) return WhyBeginNameIsRefused(path);
  if (auto refused = WhySystemRefusesPath(path)) return refused;
  const std::string_view separators = FolderSeparators();
  if (separators.find(path[0]) != std::string_view::npos) {
    return "the begin line names " + ShownName(path) +
           ", a path from the top folder, and uudecode writes only beneath the current folder";
  }
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of(separators, start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) {
      return "the begin line names " + ShownName(path) +
             ", which leads up out of the current folder, and uudecode writes only beneath it";
    }
    start = end + 1;
  }
  const std::string base = BaseName(path);
  if (base.empty()) return "the begin line names no file, only the folder " + ShownName(path);
  return WhyBeginNameIsRefused(base);
}

}  // namespace tool
