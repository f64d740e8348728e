// One run of one of the in-memory benchmark's eight workloads, with one
// kernel, for counting the instructions it executes (bench/platforms runs it
// under qemu-aarch64 with qemu's instruction-counting plugin):
//
//     instruction_count WORK KERNEL [baseline]
//
// WORK is encode or decode (the whole coder: 16 MiB of random bytes written in
// 64 KiB pieces, or their text read back through a reader of 5,760-byte
// answers, each chunk copied out) or encode-kernel or decode-kernel (the
// kernels alone, 128 full lines a call), in the UU form, or the same four with
// "base64-" before them in the base64 form (base64-encode and so on: the text
// "begin-base64 644 bench.bin", lines of 60 characters and "===="); KERNEL is
// plain, ssse3, avx2 or neon. The work is that of bench/coder_benchmark.cpp's
// benchmark of the same name (Base64Encode for base64-encode), done once. With "baseline" the program does everything but the work: the
// same start, the same data and text prepared (with the plain kernel, for
// every KERNEL), the same kernel chosen and the same line printed, so that
// the counts of the two runs differ by the work alone.
//
// It prints "bytes N", N the bytes of raw data the work encodes or decodes,
// and exits with 1 when the work gave a wrong count of bytes or lines.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "memory_stream.h"
#include "quorlin/coder.h"
#include "quorlin/kernels.h"
#include "base64_group.h"
#include "uu_group.h"

