// The command line on Windows, where the program splits it itself and no
// shell expands wildcards: split as the C run-time splits it, "/?" taken for
// "--help", and the wildcards of FILE operands expanded as ports of Unix
// tools expand them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tool {

// A word of the command line, and whether it holds "*" or "?" outside
// quotes: a pattern to expand, where it is a FILE operand.
struct CommandLineWord {
  std::wstring text;
  bool pattern = false;
};

// Splits a command line as CommandLineToArgvW does: the program's name up to
// the first space or within its quotes; then words between spaces and tabs,
// where quotes group and 2n backslashes before a quote give n, 2n+1 give n
// and the quote itself, and "" inside quotes gives a quote and ends them.
std::vector<CommandLineWord> SplitCommandLine(std::wstring_view line);

// Which words (in UTF-8; the program's name first) are FILE operands, by the
// syntax of the tool under the name it was started by: `quorlin encode` and
// `decode`'s operands after the command, `uudecode`'s operands, `uuencode`'s
// first of two. Option values, the command, the name of uuencode's begin line
// and anything after "--" that is no operand are not.
std::vector<bool> FileOperands(const std::vector<std::string>& words);

// Whether a word, not an option's value, is "/?", Windows' way to ask for
// help: the words where it stands.
std::vector<bool> HelpRequests(const std::vector<std::string>& words);

// Whether `name` matches `pattern`, where "*" stands for any characters and
// "?" for one, regardless of case as Windows compares names.
bool MatchesWildcards(std::wstring_view pattern, std::wstring_view name);

// The paths that `pattern` matches, folder after folder (a wildcard may stand
// in any of its names), sorted as Windows lists names, regardless of case. A
// name that starts with a dot is matched only by a pattern that does too, as
// on Unix; "." and ".." never. The paths keep the pattern's form: relative
// where it is, its separators as written.
std::vector<std::wstring> WildcardMatches(const std::wstring& pattern);

}  // namespace tool
