#include "command_line_windows.h"

#include <windows.h>

#include <algorithm>

#include "options.h"
#include "platform_windows.h"

namespace tool {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsWildcard(wchar_t c) { return c == L'*' || c == L'?'; }
bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::vector<CommandLineWord> SplitCommandLine(std::wstring_view line) {
  std::vector<CommandLineWord> words;
  size_t at = 0;
  // The program's name: no backslash is special in it.
  CommandLineWord program;
  if (at < line.size() && line[at] == L'"') {
    const size_t end = line.find(L'"', at + 1);
    program.text = line.substr(at + 1, (end == std::wstring_view::npos ? line.size() : end) - at - 1);
    at = end == std::wstring_view::npos ? line.size() : end + 1;
  }
  while (at < line.size() && !IsBlank(line[at])) program.text += line[at++];
  words.push_back(program);
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    CommandLineWord word;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      const wchar_t c = line[at];
      if (c == L'\\') {
        size_t backslashes = 0;
        while (at < line.size() && line[at] == L'\\') ++backslashes, ++at;
        if (at < line.size() && line[at] == L'"') {
          word.text.append(backslashes / 2, L'\\');
          if (backslashes % 2 == 1) {
            word.text += L'"';
            ++at;
          }
        } else {
          word.text.append(backslashes, L'\\');
        }
      } else if (c == L'"') {
        if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
          word.text += L'"';
          ++at;
        }
        quoted = !quoted;
        ++at;
      } else {
        if (!quoted && IsWildcard(c)) word.pattern = true;
        word.text += c;
        ++at;
      }
    }
    words.push_back(word);
  }
  return words;
}

namespace {

enum class WordKind { kProgram, kOption, kValue, kCommand, kFile, kName };

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// What each word is, by the syntax of the tool under its name; `ended` tells
// the words after "--".
std::vector<WordKind> KindsOf(const std::vector<std::string>& words, std::vector<bool>* ended) {
  std::vector<WordKind> kinds(words.size(), WordKind::kOption);
  ended->assign(words.size(), false);
  if (words.empty()) return kinds;
  kinds[0] = WordKind::kProgram;
  const PosixName utility = PosixNameOf(words[0]);
  bool optionsEnded = false;  // "--", or as POSIX has it the first operand
  bool afterDashes = false;
  bool commandSeen = utility != PosixName::kNone;
  std::vector<size_t> operands;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    (*ended)[i] = afterDashes;
    if (!optionsEnded && word == "--") {
      optionsEnded = afterDashes = true;
      continue;
    }
    if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      if (StartsWith(word, "--")) {
        const bool takesValue = utility == PosixName::kNone && word.find('=') == std::string::npos &&
                                (word == "--output" || word == "--name" || word == "--size" ||
                                 word == "--directory" || word == "--eol");
        if (takesValue && i + 1 < words.size()) kinds[++i] = WordKind::kValue;
        continue;
      }
      const char* valued = utility == PosixName::kNone ? "onsd" : utility == PosixName::kUudecode ? "o" : "";
      for (size_t at = 1; at < word.size(); ++at) {
        if (std::string_view(valued).find(word[at]) == std::string_view::npos) continue;
        if (at + 1 == word.size() && i + 1 < words.size()) kinds[++i] = WordKind::kValue;
        break;
      }
      continue;
    }
    if (utility != PosixName::kNone) optionsEnded = true;
    if (!commandSeen) {
      kinds[i] = WordKind::kCommand;
      commandSeen = true;
      continue;
    }
    kinds[i] = WordKind::kFile;
    operands.push_back(i);
  }
  // uuencode's last operand is the name for the begin line, not a file.
  if (utility == PosixName::kUuencode && !operands.empty()) kinds[operands.back()] = WordKind::kName;
  return kinds;
}

// One name of a folder's listing, regardless of case first, as Windows lists
// them; names equal but for case in the order of their characters.
bool ListedBefore(const std::wstring& a, const std::wstring& b) {
  const int order =
      CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
  if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
  return a < b;
}

