// SSSE3 base64 kernels: the shared split and pack of six-bit values
// (six_bits.h) and the base64 translation (base64_alphabet.h), sixteen
// characters a step.
#include "kernels/ssse3/ssse3.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "base64_group.h"
#include "kernels/ssse3/base64_alphabet.h"
#include "kernels/ssse3/six_bits.h"
#include "text_style.h"

namespace quorlin {

namespace {

using namespace x86;

// Characters 0-15, 16-31, 32-47 and 44-59 give bytes 0-11, 12-23, 24-35 and
// 33-44; each store but the last spills four bytes that the next one covers.
// Each set is stored as soon as it is decoded, before the line is known to
// be all of the alphabet (the walk allows a line it is told is not to have
// been written): nothing decoded waits in a register for the check.
QUORLIN_SSSE3 inline bool DecodeWholeLineSsse3(const uint8_t* chars, uint8_t* out) {
  int outside = 0;
  Store16(out, DecodeSixteen(Load16(chars), outside));
  Store16(out + 12, DecodeSixteen(Load16(chars + 16), outside));
  Store16(out + 24, DecodeSixteen(Load16(chars + 32), outside));
  Store12(out + 33, DecodeSixteen(Load16(chars + 44), outside));
  return outside == 0;
}

}  // namespace

template <LineEnd kEnd>
QUORLIN_SSSE3 QUORLIN_ALWAYS_INLINE void EncodeBase64LinesSsse3As(const uint8_t* in, int32_t lines, uint8_t* out) {
  const __m128i spread = SpreadFrom(0);
  const __m128i spreadLast = SpreadFrom(4);
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += kBase64LineChars + kEndLength<kEnd>) {
    // Bytes 0-11, 12-23, 24-35 and 33-44 give characters 0-15, 16-31, 32-47
    // and 44-59; the last set is loaded from byte 29, so that no load reaches
    // past the line, and its store covers four characters of the third again.
    const __m128i c0 = Characters(SixBitValues(Load16(in), spread));
    const __m128i c1 = Characters(SixBitValues(Load16(in + 12), spread));
    const __m128i c2 = Characters(SixBitValues(Load16(in + 24), spread));
    const __m128i c3 = Characters(SixBitValues(Load16(in + 29), spreadLast));
    Store16(out, c0);
    Store16(out + 16, c1);
    Store16(out + 32, c2);
    Store16(out + 44, c3);
    PutLineEnd<kEnd>(out + kBase64LineChars);
  }
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void EncodeBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeBase64LinesSsse3As<LineEnd::kCr>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 void EncodeStyledBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out,
                                                                    TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeBase64LinesSsse3As, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 int32_t DecodeBase64LinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines,
                                                                  uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineSsse3>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_SSSE3 int32_t DecodeBase64GroupsSsse3(const uint8_t* chars, int32_t groups, uint8_t* out) {
  const int32_t g = DecodeGroupsBy4(chars, groups, out, 0);
  return g + DecodeBase64GroupsOneByOne(chars + 4 * g, groups - g, out + 3 * g);
}

}  // namespace quorlin

#endif
