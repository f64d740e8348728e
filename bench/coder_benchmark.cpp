// Encoding and decoding in memory, per kernel, in bytes per second of raw
// data: the UU form, and the base64 form beside it (Base64Encode and so on).
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench_data.h"
#include "memory_stream.h"
#include "quorlin/coder.h"
#include "quorlin/kernels.h"
#include "base64_group.h"
#include "kernels/avx2/avx2.h"
#include "uu_group.h"

namespace quorlin::bench {
namespace {


void OpenOn(Coder& record, MemoryStream& stream, bool encoding, KernelKind kind) {
  record.outBufferSize = kDefaultBlockSize;
  ResetCoder(record, encoding);
  ChooseKernels(record, kind);
  OpenChannel(record, ChannelOf(stream));
}

// The UU text of the full lines of Data().
const std::string& Text() {
  static const std::string text = [] {
    const std::string& data = Data();
    std::string all = "begin 644 bench.bin\r";
    uint8_t line[kFullLineLength];
    size_t at = 0;
    for (; at + kLineBytes <= data.size(); at += kLineBytes) {
      FastestKernels().encodeFullLines(reinterpret_cast<const uint8_t*>(data.data() + at), 1, line);
      all.append(reinterpret_cast<char*>(line), sizeof line);
    }
    all += "`\rend\r";
    return all;
  }();
  return text;
}

// The base64 text of the full lines of Data().
const std::string& Base64Text() {
  static const std::string text = [] {
    const std::string& data = Data();
    std::string all = "begin-base64 644 bench.bin\r";
    uint8_t line[kBase64LineLength];
    size_t at = 0;
    for (; at + kLineBytes <= data.size(); at += kLineBytes) {
      FastestKernels().encodeBase64Lines(reinterpret_cast<const uint8_t*>(data.data() + at), 1, line);
      all.append(reinterpret_cast<char*>(line), sizeof line);
    }
    all += "====\r";
    return all;
  }();
  return text;
}

void Encode(benchmark::State& state, KernelKind kind, TextForm form) {
  if (!KernelAvailable(kind)) return state.SkipWithError("kernel not available on this processor");
  auto record = std::make_unique<Coder>();
  const auto* bytes = reinterpret_cast<const uint8_t*>(Data().data());
  for (auto _ : state) {
    MemoryStream sink;
    OpenOn(*record, sink, true, kind);
    const auto begin = form == TextForm::kBase64 ? BeginEncodingBase64 : BeginEncoding;
    begin(*record, reinterpret_cast<const uint8_t*>("bench.bin"), 9);
    for (size_t at = 0; at < kDataSize; at += 65536) CoderWrite(*record, bytes + at, 65536);
    CoderClose(*record);
    benchmark::DoNotOptimize(sink.written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void Decode(benchmark::State& state, KernelKind kind, TextForm form) {
  if (!KernelAvailable(kind)) return state.SkipWithError("kernel not available on this processor");
  auto record = std::make_unique<Coder>();
  MemoryStream source;
  source.input = form == TextForm::kBase64 ? Base64Text() : Text();
  uint8_t chunk[kDecodedBufferSize];
  size_t decoded = 0;
  for (auto _ : state) {
    source.pos = 0;
    OpenOn(*record, source, false, kind);
    BeginDecoding(*record);
    decoded = 0;
    while (!record->eof) {
      const int32_t length = CoderRead(*record, chunk);
      if (length > 0) decoded += static_cast<size_t>(length);
    }
    benchmark::DoNotOptimize(decoded);
  }
  if (decoded != kDataSize / kLineBytes * kLineBytes) state.SkipWithError("decoded the wrong number of bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * decoded));
}

// The kernels alone, without the coder around them: the full lines of the
// first `span` bytes of Data() encoded, and their text decoded, 128 lines (a
// block of the default size) a call: the whole of Data(), in and out of
// memory, or 64 KiB coded over and over in the processor's caches (the
// .../cached figures), where the kernels' own work is all there is to time.
constexpr size_t kCachedSpan = 64 * 1024;

void EncodeLinesWith(benchmark::State& state, EncodeFullLinesFn encode, size_t span) {
  constexpr int32_t kLinesPerCall = kDefaultBlockSize / kLineBytes;
  const auto* bytes = reinterpret_cast<const uint8_t*>(Data().data());
  const size_t calls = span / kDefaultBlockSize;
  std::vector<uint8_t> text(static_cast<size_t>(kLinesPerCall) * kFullLineLength);
  for (auto _ : state) {
    for (size_t call = 0; call < calls; ++call) {
      encode(bytes + call * kDefaultBlockSize, kLinesPerCall, text.data());
    }
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls * kDefaultBlockSize));
}

void EncodeKernel(benchmark::State& state, KernelKind kind, TextForm form, size_t span) {
  const KernelSet* kernels = KernelsFor(kind);
  if (kernels == nullptr) return state.SkipWithError("kernel not available on this processor");
  EncodeLinesWith(state, form == TextForm::kBase64 ? kernels->encodeBase64Lines : kernels->encodeFullLines, span);
}

#if defined(QUORLIN_X86_KERNELS)
// The AVX2 encoders as they were before they wrote eight lines from fifteen
// sets: two sets a line, the 64 characters of two sets for each 60. Run
// beside EncodeKernel/avx2/cached and Base64EncodeKernel/avx2/cached, in the
// same binary, for the ratio.
void EncodeBySetPairs(benchmark::State& state, EncodeFullLinesFn encode) {
  if (KernelsFor(KernelKind::kAvx2) == nullptr) return state.SkipWithError("AVX2 not available on this processor");
  EncodeLinesWith(state, encode, kCachedSpan);
}
#endif

void DecodeKernel(benchmark::State& state, KernelKind kind, TextForm form, size_t span) {
  const KernelSet* kernels = KernelsFor(kind);
  if (kernels == nullptr) return state.SkipWithError("kernel not available on this processor");
  constexpr int32_t kLinesPerCall = kDefaultBlockSize / kLineBytes;
  const bool base64 = form == TextForm::kBase64;
  const std::string& text = base64 ? Base64Text() : Text();
  const int32_t lineLength = base64 ? kBase64LineLength : kFullLineLength;
  const DecodeFullLinesFn decode = base64 ? kernels->decodeBase64Lines : kernels->decodeFullLines;
  const auto* lines = reinterpret_cast<const uint8_t*>(text.data() + text.find('\r') + 1);
  const size_t calls = span / kDefaultBlockSize;
  std::vector<uint8_t> bytes(kDefaultBlockSize);
  int32_t decoded = 0;
  for (auto _ : state) {
    decoded = 0;
    for (size_t call = 0; call < calls; ++call) {
      int32_t consumed = 0;
      decoded += decode(lines + call * kLinesPerCall * lineLength, kLinesPerCall * lineLength, kLinesPerCall,
                        bytes.data(), &consumed);
    }
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  if (static_cast<size_t>(decoded) != calls * kLinesPerCall) state.SkipWithError("decoded the wrong number of lines");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls * kDefaultBlockSize));
}

// Registered by name, so that each form's figures go under a name of their
// own: Encode/avx2 for the UU form, Base64Encode/avx2 for the base64 one,
// and EncodeKernel/avx2/cached beside EncodeKernel/avx2 for the kernels in
// cache. Every kind of the engine's list, each skipped where it cannot run.
const bool kRegistered = [] {
  using Run = void (*)(benchmark::State&, KernelKind, TextForm);
  using KernelRun = void (*)(benchmark::State&, KernelKind, TextForm, size_t);
  const std::pair<const char*, Run> runs[] = {{"Encode", Encode}, {"Decode", Decode}};
  const std::pair<const char*, KernelRun> kernelRuns[] = {{"EncodeKernel", EncodeKernel},
                                                          {"DecodeKernel", DecodeKernel}};
  for (TextForm form : {TextForm::kUu, TextForm::kBase64}) {
    const std::string prefix = form == TextForm::kBase64 ? "Base64" : "";
    for (const auto& [name, run] : runs) {
      for (KernelKind kind : kKernelKinds) {
        const std::string full = prefix + name + "/" + KernelName(kind);
        benchmark::RegisterBenchmark(full.c_str(), run, kind, form)->Unit(benchmark::kMillisecond);
      }
    }
    for (const auto& [name, run] : kernelRuns) {
      for (KernelKind kind : kKernelKinds) {
        const std::string full = prefix + name + "/" + KernelName(kind);
        benchmark::RegisterBenchmark(full.c_str(), run, kind, form, kDataSize)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((full + "/cached").c_str(), run, kind, form, kCachedSpan)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
#if defined(QUORLIN_X86_KERNELS)
  benchmark::RegisterBenchmark("EncodeKernel/avx2-set-pairs/cached", EncodeBySetPairs, EncodeFullLinesBySetPairsAvx2)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Base64EncodeKernel/avx2-set-pairs/cached", EncodeBySetPairs,
                               EncodeBase64LinesBySetPairsAvx2)
      ->Unit(benchmark::kMicrosecond);
#endif
  return true;
}();

}  // namespace
}  // namespace quorlin::bench

BENCHMARK_MAIN();
