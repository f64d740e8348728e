#include "options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>
#include <string_view>

#include <quorlin.h>

#include "exit_status.h"
#include "name_checks.h"
#include "platform.h"

namespace tool {

namespace {

// What --version prints, under every name, in GNU's form: the program, the
// package and the version, then the copyright and the licence.
std::string VersionText(const std::string& program) {
  return program + " (quorlin) " QUORLIN_VERSION "\n"
         "Copyright (c) The Quorlin developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n";
}

constexpr const char* kExitStatus =
    "Exit status: 0 success, 1 damaged input (what was decoded is kept), 2 a usage\n"
    "error (a refused or existing name included), 3 a file that cannot be opened,\n"
    "read, written or closed.";

// What keeps NAME from standing in the begin line: the line ends at its first
// line end, no decoder takes a begin line without a name for one, and what
// decoding refuses would be written only to be refused.
std::string BeginLineNameFault(const std::string& name) {
  switch (FaultOfNameToWrite(name)) {
    case NameFault::kNone:
      break;
    case NameFault::kEmpty:
      return "the begin line needs a name";
    case NameFault::kLineEnd:
      return "a line end cannot be part of the name";
    case NameFault::kControlCharacter:
      return "a control character cannot be part of the name";
    case NameFault::kTooLong:
      return "the name is longer than the " + std::to_string(QUORLIN_MAX_NAME_LENGTH) + " bytes decoders keep";
    case NameFault::kNotAFileName:
      return "decoding takes " + ShownName(BaseName(name)) + " of the name, which is not a file name";
  }
  return "";
}

// What keeps FILE's base name, the default NAME, from the begin line. A base
// name that is no file name is a folder's, which fails as one when it is read.
std::string FileNameFault(const std::string& input) {
  switch (FaultOfNameToWrite(BaseName(input))) {
    case NameFault::kLineEnd:
      return "a line end cannot be part of the begin line's name: give one with -n";
    case NameFault::kControlCharacter:
      return "a control character cannot be part of the begin line's name: give one with -n";
    case NameFault::kTooLong:
      return "the begin line's name would be longer than the " + std::to_string(QUORLIN_MAX_NAME_LENGTH) +
             " bytes decoders keep: give one with -n";
    default:
      return "";
  }
}

constexpr int32_t kSmallestSize = 1;
constexpr int32_t kLargestSize = QUORLIN_MAX_BLOCK_SIZE;

// SIZE is decimal, leading zeros and all (010 is ten, as people count).
std::string SizeFault(const std::string& text) {
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos) {
    return text + " is not a number";
  }
  const size_t first = text.find_first_not_of('0', start);
  const std::string digits = first == std::string::npos ? "0" : text.substr(first);
  const bool inRange = start == 0 && digits.size() <= 4 && std::stoi(digits) >= kSmallestSize &&
                       std::stoi(digits) <= kLargestSize;
  if (inRange) return "";
  return text + " is not from " + std::to_string(kSmallestSize) + " to " + std::to_string(kLargestSize);
}

// "--version" prints the version and nothing else: with anything beside it,
// what is beside it is named.
const char* BesideTheVersion(int argc, const char* const* argv) {
  bool version = false;
  const char* other = nullptr;
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      version = true;
    } else if (other == nullptr) {
      other = argv[i];
    }
  }
  return version ? other : nullptr;
}

// An empty output name would fail only when the finished output is to take
// it, and an empty folder is no folder (an unset variable in a script, most
// likely); both are refused before any work.
const CLI::Validator kNonEmptyName(
    [](const std::string& name) { return name.empty() ? std::string("the name is empty") : std::string(); }, "");

// The help texts, in lines of at most 80 columns: each option's forms in a
// column of their own, what it does wrapped beside them.
constexpr size_t kHelpWidth = 80;
constexpr size_t kDescriptionColumn = 25;

struct HelpEntry {
  std::string forms;  // "-o, --output=OUT"; a long option alone is indented as if it had a short one
  std::string what;
};

std::string Wrapped(const std::string& text, size_t indent, size_t first) {
  std::string lines;
  std::string line;
  size_t column = first;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (!line.empty() && column + 1 + word.size() > kHelpWidth) {
      lines += line + "\n" + std::string(indent, ' ');
      line.clear();
      column = indent;
    }
    if (!line.empty()) {
      line += ' ';
      ++column;
    }
    line += word;
    column += word.size();
  }
  return lines + line + "\n";
}

