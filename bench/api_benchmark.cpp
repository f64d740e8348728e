// The C API in memory, per kernel, in bytes per second of raw data: each form
// and direction with a real output buffer that the whole text (or all the
// bytes) is written into, beside the kernels alone writing the same output
// into the same buffer (ApiEncodeKernel and so on) and into a small buffer
// that stays in the cache (the figure coder_benchmark gives).
#include <benchmark/benchmark.h>
#include <quorlin.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.h"
#include "quorlin/kernels.h"

namespace quorlin::bench {
namespace {

constexpr size_t kPiece = 65536;  // input a call, as a program reading a file gives it

quorlin_encoder_options Options(quorlin_form form, const char* kernel) {
  quorlin_encoder_options o;
  quorlin_encoder_options_init(&o);
  o.form = form;
  o.name = "bench.bin";
  o.name_length = 9;
  o.kernel = kernel;
  return o;
}

// The text of Data() in each form, GNU's (LF, "`").
const std::string& TextOf(quorlin_form form) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    for (quorlin_form f : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
      const quorlin_encoder_options o = Options(f, nullptr);
      std::string text(quorlin_encoded_length(kDataSize, &o), '\0');
      size_t written = 0;
      quorlin_encode_all(&o, Data().data(), kDataSize, text.data(), text.size(), &written);
      made.push_back(text);
    }
    return made;
  }();
  return texts[form == QUORLIN_FORM_BASE64 ? 1 : 0];
}

