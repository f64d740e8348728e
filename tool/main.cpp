// quorlin: UU-encodes and decodes files and streams through the Quorlin
// plug-in, loaded into the stand-in host as an application would load it.
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "options.h"
#include "platform.h"
#include "progress.h"
#include "stand_in_host.h"

namespace tool {

int Report(int status, const std::string& subject, const std::string& what) {
  Progress::ClearForMessage();
  std::fprintf(stderr, "quorlin: %s: %s\n", subject.c_str(), what.c_str());
  return status;
}

namespace {

int Run(int argc, const char* const* argv) {
  int exitStatus = kSuccess;
  const auto options = ParseOptions(argc, argv, &exitStatus);
  if (!options) return exitStatus;

  UseBinaryStandardStreams();
  IgnoreBrokenPipe();
  // A long run makes millions of strings; dead ones are freed, not kept.
  standin::StandInHost host(standin::HostOptions{2024.0, {}, false});
  const std::string plugin = ExecutableDirectory() + QUORLIN_PLUGIN_FILE_NAME;
  std::string error;
  if (!host.Load(plugin, &error)) return Report(kFileError, plugin, "cannot load the plug-in: " + error);
  if (host.RegisteredClass() == nullptr) return Report(kFileError, plugin, "the plug-in registered no class");
  return options->command == Command::kEncode ? Encode(*options, host) : Decode(*options, host);
}

}  // namespace
}  // namespace tool

int main(int argc, char** argv) {
  try {
    return tool::Run(argc, argv);
  } catch (const std::exception& e) {
    return tool::Report(tool::kFileError, "internal error", e.what());
  }
}