bool SameCharacter(wchar_t a, wchar_t b) { return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// The units of the character at `at`: two for a surrogate pair.
size_t CharacterSize(std::wstring_view text, size_t at) {
  return IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
}

// How much of a path is its root, which holds no wildcard: "\\?\C:\",
// "\\?\UNC\server\share\", "\\server\share\", "C:\", "C:", "\".
size_t RootLength(std::wstring_view path) {
  const auto skipName = [&](size_t at) {
    while (at < path.size() && !IsSlash(path[at])) ++at;
    return at < path.size() ? at + 1 : at;
  };
  if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
      path[3] == L'\\') {
    if (path.compare(4, 4, L"UNC\\") == 0) return skipName(skipName(8));
    return skipName(4);
  }
  if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1])) return skipName(skipName(2));
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && IsSlash(path[2]) ? 3 : 2;
  return !path.empty() && IsSlash(path[0]) ? 1 : 0;
}

// The names in `folder` ("" for the current one; otherwise ending in a
// separator or a drive) that match `pattern`, sorted; folders alone when
// `foldersOnly`.
std::vector<std::wstring> MatchesIn(const std::wstring& folder, const std::wstring& pattern, bool foldersOnly) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  const std::wstring listing = SystemPath(Utf8Of(folder + L"*"));
  const HANDLE search =
      FindFirstFileExW(listing.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (name[0] == L'.' && pattern[0] != L'.') continue;
    if (foldersOnly && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    if (MatchesWildcards(pattern, name)) names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end(), ListedBefore);
  return names;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(SystemPath(Utf8Of(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::vector<bool> FileOperands(const std::vector<std::string>& words) {
  std::vector<bool> ended;
  const std::vector<WordKind> kinds = KindsOf(words, &ended);
  std::vector<bool> files(words.size(), false);
  for (size_t i = 0; i < words.size(); ++i) files[i] = kinds[i] == WordKind::kFile;
  return files;
}

std::vector<bool> HelpRequests(const std::vector<std::string>& words) {
  std::vector<bool> ended;
  const std::vector<WordKind> kinds = KindsOf(words, &ended);
  std::vector<bool> help(words.size(), false);
  for (size_t i = 1; i < words.size(); ++i) {
    help[i] = words[i] == "/?" && !ended[i] && kinds[i] != WordKind::kValue;
  }
  return help;
}

bool MatchesWildcards(std::wstring_view pattern, std::wstring_view name) {
  size_t p = 0, n = 0;
  // Where the last "*" stood, and the name where it was last tried.
  size_t star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == L'?') {
      ++p;
      n += CharacterSize(name, n);
    } else if (p < pattern.size() && SameCharacter(pattern[p], name[n])) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      resume += CharacterSize(name, resume);
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

std::vector<std::wstring> WildcardMatches(const std::wstring& pattern) {
  const size_t root = RootLength(pattern);
  // The names after the root, each with the separator written after it.
  struct Part {
    std::wstring name;
    std::wstring separator;
  };
  std::vector<Part> parts;
  for (size_t at = root; at < pattern.size();) {
    size_t end = at;
    while (end < pattern.size() && !IsSlash(pattern[end])) ++end;
    size_t next = end;
    while (next < pattern.size() && IsSlash(pattern[next])) ++next;
    parts.push_back({pattern.substr(at, end - at), pattern.substr(end, next - end)});
    at = next;
  }
  std::vector<std::wstring> paths = {pattern.substr(0, root)};
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    std::vector<std::wstring> longer;
    const bool wild = std::any_of(part.name.begin(), part.name.end(), IsWildcard);
    for (const std::wstring& path : paths) {
      if (!wild) {
        longer.push_back(path + part.name + part.separator);
        continue;
      }
      const bool last = i + 1 == parts.size();
      for (const std::wstring& name : MatchesIn(path, part.name, !last)) longer.push_back(path + name + part.separator);
    }
    paths = std::move(longer);
  }
  paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::wstring& path) { return !Exists(path); }),
              paths.end());
  return paths;
}

}  // namespace tool
