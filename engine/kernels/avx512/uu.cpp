// AVX-512 UU kernels: the shared split and pack of a whole line
// (six_bits.h), and the UU translation on top, one byte permutation each
// way: through the line's 64 characters (32 plus each value, "`" for 0 in
// that style) when encoding, and through the value of each character taken
// to six bits, (c - 32) & 63, when decoding.
#include "kernels/avx512/avx512.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "kernels/avx512/six_bits.h"
#include "text_style.h"
#include "uu_group.h"

namespace quorlin {

namespace {

using namespace x86;

template <bool kBackquote>
constexpr ZmmTable MakeCharacters() {
  ZmmTable table{};
  for (int v = 0; v < 64; ++v) table.bytes[v] = static_cast<uint8_t>(32 + v + (kBackquote && v == 0 ? 64 : 0));
  return table;
}
template <bool kBackquote>
inline constexpr ZmmTable kCharacters = MakeCharacters<kBackquote>();

constexpr ZmmTable MakeValues() {
  ZmmTable table{};
  for (int c = 0; c < 64; ++c) table.bytes[c] = static_cast<uint8_t>((c - 32) & 63);
  return table;
}
inline constexpr ZmmTable kValues = MakeValues();

// Each line is "M", its 60 characters and the line end: the characters and
// the end are one store from the line's second byte. Every line but the
// last is loaded 64 bytes whole and stored 64 bytes whole, the bytes past it
// read from the next line and written over by the next line's store; the
// last is loaded and stored under a mask, so that nothing past the run is
// touched.
template <LineEnd kEnd, bool kBackquote>
QUORLIN_AVX512 QUORLIN_ALWAYS_INLINE void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kStride = 61 + kEndLength<kEnd>;
  if (lines <= 0) return;
  const __m512i spread = LoadTable(kSpread);
  const __m512i characters = LoadTable(kCharacters<kBackquote>);
  const LineEndBlend end = LineEndAt<kEnd>(60);
  for (int32_t line = 0; line < lines - 1; ++line, in += kLineBytes, out += kStride) {
    const __m512i chars = PermuteBytes(SixBitValues(_mm512_loadu_si512(in), spread), characters);
    out[0] = 'M';
    _mm512_storeu_si512(out + 1, Blend(chars, end));
  }
  const __m512i chars =
      PermuteBytes(SixBitValues(_mm512_maskz_loadu_epi8(kLineMask, in), spread), characters);
  out[0] = 'M';
  _mm512_mask_storeu_epi8(out + 1, FirstBytes(60 + kEndLength<kEnd>), Blend(chars, end));
}

QUORLIN_AVX512 inline __m512i LineValues(__m512i chars) { return PermuteBytes(chars, LoadTable(kValues)); }

// Whether a carriage return or a line feed is among the characters.
QUORLIN_AVX512 inline bool HasLineEnd(__m512i chars) {
  return (_mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8('\r')) | _mm512_cmpeq_epi8_mask(chars, _mm512_set1_epi8('\n'))) !=
         0;
}

QUORLIN_AVX512 inline bool DecodeWholeLineAvx512(const uint8_t* chars, uint8_t* out) {
  const __m512i line = _mm512_maskz_loadu_epi8(kCharsMask, chars);
  if (HasLineEnd(line)) return false;
  _mm512_mask_storeu_epi8(out, kLineMask, PackLine(LineValues(line), LoadTable(kPack)));
  return true;
}

}  // namespace

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 void EncodeFullLinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr, false>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 void EncodeStyledLinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out,
                                                                TextStyle style) {
  QUORLIN_FOR_UU_STYLE(style, EncodeLinesAs, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 int32_t DecodeFullLinesAvx512(const uint8_t* in, int32_t length, int32_t maxLines,
                                                                  uint8_t* out, int32_t* consumed) {
  return DecodeFullLinesWith<DecodeWholeLineAvx512>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 void DecodeLineAvx512(const uint8_t* chars, uint8_t* out) {
  const __m512i line = _mm512_maskz_loadu_epi8(kCharsMask, chars);
  _mm512_mask_storeu_epi8(out, kLineMask, PackLine(LineValues(line), LoadTable(kPack)));
}

}  // namespace quorlin

#endif