std::string HelpText(const std::string& usage, const std::string& about, const std::string& listTitle,
                     const std::vector<HelpEntry>& entries, const std::string& after) {
  std::string text = usage + "\n\n" + Wrapped(about, 0, 0) + "\n" + listTitle + ":\n";
  for (const HelpEntry& entry : entries) {
    std::string line = "  " + entry.forms;
    if (line.size() + 2 > kDescriptionColumn) {
      text += line + "\n";
      line.clear();
    }
    line.resize(kDescriptionColumn, ' ');
    text += line + Wrapped(entry.what, kDescriptionColumn, kDescriptionColumn);
  }
  return text + "\n" + after + "\n" + kExitStatus + "\n";
}

const char* const kGeneralOptions =
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n";

std::string MainHelp() {
  return HelpText("Usage: quorlin encode [OPTION...] [FILE]\n"
                  "       quorlin decode [OPTION...] [FILE...]\n"
                  "       quorlin --help | --version",
                  "UU-encodes files and streams, and decodes UU text, in the classic form or the base64 one.",
                  "Commands",
                  {{"encode", "write FILE as UU text, or as base64 text with -m"},
                   {"decode", "write every file of UU or base64 text"}},
                  std::string("Options:\n") + kGeneralOptions + "\n'quorlin COMMAND --help' shows a command's options.");
}

std::string EncodeHelp() {
  return HelpText(
      "Usage: quorlin encode [OPTION...] [FILE]",
      "Writes FILE (standard input when it is absent or \"-\") as UU text, or as base64 text with -m, to standard "
      "output or OUT. The begin line carries FILE's permission bits.",
      "Options",
      {{"-o, --output=OUT", "where the text goes; standard output when absent or \"-\""},
       {"-n, --name=NAME", "the name in the begin line; FILE's base name by default, required for standard input"},
       {"-s, --size=SIZE",
        "bytes per block, 1 to 5958 (default 5760): the text leaves in one piece per block, and a multiple of 45 "
        "gives full lines only, any other size a short line after each block"},
       {"    --eol=lf|crlf|cr", std::string("line ends (default ") + SystemLineEndName() +
                                     "): lf or crlf give text every decoder reads, with \"`\" for zero values; cr "
                                     "gives the plug-in's own form"},
       {"-m, --base64", "write the base64 form (\"begin-base64\", lines of 60 characters, \"====\"), as uuencode -m "
                        "does"},
       {"-q, --quiet", "no progress display for long work"},
       {"-h, --help", "show this help and exit"}},
      "Options may come before or after FILE; \"--\" ends them.");
}

std::string DecodeHelp() {
  return HelpText(
      "Usage: quorlin decode [OPTION...] [FILE...]",
      "Decodes every block of UU or base64 text in each FILE in turn (standard input when there is none, or for "
      "\"-\") into a file of the name its begin line gives, or to OUT.",
      "Options",
      {{"-o, --output=OUT",
        "where the bytes go (\"-\" is standard output), whatever name the begin line gives; a further block is then "
        "an error; not with -d"},
       {"-d, --directory=DIR", "the folder for the files named in the begin lines (default: the current folder); not "
                               "with -o"},
       {"-f, --force", "replace what exists under a begin line's name in DIR"},
       {"-q, --quiet", "no progress display for long work"},
       {"-h, --help", "show this help and exit"}},
      "Options may come before or after FILE; \"--\" ends them.");
}

// The parser's messages in the tool's words: what is wrong, in small letters.
std::string InTheToolsWords(const CLI::ParseError& e) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // "The following argument(s) was (were) not expected: WORD ..."
    const size_t colon = what.find(": ");
    std::string word = colon == std::string::npos ? what : what.substr(colon + 2);
    word = word.substr(0, word.find(' '));
    if (word.size() > 1 && word[0] == '-') return "unknown option '" + word + "'";
    return "one FILE only: '" + word + "' is one too many";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
    return "-o (--output) and -d (--directory) cannot be given together";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // "--size: 1 required SIZE missing", or a value given to a flag.
    const std::string option = what.substr(0, what.find(':'));
    if (what.find("missing") != std::string::npos) return option + " needs a value";
    return option + " takes no value";
  }
  // Our own validators' words, after the option's name.
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return what;
  std::string text = what;
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// The line-end names --eol takes.
std::string LineEndFault(const std::string& name) {
  if (name == "lf" || name == "crlf" || name == "cr") return "";
  return name + " is not lf, crlf or cr";
}

// Usage errors take one line: what is wrong, and where help is.
int ReportUsageError(const std::string& where, const std::string& what) {
  std::string line = what;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  WriteToStandardError("quorlin: " + line + "; see '" + where + " --help'\n");
  return kUsageError;
}

int ReportUsageError(const CLI::App& app, const std::string& what) {
  std::string where = "quorlin";
  for (const CLI::App* command : app.get_subcommands()) {
    if (command->parsed()) where += " " + command->get_name();
  }
  return ReportUsageError(where, what);
}

