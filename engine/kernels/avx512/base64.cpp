// AVX-512 base64 kernels: the shared split and pack of a whole line
// (six_bits.h), and the base64 translation on top: one byte permutation
// through the 64 characters of the alphabet when encoding; when decoding one
// two-table permutation through the values of the characters 0-127 (0x80
// for those outside the alphabet) and one test of the sign bits of values
// and characters together, which also finds any character from 0x80 on.
#include "kernels/avx512/avx512.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "base64_group.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx512/six_bits.h"
#include "text_style.h"

namespace quorlin {

namespace {

using namespace x86;

constexpr ZmmTable MakeAlphabet() {
  ZmmTable table{};
  for (int v = 0; v < 64; ++v) table.bytes[v] = static_cast<uint8_t>(kBase64Alphabet[v]);
  return table;
}
inline constexpr ZmmTable kAlphabet = MakeAlphabet();

// The values of the characters `first` to `first` + 63.
constexpr ZmmTable MakeValues(int first) {
  ZmmTable table{};
  for (int c = 0; c < 64; ++c) table.bytes[c] = kBase64Values.of[first + c] == kNotBase64 ? 0x80 : kBase64Values.of[first + c];
  return table;
}
inline constexpr ZmmTable kValuesLow = MakeValues(0);
inline constexpr ZmmTable kValuesHigh = MakeValues(64);

struct ValueTables {
  __m512i low, high, pack;
};

QUORLIN_AVX512 inline ValueTables LoadValueTables() {
  return {LoadTable(kValuesLow), LoadTable(kValuesHigh), LoadTable(kPack)};
}

// The 45 bytes of the 60 characters in `chars` (bytes 0-59), and in `outside`
// the bits, among those of `within`, of the characters outside the alphabet.
QUORLIN_AVX512 inline __m512i DecodeChars(__m512i chars, const ValueTables& tables, __mmask64 within,
                                          __mmask64& outside) {
  const __m512i values = _mm512_permutex2var_epi8(tables.low, chars, tables.high);
  outside = _mm512_mask_test_epi8_mask(within, _mm512_or_si512(values, chars), _mm512_set1_epi8(static_cast<char>(0x80)));
  return PackLine(values, tables.pack);
}

// As the UU encoder does, the line's characters and end are one store, 64
// bytes whole for every line but the last, which is loaded and stored under
// a mask.
template <LineEnd kEnd>
QUORLIN_AVX512 QUORLIN_ALWAYS_INLINE void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kStride = kBase64LineChars + kEndLength<kEnd>;
  if (lines <= 0) return;
  const __m512i spread = LoadTable(kSpread);
  const __m512i alphabet = LoadTable(kAlphabet);
  const LineEndBlend end = LineEndAt<kEnd>(kBase64LineChars);
  for (int32_t line = 0; line < lines - 1; ++line, in += kLineBytes, out += kStride) {
    const __m512i chars = PermuteBytes(SixBitValues(_mm512_loadu_si512(in), spread), alphabet);
    _mm512_storeu_si512(out, Blend(chars, end));
  }
  const __m512i chars =
      PermuteBytes(SixBitValues(_mm512_maskz_loadu_epi8(kLineMask, in), spread), alphabet);
  _mm512_mask_storeu_epi8(out, FirstBytes(kStride), Blend(chars, end));
}

// Stores before the check, as the walk allows.
QUORLIN_AVX512 inline bool DecodeWholeLineAvx512(const uint8_t* chars, uint8_t* out) {
  __mmask64 outside = 0;
  const __m512i bytes = DecodeChars(_mm512_maskz_loadu_epi8(kCharsMask, chars), LoadValueTables(), kCharsMask, outside);
  _mm512_mask_storeu_epi8(out, kLineMask, bytes);
  return outside == 0;
}

}  // namespace

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 void EncodeBase64LinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 void EncodeStyledBase64LinesAvx512(const uint8_t* in, int32_t lines, uint8_t* out,
                                                                      TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeLinesAs, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 int32_t DecodeBase64LinesAvx512(const uint8_t* in, int32_t length,
                                                                    int32_t maxLines, uint8_t* out,
                                                                    int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineAvx512>(in, length, maxLines, out, consumed);
}

// Sixteen groups a step while they are all of the alphabet; the rest, and a
// step that holds any other character, by the AVX2 kernel, which finds the
// first such group.
QUORLIN_KERNEL_ENTRY QUORLIN_AVX512 int32_t DecodeBase64GroupsAvx512(const uint8_t* chars, int32_t groups,
                                                                     uint8_t* out) {
  const ValueTables tables = LoadValueTables();
  int32_t g = 0;
  for (; groups - g >= 16; g += 16) {
    __mmask64 outside = 0;
    const __m512i bytes = DecodeChars(_mm512_loadu_si512(chars + 4 * g), tables, kAll, outside);
    if (outside != 0) break;
    // A whole store while it stays within the groups' bytes.
    if (groups - g >= 22) {
      _mm512_storeu_si512(out + 3 * g, bytes);
    } else {
      _mm512_mask_storeu_epi8(out + 3 * g, FirstBytes(48), bytes);
    }
  }
  return g + DecodeBase64GroupsAvx2(chars + 4 * g, groups - g, out + 3 * g);
}

}  // namespace quorlin

#endif
