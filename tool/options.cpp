#include "options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "exit_status.h"
#include "platform.h"

namespace tool {

namespace {

constexpr const char* kExitStatus =
    "Exit status: 0 success, 1 damaged input (what was decoded is kept), 2 usage error\n"
    "(a refused or existing name included), 3 a file that cannot be read, written or closed.";

// What keeps a name from standing in the begin line: the line ends at its
// first line end, and no decoder takes a begin line without a name for one.
bool HoldsLineEnd(const std::string& name) { return name.find_first_of("\r\n") != std::string::npos; }

std::string BeginLineNameFault(const std::string& name) {
  if (name.empty()) return "the begin line needs a name";
  if (HoldsLineEnd(name)) return "a line end cannot be part of the name";
  return "";
}

// An empty output name would fail only when the finished output is to take
// it, and an empty folder is no folder (an unset variable in a script, most
// likely); both are refused before any work.
const CLI::Validator kNonEmptyName(
    [](const std::string& name) { return name.empty() ? std::string("the name is empty") : std::string(); }, "");

void AddQuiet(CLI::App& command, Options& options) {
  command.add_flag("-q,--quiet", options.quiet, "no progress display for long work");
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
int PrintAnswer(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream answer;
  const int status = app.exit(e, answer);
  const std::string text = answer.str();
  std::string reason;
  if (!WriteAll(kStandardOutput, text.data(), text.size(), &reason)) {
    return Report(kFileError, "standard output", "cannot write: " + reason);
  }
  return status;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, const char* const* argv, int* exitStatus) {
  Options options;
  CLI::App app("UU-encodes files and streams, and decodes UU text.", "quorlin");
  // On Windows the parser would take "/name" for an option, and a path from
  // the drive's top folder with it; the subcommands inherit this setting.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "quorlin " QUORLIN_VERSION);
  app.require_subcommand(1);
  app.footer(kExitStatus);

  CLI::App* encode = app.add_subcommand("encode", "write FILE as UU text");
  encode->add_option("FILE", options.input, "the file to encode; standard input when absent or \"-\"")->type_name("");
  encode->add_option("-o,--output", options.output, "where the text goes; standard output when absent or \"-\"")
      ->type_name("OUT")
      ->check(kNonEmptyName);
  encode->add_option("-n,--name", options.name,
                     "the name in the begin line; FILE's base name by default, required for standard input")
      ->type_name("NAME")
      ->check(CLI::Validator(BeginLineNameFault, ""));
  encode
      ->add_option("-s,--size", options.outBufferSize,
                   "bytes per block, 1 to 5958 (default 5760): the text leaves in one piece per block, and a "
                   "multiple of 45 gives full lines only, any other size a short line after each block")
      ->type_name("SIZE")
      ->check(CLI::Range(1, 5958));
  std::string lineEnd = SystemLineEndName();
  encode
      ->add_option("--eol", lineEnd,
                   std::string("line ends: lf or crlf give text every decoder reads, with \"`\" for zero values; cr "
                               "gives the plug-in's own form (default ") +
                       SystemLineEndName() + ")")
      ->type_name("lf|crlf|cr")
      ->check(CLI::IsMember({"lf", "crlf", "cr"}).description(""));
  AddQuiet(*encode, options);
  encode->footer(kExitStatus);

  CLI::App* decode = app.add_subcommand("decode", "write the bytes of UU text");
  decode->add_option("FILE", options.input, "the UU text; standard input when absent or \"-\"")->type_name("");
  CLI::Option* output =
      decode->add_option("-o,--output", options.output, "where the bytes go (\"-\" is standard output)")
          ->type_name("OUT")
          ->check(kNonEmptyName);
  decode
      ->add_option("-d,--directory", options.directory,
                   "the folder for the file named in the begin line (default: the current folder)")
      ->type_name("DIR")
      ->check(kNonEmptyName)
      ->excludes(output);
  decode->add_flag("-f,--force", options.force, "replace what exists under the begin line's name in DIR");
  AddQuiet(*decode, options);
  decode->footer(kExitStatus);

  if (argc > 1 && argv[1][0] != '-' && std::string(argv[1]) != "encode" && std::string(argv[1]) != "decode") {
    *exitStatus = ReportUsageError(app, std::string("unknown command '") + argv[1] + "'");
    return std::nullopt;
  }
  if (const char* argument = ValueLeftEmpty(argc, argv)) {
    const std::string command = argc > 1 && argv[1][0] != '-' ? std::string(" ") + argv[1] : std::string();
    *exitStatus = ReportUsageError("quorlin" + command, std::string(argument) + " gives no value");
    return std::nullopt;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    *exitStatus = PrintAnswer(app, e);
    return std::nullopt;
  } catch (const CLI::CallForAllHelp& e) {
    *exitStatus = PrintAnswer(app, e);
    return std::nullopt;
  } catch (const CLI::CallForVersion& e) {
    *exitStatus = PrintAnswer(app, e);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    *exitStatus = ReportUsageError(app, e.what());
    return std::nullopt;
  }
  options.command = encode->parsed() ? Command::kEncode : Command::kDecode;
  options.lineEnd = lineEnd == "lf" ? LineEnd::kLf : lineEnd == "crlf" ? LineEnd::kCrLf : LineEnd::kCr;
  if (options.command == Command::kEncode && options.input == "-" && !options.name) {
    *exitStatus = ReportUsageError(app, "encoding standard input needs a name: give one with -n");
    return std::nullopt;
  }
  // A base name is empty only for a folder, which fails as one when it is read.
  if (options.command == Command::kEncode && !options.name && HoldsLineEnd(BaseName(options.input))) {
    *exitStatus = ReportUsageError(app, "a line end cannot be part of the begin line's name: give one with -n");
    return std::nullopt;
  }
  return options;
}

}  // namespace tool
