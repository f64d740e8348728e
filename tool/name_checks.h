// The checks of names that go into begin lines and come out of them, shared
// by every system; the system layer adds its own (platform.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tool {

// A name as a message shows it, in quotes: whole when it is short, otherwise
// its start and its length.
std::string ShownName(const std::string& name);

// The length of the UTF-8 sequence at the start of `bytes` (a shortest form,
// no surrogate half) and the character it encodes, or 0 when it is none.
size_t Utf8Sequence(std::string_view bytes, uint32_t* character);

// Whether a name holds a character that a terminal obeys, or that makes a
// name show as another, on every system: the system's own controls
// (HoldsControlCharacter: C0 and DEL, and on POSIX a lone byte 0x80 to 0x9F),
// and, written in UTF-8, the C1 controls (U+0080 to U+009F), the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066
// to U+2069: "a\u202Etxt.exe" shows as "aexe.txt") and the line and
// paragraph separators (U+2028, U+2029).
bool NameHoldsControlCharacter(std::string_view name);

// What keeps a name from being written into a begin line, as a name that
// decoding gives back: empty, ended early by a line end, holding a control
// character, longer than decoders keep, or with no file name after its last
// folder separator ("", "." or "..").
enum class NameFault { kNone, kEmpty, kLineEnd, kControlCharacter, kTooLong, kNotAFileName };
NameFault FaultOfNameToWrite(const std::string& name);

// Why a begin line's name (its folders removed) does not become a file in a
// folder, when it does not.
std::optional<std::string> WhyBeginNameIsRefused(const std::string& name);

// Why a begin line's whole name, folders and all, is not written beneath the
// current folder, as uudecode writes it, when it is not: what
// WhyBeginNameIsRefused refuses of it or of its file name, a path from the
// top folder, ".." as any of its folders, and what the system refuses of a
// path (WhySystemRefusesPath). One clause, without the advice that follows.
std::optional<std::string> WhyBeginPathIsRefused(const std::string& path);

}  // namespace tool
