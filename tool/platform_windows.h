// What the Windows layer has beyond platform.h, for its tests.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tool {

// Text between the rest of the tool's UTF-8 and Windows' wide characters.
std::wstring WideOf(const std::string& text);
std::string Utf8Of(std::wstring_view text);

// A path for the wide file functions. One longer than the plain form takes is
// made whole ("." and "..", forward slashes and the current folder resolved,
// as the plain form does) and given in the "\\?\" form, which has no limit.
std::wstring SystemPath(const std::string& path);

// The command line's words, as CommandLineWords gives them, from the line
// Windows holds: "/?" is "--help" (for uuencode and uudecode placed first,
// where their options are), and each FILE operand holding a wildcard outside
// quotes is the files it matches, sorted, unless a file has that very name.
// A pattern that matches nothing stays, and is noted in `unmatched`.
std::vector<std::string> WordsOfCommandLine(std::wstring_view line, std::vector<std::string>* unmatched);

// How a run stopped by Ctrl+C, Ctrl+Break or the console's closing ends, as
// Windows ends any console program on Ctrl+C.
constexpr DWORD kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The console control handler, installed with the first temporary file: on
// Ctrl+C, Ctrl+Break or the console's closing it removes the temporary file
// (the old file keeps its place) and ends the tool with kInterruptedStatus.
// It returns only for the events it leaves to the next handler.
BOOL WINAPI StopOnConsoleEvent(DWORD event);

}  // namespace tool