// The parser reads "--output=" with nothing after the sign as "--output" and
// takes the next argument for its value: "--output= text.uu", as a script with
// an empty variable writes it, would write over text.uu. Such an argument
// before "--" is named here instead.
const char* ValueLeftEmpty(int argc, const char* const* argv) {
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view argument = argv[i];
    if (argument.size() > 3 && argument.substr(0, 2) == "--" && argument.find('=') == argument.size() - 1) {
      return argv[i];
    }
  }
  return nullptr;
}

// Help and the version are output like any other: a failed write is reported.
int PrintAnswer(const std::string& text) {
  std::string reason;
  if (!WriteAll(kStandardOutput, text.data(), text.size(), &reason)) {
    return Report(kFileError, "standard output", "cannot write: " + reason);
  }
  return kSuccess;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, const char* const* argv, int* exitStatus) {
  Options options;
  CLI::App app("", "quorlin");
  // On Windows the parser would take "/name" for an option, and a path from
  // the drive's top folder with it; the subcommands inherit this setting.
  app.allow_windows_style_options(false);
  // The parser finds these; the texts are the tool's own (below).
  app.set_version_flag("--version", "");
  // At most one; none is reported below, after an unknown option is named.
  app.require_subcommand(-1);

  // What each option does is told by the help texts above; the parser keeps
  // only the options' forms and checks.
  CLI::App* encode = app.add_subcommand("encode");
  encode->add_option("FILE", options.input)->check(kNonEmptyName);
  encode->add_option("-o,--output", options.output)->check(kNonEmptyName);
  encode->add_option("-n,--name", options.name)->check(CLI::Validator(BeginLineNameFault, ""));
  std::string sizeText;
  CLI::Option* size = encode->add_option("-s,--size", sizeText)->check(CLI::Validator(SizeFault, ""));
  std::string lineEnd = SystemLineEndName();
  encode->add_option("--eol", lineEnd)->check(CLI::Validator(LineEndFault, ""));
  encode->add_flag("-m,--base64", options.base64);
  encode->add_flag("-q,--quiet", options.quiet);

  CLI::App* decode = app.add_subcommand("decode");
  decode->add_option("FILE", options.inputs)->check(kNonEmptyName);
  CLI::Option* output = decode->add_option("-o,--output", options.output)->check(kNonEmptyName);
  decode->add_option("-d,--directory", options.directory)->check(kNonEmptyName)->excludes(output);
  decode->add_flag("-f,--force", options.force);
  decode->add_flag("-q,--quiet", options.quiet);

  if (argc > 1 && argv[1][0] != '-' && std::string(argv[1]) != "encode" && std::string(argv[1]) != "decode") {
    *exitStatus = ReportUsageError(app, std::string("unknown command '") + argv[1] + "'");
    return std::nullopt;
  }
  if (const char* other = BesideTheVersion(argc, argv)) {
    *exitStatus = ReportUsageError(app, std::string("--version takes nothing beside it, not '") + other + "'");
    return std::nullopt;
  }
  if (const char* argument = ValueLeftEmpty(argc, argv)) {
    const std::string command = argc > 1 && argv[1][0] != '-' ? std::string(" ") + argv[1] : std::string();
    *exitStatus = ReportUsageError("quorlin" + command, std::string(argument) + " gives no value");
    return std::nullopt;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    *exitStatus = PrintAnswer(encode->parsed() ? EncodeHelp() : decode->parsed() ? DecodeHelp() : MainHelp());
    return std::nullopt;
  } catch (const CLI::CallForVersion&) {
    *exitStatus = PrintAnswer(VersionText("quorlin"));
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    *exitStatus = ReportUsageError(app, InTheToolsWords(e));
    return std::nullopt;
  }
  if (!encode->parsed() && !decode->parsed()) {
    *exitStatus = ReportUsageError(app, "a command is needed: encode or decode");
    return std::nullopt;
  }
  options.command = encode->parsed() ? Command::kEncode : Command::kDecode;
  if (size->count() > 0) options.outBufferSize = std::stoi(sizeText);
  options.lineEnd = lineEnd == "lf" ? LineEnd::kLf : lineEnd == "crlf" ? LineEnd::kCrLf : LineEnd::kCr;
  if (options.command == Command::kEncode && options.input == "-" && !options.name) {
    *exitStatus = ReportUsageError(app, "encoding standard input needs a name: give one with -n");
    return std::nullopt;
  }
  // A base name is empty only for a folder, which fails as one when it is read.
  if (options.command == Command::kEncode && !options.name) {
    const std::string fault = FileNameFault(options.input);
    if (!fault.empty()) {
      *exitStatus = ReportUsageError(app, fault);
      return std::nullopt;
    }
  }
  return options;
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

#if defined(_WIN32)
std::string InSmallLetters(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
#endif

constexpr const char* kUuencodeUsage = "usage: uuencode [-m] [file] decode_pathname";
constexpr const char* kUudecodeUsage = "usage: uudecode [-o outfile] [file...]";

int PosixUsageError(const char* usage, const std::string& what) {
  WriteToStandardError(ProgramName() + ": " + what + "\n" + usage + "\n");
  return kUsageError;
}

constexpr const char* kUuencodeHelp =
    "Writes file (standard input when it is absent) as UU text on standard output,\n"
    "with decode_pathname as the name in its begin line, and file's mode.\n"
    "\n"
    "  -m         the base64 form (begin-base64, lines of 60 characters, ====)\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";
constexpr const char* kUudecodeHelp =
    "Decodes every file of each UU or base64 file in turn (standard input when there\n"
    "is none, or for \"-\") to the name its begin line gives, a path that may hold\n"
    "folders, beneath the current folder only: a path from the top folder, one\n"
    "through \"..\", or one through a symbolic link to a folder is refused, and no\n"
    "folder is made. \"/dev/stdout\" and \"-\" as the name are standard output.\n"
    "\n"
    "  -o outfile  the first file goes to outfile, any path (\"-\" or /dev/stdout:\n"
    "              standard output); a further file is an error\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

}  // namespace

PosixName PosixNameOf(const std::string& program) {
  std::string name = BaseName(program);
#if defined(_WIN32)
  name = InSmallLetters(name);
  if (EndsWith(name, ".exe")) name.resize(name.size() - 4);
#endif
  if (EndsWith(name, "uuencode")) return PosixName::kUuencode;
  if (EndsWith(name, "uudecode")) return PosixName::kUudecode;
  return PosixName::kNone;
}

// The utility syntax POSIX gives every utility: options first, each a "-"
// and letters, which may be grouped ("-mo out"); an option's value attached
// or apart; "--" ends the options; "-" alone is an operand.
std::optional<Options> ParsePosixOptions(PosixName utility, int argc, const char* const* argv, int* exitStatus) {
  const bool encoding = utility == PosixName::kUuencode;
  const char* usage = encoding ? kUuencodeUsage : kUudecodeUsage;
  SetProgramName(encoding ? "uuencode" : "uudecode");
  Options options;
  options.command = encoding ? Command::kEncode : Command::kDecode;
  options.posix = true;
  options.quiet = true;
  options.lineEnd = LineEnd::kLf;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;
    // GNU's long options that every utility has; any other is named whole.
    if (word.compare(0, 2, "--") == 0) {
      if (word == "--help") {
        *exitStatus = PrintAnswer(std::string(usage) + "\n" + (encoding ? kUuencodeHelp : kUudecodeHelp) + "\n" +
                                       kExitStatus + "\n");
      } else if (word == "--version") {
        *exitStatus = PrintAnswer(VersionText(ProgramName()));
      } else {
        *exitStatus = PosixUsageError(usage, "unknown option " + word);
      }
      return std::nullopt;
    }
    for (size_t at = 1; at < word.size(); ++at) {
      const char letter = word[at];
      if (encoding && letter == 'm') {
        options.base64 = true;
      } else if (!encoding && letter == 'o') {
        std::string value = word.substr(at + 1);
        if (value.empty()) {
          if (i + 1 >= argc) {
            *exitStatus = PosixUsageError(usage, "option -o needs a value");
            return std::nullopt;
          }
          value = argv[++i];
        }
        if (value.empty()) {
          *exitStatus = PosixUsageError(usage, "the output file's name is empty");
          return std::nullopt;
        }
        options.output = value;
        break;
      } else {
        *exitStatus = PosixUsageError(usage, std::string("unknown option -") + letter);
        return std::nullopt;
      }
    }
  }
  std::vector<std::string> operands(argv + i, argv + argc);
  for (const std::string& operand : operands) {
    if (operand.empty()) {
      *exitStatus = PosixUsageError(usage, "an operand is empty");
      return std::nullopt;
    }
  }
  if (!encoding) {
    options.inputs = operands;
    return options;
  }
  if (operands.empty() || operands.size() > 2) {
    *exitStatus = PosixUsageError(usage, operands.empty() ? "the decode_pathname operand is missing"
                                                          : "too many operands");
    return std::nullopt;
  }
  options.name = operands.back();
  if (operands.size() == 2) options.input = operands.front();
  const std::string fault = BeginLineNameFault(*options.name);
  if (!fault.empty()) {
    *exitStatus = PosixUsageError(usage, "decode_pathname: " + fault);
    return std::nullopt;
  }
  return options;
}

}  // namespace tool
