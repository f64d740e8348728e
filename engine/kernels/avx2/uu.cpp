// AVX2 UU kernels: the shared split and pack on two lanes at once
// (six_bits.h), so a line of 45 bytes is two steps each way, and the UU
// translation on top.
#include "kernels/avx2/avx2.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "kernels/avx2/eight_lines.h"
#include "kernels/avx2/six_bits.h"
#include "text_style.h"
#include "uu_group.h"

namespace quorlin {

namespace {

using x86::Load2x16;
using x86::Load32;
using x86::Spread;

QUORLIN_AVX2 inline __m256i EncodeTwentyFour(__m256i in, __m256i spread) {
  return _mm256_add_epi8(x86::SixBitValues(in, spread), _mm256_set1_epi8(32));
}

// 24 bytes from 32 characters, in the low 24 bytes of the result.
QUORLIN_AVX2 inline __m256i DecodeThirtyTwo(__m256i chars) {
  const __m256i values = _mm256_and_si256(_mm256_sub_epi8(chars, _mm256_set1_epi8(32)), _mm256_set1_epi8(63));
  return x86::JoinLanes(x86::PackLanes(values));
}

QUORLIN_AVX2 inline __m256i LineEnds(__m256i chars) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\r')),
                         _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('\n')));
}

// Characters 0-31 (`first`) give bytes 0-23 and 28-59 (`second`) bytes 21-44.
// The first store spills eight bytes that the second overwrites; the second
// stores exactly 24.
QUORLIN_AVX2 inline void StoreLine(__m256i first, __m256i second, uint8_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), DecodeThirtyTwo(first));
  const __m256i bytes = DecodeThirtyTwo(second);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 21), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 37), _mm256_extracti128_si256(bytes, 1));
}

QUORLIN_AVX2 inline bool DecodeWholeLineAvx2(const uint8_t* chars, uint8_t* out) {
  const __m256i first = Load32(chars);
  const __m256i second = Load32(chars + 28);
  if (_mm256_movemask_epi8(_mm256_or_si256(LineEnds(first), LineEnds(second))) != 0) return false;
  StoreLine(first, second, out);
  return true;
}

// The characters as the style writes them: with kBackquote "`" (32 + 64)
// for the value 0.
template <bool kBackquote>
QUORLIN_AVX2 inline __m256i ZeroAs(__m256i chars) {
  if constexpr (kBackquote) {
    return _mm256_add_epi8(chars,
                           _mm256_and_si256(_mm256_cmpeq_epi8(chars, _mm256_set1_epi8(32)), _mm256_set1_epi8(64)));
  }
  return chars;
}

// Two sets a line, 64 characters for its 60: the rest of a run after its
// blocks of eight lines.
template <LineEnd kEnd, bool kBackquote>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeLinesBySetPairs(const uint8_t* in, int32_t lines, uint8_t* out) {
  const __m256i spreadFirst = Spread(0, 0);
  const __m256i spreadSecond = Spread(0, 4);
  for (int32_t line = 0; line < lines; ++line, in += kLineBytes, out += 61 + kEndLength<kEnd>) {
    out[0] = 'M';
    // Bytes 0-23 give characters 0-31, bytes 21-44 characters 28-59; the
    // overlap is written twice with the same characters.
    const __m256i first = EncodeTwentyFour(Load2x16(in, in + 12), spreadFirst);
    const __m256i second = EncodeTwentyFour(Load2x16(in + 21, in + 29), spreadSecond);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 1), ZeroAs<kBackquote>(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 29), ZeroAs<kBackquote>(second));
    PutLineEnd<kEnd>(out + 61);
  }
}

// The line end and the next line's "M", from the low byte up.
template <LineEnd kEnd>
inline constexpr uint32_t kGapChars = kEnd == LineEnd::kLf   ? '\n' | 'M' << 8
                                      : kEnd == LineEnd::kCr ? '\r' | 'M' << 8
                                                             : '\r' | '\n' << 8 | 'M' << 16;

