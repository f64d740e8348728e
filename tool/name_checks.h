// The checks of names that go into begin lines and come out of them, shared
// by every system; the system layer adds its own (platform.h).
#pragma once

#include <optional>
#include <string>

namespace tool {

// A name as a message shows it, in quotes: whole when it is short, otherwise
// its start and its length.
std::string ShownName(const std::string& name);

// What keeps a name from being written into a begin line, as a name that
// decoding gives back: empty, ended early by a line end, holding a control
// character, longer than decoders keep, or with no file name after its last
// folder separator ("", "." or "..").
enum class NameFault { kNone, kEmpty, kLineEnd, kControlCharacter, kTooLong, kNotAFileName };
NameFault FaultOfNameToWrite(const std::string& name);

// Why a begin line's name (its folders removed) does not become a file in a
// folder, when it does not.
std::optional<std::string> WhyBeginNameIsRefused(const std::string& name);

}  // namespace tool