// `reused`: each call's text goes into one buffer of 96 KiB, used again by
// the next call, as a program that writes each piece out does; else all of
// it into one buffer of the whole text's length.
void Encode(benchmark::State& state, quorlin_form form, const char* kernel, size_t piece, bool reused) {
  if (!quorlin_kernel_available(kernel)) return state.SkipWithError("kernel not available on this processor");
  const quorlin_encoder_options o = Options(form, kernel);
  std::vector<char> text(reused ? 96 << 10 : quorlin_encoded_length(kDataSize, &o));
  quorlin_encoder* encoder = nullptr;
  std::vector<unsigned char> place(quorlin_encoder_size() + quorlin_encoder_align());
  void* at = place.data() + (quorlin_encoder_align() - reinterpret_cast<uintptr_t>(place.data()) % quorlin_encoder_align()) % quorlin_encoder_align();
  size_t written = 0;
  for (auto _ : state) {
    written = 0;
    quorlin_encoder_init(at, quorlin_encoder_size(), &o, &encoder);
    quorlin_out_buffer out{text.data(), text.size(), 0};
    for (size_t from = 0; from < kDataSize; from += piece) {
      const size_t n = std::min(piece, kDataSize - from);
      quorlin_in_buffer in{Data().data() + from, n, 0};
      if (reused) out.pos = 0;
      quorlin_encode(encoder, &in, &out, from + n == kDataSize);
      if (reused) written += out.pos;
    }
    if (!reused) written = out.pos;
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  if (written != quorlin_encoded_length(kDataSize, &o)) state.SkipWithError("the text is not of its exact length");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void Decode(benchmark::State& state, quorlin_form form, const char* kernel, size_t piece, bool reused) {
  if (!quorlin_kernel_available(kernel)) return state.SkipWithError("kernel not available on this processor");
  const std::string& text = TextOf(form);
  std::vector<char> bytes(reused ? 64 << 10 : kDataSize);
  quorlin_decoder_options o;
  quorlin_decoder_options_init(&o);
  o.kernel = kernel;
  std::vector<unsigned char> place(quorlin_decoder_size() + quorlin_decoder_align());
  void* at = place.data() + (quorlin_decoder_align() - reinterpret_cast<uintptr_t>(place.data()) % quorlin_decoder_align()) % quorlin_decoder_align();
  quorlin_decoder* decoder = nullptr;
  size_t decoded = 0;
  for (auto _ : state) {
    quorlin_decoder_init(at, quorlin_decoder_size(), &o, &decoder);
    quorlin_out_buffer out{bytes.data(), bytes.size(), 0};
    size_t from = 0;
    decoded = 0;
    for (quorlin_status s = QUORLIN_OK; s != QUORLIN_BLOCK_ENDED && s >= 0 && !QUORLIN_IS_DAMAGE(s);) {
      const size_t n = std::min(piece, text.size() - from);
      quorlin_in_buffer in{text.data() + from, n, 0};
      if (reused) out.pos = 0;
      s = quorlin_decode(decoder, &in, &out, from + n == text.size());
      decoded += reused ? out.pos : 0;
      from += in.pos;
    }
    if (!reused) decoded = out.pos;
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  if (decoded != kDataSize) state.SkipWithError("decoded the wrong number of bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

const KernelSet* KernelsNamed(const char* name) {
  for (KernelKind kind : kKernelKinds) {
    if (std::string(KernelName(kind)) == name) return KernelsFor(kind);
  }
  return nullptr;
}

// The kernel alone: every full line of the data, 128 lines a call, into the
// whole text's buffer (`cached` false) or into one block's that stays in the
// cache.
void EncodeKernel(benchmark::State& state, quorlin_form form, const char* kernel, bool cached) {
  const KernelSet* kernels = KernelsNamed(kernel);
  if (kernels == nullptr) return state.SkipWithError("kernel not available on this processor");
  constexpr int32_t kLines = 128;
  const bool base64 = form == QUORLIN_FORM_BASE64;
  const size_t lineLength = base64 ? 61 : 62;
  const size_t calls = kDataSize / (45 * kLines);
  std::vector<uint8_t> text(cached ? kLines * lineLength : calls * kLines * lineLength);
  const auto* bytes = reinterpret_cast<const uint8_t*>(Data().data());
  const TextStyle style{LineEnd::kLf, true};
  const EncodeStyledLinesFn encode = base64 ? kernels->encodeStyledBase64Lines : kernels->encodeStyledLines;
  for (auto _ : state) {
    for (size_t call = 0; call < calls; ++call) {
      encode(bytes + call * 45 * kLines, kLines, text.data() + (cached ? 0 : call * kLines * lineLength), style);
    }
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls * kLines * 45));
}

void DecodeKernel(benchmark::State& state, quorlin_form form, const char* kernel, bool cached) {
  const KernelSet* kernels = KernelsNamed(kernel);
  if (kernels == nullptr) return state.SkipWithError("kernel not available on this processor");
  constexpr int32_t kLines = 128;
  const bool base64 = form == QUORLIN_FORM_BASE64;
  const std::string& text = TextOf(form);
  const int32_t lineLength = base64 ? 61 : 62;
  const auto* lines = reinterpret_cast<const uint8_t*>(text.data() + text.find('\n') + 1);
  const size_t calls = kDataSize / (45 * kLines);
  std::vector<uint8_t> bytes(cached ? 45 * kLines : kDataSize);
  const DecodeFullLinesFn decode = base64 ? kernels->decodeBase64Lines : kernels->decodeFullLines;
  int64_t decoded = 0;
  for (auto _ : state) {
    decoded = 0;
    for (size_t call = 0; call < calls; ++call) {
      int32_t consumed = 0;
      decoded += decode(lines + call * kLines * lineLength, kLines * lineLength, kLines,
                        bytes.data() + (cached ? 0 : call * 45 * kLines), &consumed);
    }
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  if (decoded != static_cast<int64_t>(calls) * kLines) state.SkipWithError("decoded the wrong number of lines");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls * kLines * 45));
}

const char* const kKinds[] = {"plain", "ssse3", "avx2", "avx512", "neon"};

const bool kRegistered = [] {
  for (const char* kind : kKinds) {
    for (quorlin_form form : {QUORLIN_FORM_UU, QUORLIN_FORM_BASE64}) {
      const std::string f = form == QUORLIN_FORM_BASE64 ? "Base64" : "Uu";
      const std::string k = std::string("/") + kind;
      benchmark::RegisterBenchmark(("ApiEncode" + f + k).c_str(), Encode, form, kind, kDataSize, false);
      benchmark::RegisterBenchmark(("ApiEncode" + f + "In64KiB" + k).c_str(), Encode, form, kind, kPiece, false);
      benchmark::RegisterBenchmark(("ApiEncode" + f + "In64KiBOut96KiB" + k).c_str(), Encode, form, kind, kPiece, true);
      benchmark::RegisterBenchmark(("ApiEncodeKernel" + f + k).c_str(), EncodeKernel, form, kind, false);
      benchmark::RegisterBenchmark(("ApiEncodeKernelCached" + f + k).c_str(), EncodeKernel, form, kind, true);
      benchmark::RegisterBenchmark(("ApiDecode" + f + k).c_str(), Decode, form, kind, SIZE_MAX, false);
      benchmark::RegisterBenchmark(("ApiDecode" + f + "In64KiB" + k).c_str(), Decode, form, kind, kPiece, false);
      benchmark::RegisterBenchmark(("ApiDecode" + f + "In64KiBOut64KiB" + k).c_str(), Decode, form, kind, kPiece, true);
      benchmark::RegisterBenchmark(("ApiDecodeKernel" + f + k).c_str(), DecodeKernel, form, kind, false);
      benchmark::RegisterBenchmark(("ApiDecodeKernelCached" + f + k).c_str(), DecodeKernel, form, kind, true);
    }
  }
  return true;
}();

}  // namespace
}  // namespace quorlin::bench

BENCHMARK_MAIN();