namespace quorlin::bench {
namespace {

constexpr int32_t kLinesPerCall = kDefaultBlockSize / kLineBytes;
constexpr size_t kCalls = kDataSize / kDefaultBlockSize;

// The UU text of the full lines of the data, as the benchmark decodes it,
// encoded with the plain kernels.
std::string MakeText(const std::string& data) {
  std::string all = "begin 644 bench.bin\r";
  uint8_t line[kFullLineLength];
  for (size_t at = 0; at + kLineBytes <= data.size(); at += kLineBytes) {
    KernelsFor(KernelKind::kPlain)->encodeFullLines(reinterpret_cast<const uint8_t*>(data.data() + at), 1, line);
    all.append(reinterpret_cast<char*>(line), sizeof line);
  }
  all += "`\rend\r";
  return all;
}

// The base64 text of the full lines of the data, the same way.
std::string MakeBase64Text(const std::string& data) {
  std::string all = "begin-base64 644 bench.bin\r";
  uint8_t line[kBase64LineLength];
  for (size_t at = 0; at + kLineBytes <= data.size(); at += kLineBytes) {
    KernelsFor(KernelKind::kPlain)->encodeBase64Lines(reinterpret_cast<const uint8_t*>(data.data() + at), 1, line);
    all.append(reinterpret_cast<char*>(line), sizeof line);
  }
  all += "====\r";
  return all;
}

// --- The whole coder, through the engine's coding calls. ---

void OpenOn(Coder& record, MemoryStream& stream, bool encoding, KernelKind kind) {
  record.outBufferSize = kDefaultBlockSize;
  ResetCoder(record, encoding);
  ChooseKernels(record, kind);
  OpenChannel(record, ChannelOf(stream));
}

// Returns the bytes of text written.
size_t EncodeWhole(Coder& record, const std::string& data, KernelKind kind, TextForm form) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  MemoryStream sink;
  OpenOn(record, sink, true, kind);
  const auto begin = form == TextForm::kBase64 ? BeginEncodingBase64 : BeginEncoding;
  begin(record, reinterpret_cast<const uint8_t*>("bench.bin"), 9);
  for (size_t at = 0; at < kDataSize; at += 65536) CoderWrite(record, bytes + at, 65536);
  CoderClose(record);
  return sink.written;
}

// Returns the bytes decoded from the text in `source`.
size_t DecodeWhole(Coder& record, MemoryStream& source, KernelKind kind) {
  uint8_t chunk[kDecodedBufferSize];
  OpenOn(record, source, false, kind);
  BeginDecoding(record);
  size_t decoded = 0;
  while (!record.eof) {
    const int32_t length = CoderRead(record, chunk);
    if (length > 0) decoded += static_cast<size_t>(length);
  }
  return decoded;
}

// --- The kernels alone. ---

// Returns the lines whose text came out framed as full lines: in the UU form
// "M" first, in the base64 form a character of the alphabet; a carriage
// return last in both. `text` holds 128 lines of the form exactly.
size_t EncodeKernel(const KernelSet& kernels, const std::string& data, TextForm form, std::vector<uint8_t>& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const bool base64 = form == TextForm::kBase64;
  const EncodeFullLinesFn encode = base64 ? kernels.encodeBase64Lines : kernels.encodeFullLines;
  size_t framed = 0;
  for (size_t call = 0; call < kCalls; ++call) {
    encode(bytes + call * kDefaultBlockSize, kLinesPerCall, text.data());
    const bool first = base64 ? kBase64Values.of[text[0]] != kNotBase64 : text[0] == 'M';
    framed += first && text[text.size() - 1] == '\r' ? kLinesPerCall : 0;
  }
  return framed;
}

// Returns the lines decoded.
size_t DecodeKernel(const KernelSet& kernels, const std::string& text, TextForm form, std::vector<uint8_t>& bytes) {
  const bool base64 = form == TextForm::kBase64;
  const int32_t lineLength = base64 ? kBase64LineLength : kFullLineLength;
  const DecodeFullLinesFn decode = base64 ? kernels.decodeBase64Lines : kernels.decodeFullLines;
  const auto* lines = reinterpret_cast<const uint8_t*>(text.data() + text.find('\r') + 1);
  size_t decoded = 0;
  for (size_t call = 0; call < kCalls; ++call) {
    int32_t consumed = 0;
    decoded += static_cast<size_t>(decode(lines + call * kLinesPerCall * lineLength, kLinesPerCall * lineLength,
                                          kLinesPerCall, bytes.data(), &consumed));
  }
  return decoded;
}

int Usage() {
  std::fputs("usage: instruction_count [base64-]encode|decode|encode-kernel|decode-kernel plain|ssse3|avx2|neon "
             "[baseline]\n",
             stderr);
  return 2;
}

int Run(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "baseline") != 0)) return Usage();
  // The work without its form's prefix.
  const std::string named = argv[1];
  const std::string prefix = "base64-";
  const bool base64 = named.compare(0, prefix.size(), prefix) == 0;
  const TextForm form = base64 ? TextForm::kBase64 : TextForm::kUu;
  const std::string work = base64 ? named.substr(prefix.size()) : named;
  const bool baseline = argc == 4;
  KernelKind kind{};
  bool known = false;
  for (KernelKind k : {KernelKind::kPlain, KernelKind::kSsse3, KernelKind::kAvx2, KernelKind::kNeon}) {
    if (std::strcmp(argv[2], KernelName(k)) == 0) kind = k, known = true;
  }
  if (!known || (work != "encode" && work != "decode" && work != "encode-kernel" && work != "decode-kernel")) {
    return Usage();
  }
  if (!KernelAvailable(kind)) {
    std::fprintf(stderr, "instruction_count: the %s kernels are not available here\n", argv[2]);
    return 2;
  }

  // Set-up, the same with and without the work.
  const std::string& data = Data();
  const bool decoding = work == "decode" || work == "decode-kernel";
  const std::string text = !decoding ? std::string() : base64 ? MakeBase64Text(data) : MakeText(data);
  const size_t lineLength = base64 ? kBase64LineLength : kFullLineLength;
  std::vector<uint8_t> out(work == "encode-kernel" ? static_cast<size_t>(kLinesPerCall) * lineLength
                                                   : static_cast<size_t>(kDefaultBlockSize));
  auto record = std::make_unique<Coder>();
  MemoryStream source;
  if (work == "decode") source.input = text;
  const KernelSet& kernels = *KernelsFor(kind);

  size_t bytes = 0;     // raw data coded
  size_t expected = 0;  // the work's own count, as it should come out
  size_t got = 0;
  if (work == "encode") {
    bytes = kDataSize;
    // The begin line, the full lines, the short last line (its groups, the
    // last padded, and its line end; in the UU form its length character
    // first) and the end of the data.
    const size_t rest = kDataSize % kLineBytes;
    const size_t groups = (rest + 2) / 3;
    if (base64) {
      expected = std::strlen("begin-base64 644 bench.bin\r") + kDataSize / kLineBytes * kBase64LineLength +
                 (rest ? groups * 4 + 1 : 0) + std::strlen("====\r");
    } else {
      expected = std::strlen("begin 644 bench.bin\r") + kDataSize / kLineBytes * kFullLineLength +
                 (rest ? 2 + groups * 4 : 0) + std::strlen("`\rend\r");
    }
    if (!baseline) got = EncodeWhole(*record, data, kind, form);
  } else if (work == "decode") {
    bytes = kDataSize / kLineBytes * kLineBytes;
    expected = bytes;
    if (!baseline) got = DecodeWhole(*record, source, kind);
  } else if (work == "encode-kernel") {
    bytes = kCalls * kDefaultBlockSize;
    expected = kCalls * kLinesPerCall;
    if (!baseline) got = EncodeKernel(kernels, data, form, out);
  } else {
    bytes = kCalls * kDefaultBlockSize;
    expected = kCalls * kLinesPerCall;
    if (!baseline) got = DecodeKernel(kernels, text, form, out);
  }
  std::printf("bytes %zu\n", bytes);
  if (!baseline && got != expected) {
    std::fprintf(stderr, "instruction_count: %s with %s gave %zu where %zu were due\n", named.c_str(), argv[2], got,
                 expected);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quorlin::bench

int main(int argc, char** argv) { return quorlin::bench::Run(argc, argv); }