// The characters of a block's set k (eight_lines.h), from the 24 bytes at
// `p`. Inside the run each set is one load of 32 bytes from 4 bytes before
// its first; the run's first and last sets are loaded sixteen bytes at a time
// instead.
template <bool kBackquote, bool kFirstOfRun, bool kLastOfRun>
struct UuSets {
  template <int k>
  QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE __m256i operator()(std::integral_constant<int, k>, const uint8_t* p) const {
    if constexpr (kFirstOfRun && k == 0) {
      return ZeroAs<kBackquote>(EncodeTwentyFour(Load2x16(p, p + 12), Spread(0, 0)));
    } else if constexpr (kLastOfRun && k == x86::kBlockSets - 1) {
      return ZeroAs<kBackquote>(EncodeTwentyFour(Load2x16(p, p + 8), Spread(0, 4)));
    } else {
      return ZeroAs<kBackquote>(EncodeTwentyFour(Load32(p - 4), Spread(4, 0)));
    }
  }
};

// A block of eight lines.
template <LineEnd kEnd, bool kBackquote, bool kFirstOfRun, bool kLastOfRun>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBlock(const uint8_t* in, uint8_t* out) {
  out[0] = 'M';
  x86::EncodeBlock<1, 1 + kEndLength<kEnd>, kGapChars<kEnd>>(in, out, UuSets<kBackquote, kFirstOfRun, kLastOfRun>{});
  PutLineEnd<kEnd>(out + x86::kBlockLines * (61 + kEndLength<kEnd>) - kEndLength<kEnd>);
}

template <LineEnd kEnd, bool kBackquote>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeLinesAs(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kBlockText = x86::kBlockLines * (61 + kEndLength<kEnd>);
  const int32_t blocks = lines / x86::kBlockLines;
  const int32_t rest = lines % x86::kBlockLines;
  if (blocks == 1 && rest == 0) {
    EncodeBlock<kEnd, kBackquote, true, true>(in, out);
    return;
  }
  if (blocks > 0) {
    EncodeBlock<kEnd, kBackquote, true, false>(in, out);
    for (int32_t block = 1; block < blocks - 1; ++block) {
      EncodeBlock<kEnd, kBackquote, false, false>(in + block * x86::kBlockBytes, out + block * kBlockText);
    }
    if (blocks > 1) {
      const uint8_t* last = in + (blocks - 1) * x86::kBlockBytes;
      uint8_t* lastOut = out + (blocks - 1) * kBlockText;
      if (rest == 0) {
        EncodeBlock<kEnd, kBackquote, false, true>(last, lastOut);
      } else {
        EncodeBlock<kEnd, kBackquote, false, false>(last, lastOut);
      }
    }
  }
  EncodeLinesBySetPairs<kEnd, kBackquote>(in + blocks * x86::kBlockBytes, rest, out + blocks * kBlockText);
}

}  // namespace

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeFullLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesAs<LineEnd::kCr, false>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeStyledLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out,
                                                            TextStyle style) {
  QUORLIN_FOR_UU_STYLE(style, EncodeLinesAs, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeFullLinesBySetPairsAvx2(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeLinesBySetPairs<LineEnd::kCr, false>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t DecodeFullLinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines,
                                                              uint8_t* out, int32_t* consumed) {
  return DecodeFullLinesWith<DecodeWholeLineAvx2>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void DecodeLineAvx2(const uint8_t* chars, uint8_t* out) {
  StoreLine(Load32(chars), Load32(chars + 28), out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t FindLineEndAvx2(const uint8_t* in, int32_t length) {
  int32_t pos = 0;
  for (; pos <= length - 32; pos += 32) {
    const int mask = _mm256_movemask_epi8(LineEnds(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos))));
    if (mask != 0) return pos + __builtin_ctz(static_cast<unsigned>(mask));
  }
  while (pos < length && !IsLineEnd(in[pos])) ++pos;
  return pos;
}

}  // namespace quorlin

#endif
