// The hot loops of the coder, each with a plain portable kernel and, on x86,
// vector kernels for what the processor has (SSSE3, AVX2, AVX-512); on
// 64-bit ARM the NEON kernels, which every such processor runs. Every kernel gives the same bytes. Each
// coder holds its own choice, so a test or a caller forces a kind for one
// coder without changing any other.
#pragma once

#include <cstdint>

namespace quorlin {

// Encodes `lines` full lines of 45 bytes from `in` into 62 characters each
// ("M", 15 groups, carriage return) at `out`.
using EncodeFullLinesFn = void (*)(const uint8_t* in, int32_t lines, uint8_t* out);

// How encoded text is written: its line end, and for the UU form the
// character of the value 0 (a space, as the plug-in writes it, or "`", as
// other encoders do). The plug-in's text is {kCr, false}.
enum class LineEnd : uint8_t { kCr, kLf, kCrLf };
struct TextStyle {
  LineEnd lineEnd;
  bool backquoteZero;
};
inline constexpr TextStyle kPluginStyle{LineEnd::kCr, false};
constexpr int32_t LineEndLength(LineEnd end) { return end == LineEnd::kCrLf ? 2 : 1; }

// Encodes `lines` full lines of 45 bytes from `in` in `style`: UU lines of
// "M", 15 groups and the line end (61 characters and the line end), base64
// lines of 15 groups and the line end.
using EncodeStyledLinesFn = void (*)(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);

// Decodes consecutive full lines ("M" and 60 characters, ended by CR or LF,
// empty lines between them skipped) from the `length` bytes at `in`, at most
// `maxLines` of them, 45 bytes each into `out`. Stops at the first line of any
// other shape or whose terminator lies beyond `length`. Returns the lines
// decoded and sets `consumed` to the input bytes taken.
using DecodeFullLinesFn = int32_t (*)(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out,
                                      int32_t* consumed);

// Decodes the 60 characters of a full line at `chars` into 45 bytes at `out`,
// which has room for 64.
using DecodeLineFn = void (*)(const uint8_t* chars, uint8_t* out);

// The position of the first carriage return or line feed among the `length`
// bytes at `in`, or `length` when there is none. `length` may be as large as
// INT32_MAX (a reader's answer), so a scan tests its steps against length
// less the step, never pos plus the step.
using FindLineEndFn = int32_t (*)(const uint8_t* in, int32_t length);

// Base64 form: encodes `lines` full lines of 45 bytes from `in` into 61
// characters each (60 of the alphabet, carriage return) at `out`.
// (EncodeFullLinesFn.)

// Base64 form: decodes consecutive full lines (60 characters of the alphabet,
// ended by CR or LF, empty lines between them skipped) as DecodeFullLinesFn
// does; stops at the first line of any other length, or holding any other
// character ("=" included), or whose terminator lies beyond `length`. A line
// it stops at may have changed its 45 bytes of `out`.
// (DecodeFullLinesFn.)

// Base64 form: decodes up to `groups` groups of four characters of the
// alphabet at `chars` into three bytes each at `out`, and returns how many it
// decoded: all of them, or those before the first group that holds any other
// character ("=" included). Writes only within the 3 * `groups` bytes at `out`.
using DecodeBase64GroupsFn = int32_t (*)(const uint8_t* chars, int32_t groups, uint8_t* out);

enum class KernelKind { kPlain, kSsse3, kAvx2, kNeon, kAvx512 };

// Every kind, plain first and then by width: what the tests and benchmarks
// run each of, and what a kind is looked up by name in. A new kind is added
// here, beside its folder of kernels (engine/kernels/) and its choice
// (kernel_choice.cpp).
inline constexpr KernelKind kKernelKinds[] = {KernelKind::kPlain, KernelKind::kSsse3, KernelKind::kAvx2,
                                              KernelKind::kAvx512, KernelKind::kNeon};

struct KernelSet {
  KernelKind kind;
  EncodeFullLinesFn encodeFullLines;
  DecodeFullLinesFn decodeFullLines;
  FindLineEndFn findLineEnd;
  DecodeLineFn decodeLine;
  EncodeFullLinesFn encodeBase64Lines;
  DecodeFullLinesFn decodeBase64Lines;
  DecodeBase64GroupsFn decodeBase64Groups;
  // The encoders of both forms in any style; encodeFullLines and
  // encodeBase64Lines are these in kPluginStyle.
  EncodeStyledLinesFn encodeStyledLines;
  EncodeStyledLinesFn encodeStyledBase64Lines;
};

// The kernels of `kind`, or null when this build or this processor cannot
// run them.
const KernelSet* KernelsFor(KernelKind kind);

// The fastest kernels this processor runs; what a coder uses by default.
const KernelSet& FastestKernels();

inline bool KernelAvailable(KernelKind kind) { return KernelsFor(kind) != nullptr; }

const char* KernelName(KernelKind kind);

}  // namespace quorlin
