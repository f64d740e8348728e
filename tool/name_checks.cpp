#include "name_checks.h"

#include "platform.h"
#include "quorlin/coder.h"

namespace tool {

namespace {
constexpr size_t kShownWhole = 64;  // bytes of a name shown whole
constexpr size_t kShownStart = 40;  // bytes shown of a longer one

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }
}  // namespace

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
  if (HoldsControlCharacter(name)) return NameFault::kControlCharacter;
  if (name.size() > static_cast<size_t>(quorlin::kMaxNameLength)) return NameFault::kTooLong;
  const std::string base = BaseName(name);
  if (base.empty() || base == "." || base == "..") return NameFault::kNotAFileName;
  return NameFault::kNone;
}

std::optional<std::string> WhyBeginNameIsRefused(const std::string& name) {
  if (name.empty()) return std::string("the begin line names no file");
  if (HoldsControlCharacter(name)) return std::string("the name in the begin line holds a control character");
  if (name == "." || name == "..") return "the begin line names \"" + name + "\", which is not a file name";
  return WhySystemRefusesName(name);
}

}  // namespace tool
