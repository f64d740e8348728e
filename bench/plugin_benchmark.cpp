// The plug-in as a host application drives it, in bytes per second of raw
// data, beside the engine alone (coder_benchmark.cpp), so that what the
// binding costs shows as the ratio of the two. The plug-in library is loaded
// into the stand-in host, as the quorlin tool loads it: encoding writes the
// application's data, held in host strings, with Write, and the plug-in hands
// its text to a writer object; decoding takes chunks with Read from an
// instance whose reader object answers from the text in memory. The plug-in
// uses the fastest kernels the processor has, so its figures compare with the
// engine's for those kernels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <filesystem>
#endif

#include "bench_data.h"
#include "quorlin_client.h"
#include "stand_in_host.h"

namespace quorlin::bench {
namespace {

using standin::Value;

// The pieces of the tool: each Write takes 64 KiB, and the reader answers
// 64 KiB at a time.
constexpr size_t kPieceSize = 64 * 1024;

// The plug-in is built beside this program; QUORLIN_BENCH_PLUGIN names
// another build of it, so that two builds are timed under the same host.
std::string PluginPath() {
  if (const char* other = std::getenv("QUORLIN_BENCH_PLUGIN"); other != nullptr && *other != '\0') return other;
#if defined(_WIN32)
  char self[MAX_PATH];
  const std::string program(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  return program.substr(0, program.find_last_of("\\/") + 1) + QUORLIN_PLUGIN_FILE_NAME;
#else
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / QUORLIN_PLUGIN_FILE_NAME).string();
#endif
}

// Whether the host's strings are spread over the places of a 64-byte line
// (Ledger): so unless QUORLIN_BENCH_SPREAD is 0. The plug-in's text is copied
// into a string at every run or chunk, and that copy's speed turns on where
// the string lies against the plug-in's buffer; at one place, two builds
// whose buffers lie differently would be timed by that alone.
bool SpreadStrings() {
  const char* spread = std::getenv("QUORLIN_BENCH_SPREAD");
  return spread == nullptr || std::string(spread) != "0";
}

// One host for the program, with the plug-in loaded once, as a host loads it
// (nullptr, and `why` said, when it does not load). Dead strings are freed,
// as in the tool: a run makes millions of them.
standin::StandInHost* Host(std::string* why) {
  static std::string error;
  static standin::StandInHost* const host = []() -> standin::StandInHost* {
    auto* made = new standin::StandInHost(standin::HostOptions{2024.0, {}, false, SpreadStrings()});
    if (!made->Load(PluginPath(), &error)) {
      error = "cannot load the plug-in: " + error;
    } else if (made->RegisteredClass() == nullptr) {
      error = "the plug-in registered no class";
    } else {
      return made;
    }
    delete made;
    return nullptr;
  }();
  *why = error;
  return host;
}

// The plug-in's own text of Data(), in its default form (blocks of 5,760
// bytes, carriage returns), made once by the plug-in itself.
const std::string& Text(standin::StandInHost& host) {
  static const std::string text = [&] {
    std::string all;
    const Value writer = host.Writer([&](std::string_view piece) { all.append(piece); });
    standin::QuorlinClient quorlin(host);
    quorlin.Construct(Value(), host.String("bench.bin"), true, Value(), writer);
    quorlin.Write(host.String(Data()));
    quorlin.Close();
    // Empty when the plug-in failed, which the benchmarks report.
    return quorlin.ErrorValue() == 0 ? all : std::string();
  }();
  return text;
}

// Decodes all of Text() through the plug-in; every chunk is handed to `take`.
template <typename Take>
bool DecodeText(standin::StandInHost& host, const Value& reader, size_t& pos, Take take) {
  pos = 0;
  standin::QuorlinClient quorlin(host);
  quorlin.Construct(Value(), Value(), false, reader, Value());
  // Read gives nil once EOF is set.
  for (Value chunk = quorlin.ReadChunk(); !chunk.IsNil(); chunk = quorlin.ReadChunk()) take(chunk.Bytes());
  const bool clean = quorlin.Eof() && quorlin.ErrorValue() == 0;
  quorlin.Close();
  return clean;
}

void PluginEncode(benchmark::State& state) {
  std::string why;
  standin::StandInHost* const loaded = Host(&why);
  if (loaded == nullptr) return state.SkipWithError(why.c_str());
  standin::StandInHost& host = *loaded;
  // The application's data, already in host strings, as Write takes it.
  std::vector<Value> pieces;
  for (size_t at = 0; at < kDataSize; at += kPieceSize) {
    pieces.push_back(host.String(std::string_view(Data()).substr(at, kPieceSize)));
  }
  size_t written = 0;
  const Value writer = host.Writer([&](std::string_view text) { written += text.size(); });
  const Value name = host.String("bench.bin");
  for (auto _ : state) {
    written = 0;
    standin::QuorlinClient quorlin(host);
    quorlin.Construct(Value(), name, true, Value(), writer);
    for (const Value& piece : pieces) quorlin.Write(piece);
    quorlin.Close();
    if (quorlin.ErrorValue() != 0) return state.SkipWithError("the plug-in failed to encode");
    benchmark::DoNotOptimize(written);
  }
  if (written != Text(host).size()) return state.SkipWithError("wrote a text of the wrong size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void PluginDecode(benchmark::State& state) {
  std::string why;
  standin::StandInHost* const loaded = Host(&why);
  if (loaded == nullptr) return state.SkipWithError(why.c_str());
  standin::StandInHost& host = *loaded;
  const std::string& text = Text(host);
  if (text.empty()) return state.SkipWithError("the plug-in failed to encode the data");
  size_t pos = 0;
  // Answers are written straight into the host's string, as the tool's reader does.
  const Value reader = host.Reader(kPieceSize, [&](char* bytes, size_t room) {
    const size_t take = std::min(room, text.size() - pos);
    std::memcpy(bytes, text.data() + pos, take);
    pos += take;
    return take;
  });
  // Once, untimed: the bytes come back as they were.
  std::string decoded;
  if (!DecodeText(host, reader, pos, [&](std::string_view chunk) { decoded.append(chunk); }) || decoded != Data()) {
    return state.SkipWithError("the plug-in did not decode its own text back to the data");
  }
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    if (!DecodeText(host, reader, pos, [&](std::string_view chunk) { count += chunk.size(); })) {
      return state.SkipWithError("the plug-in failed to decode");
    }
    benchmark::DoNotOptimize(count);
  }
  if (count != kDataSize) return state.SkipWithError("decoded the wrong number of bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

BENCHMARK(PluginEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(PluginDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin::bench
