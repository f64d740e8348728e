// AVX2 base64 kernels: the shared split and pack of six-bit values
// (six_bits.h) and the base64 translation (ssse3/base64_alphabet.h) on both
// 128-bit lanes, 32 characters a step.
#include "kernels/avx2/avx2.h"

#if defined(QUORLIN_X86_KERNELS)

#include <immintrin.h>

#include "base64_group.h"
#include "kernels/avx2/eight_lines.h"
#include "kernels/avx2/six_bits.h"
#include "kernels/ssse3/base64_alphabet.h"
#include "kernels/ssse3/ssse3.h"
#include "text_style.h"

namespace quorlin {

namespace {

using namespace x86;

// The lookups of the SSSE3 functions above, in both lanes: the twelve bytes
// of each lane's sixteen characters in its low twelve, and the sign bit set
// in `outside` of those outside the alphabet.
QUORLIN_AVX2 inline __m256i DecodeLanes(__m256i chars, __m256i& outside) {
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(chars, 4), _mm256_set1_epi8(0x0f));
  const __m256i classes = _mm256_add_epi8(high, _mm256_cmpeq_epi8(chars, _mm256_set1_epi8('+')));
  outside = _mm256_or_si256(outside, _mm256_add_epi8(chars, _mm256_shuffle_epi8(Load(kOutsideOffsets), classes)));
  return PackLanes(_mm256_add_epi8(chars, _mm256_shuffle_epi8(Load(kValueOffsets), classes)));
}

// The same, with the twelve bytes of each lane together: 24 bytes in the
// low 24 of the result.
QUORLIN_AVX2 inline __m256i DecodeThirtyTwo(__m256i chars, __m256i& outside) {
  return JoinLanes(DecodeLanes(chars, outside));
}

// Characters 0-15, 16-31, 28-43 and 44-59 give bytes 0-11, 12-23, 21-32 and
// 33-44, the four lanes of two sets, each stored from its lane as it stands
// (no step across lanes): each store but the last spills four bytes that the
// next one covers, and the last stores exactly its twelve. Stored before the
// check, as the SSSE3 line decoder does.
QUORLIN_AVX2 inline bool DecodeWholeLineAvx2(const uint8_t* chars, uint8_t* out) {
  __m256i outside = _mm256_setzero_si256();
  const __m256i first = DecodeLanes(Load32(chars), outside);
  Store16(out, _mm256_castsi256_si128(first));
  Store16(out + 12, _mm256_extracti128_si256(first, 1));
  const __m256i second = DecodeLanes(Load32(chars + 28), outside);
  Store16(out + 21, _mm256_castsi256_si128(second));
  Store12(out + 33, _mm256_extracti128_si256(second, 1));
  return _mm256_movemask_epi8(outside) == 0;
}

}  // namespace

// One line's characters, from the six-bit values of its two halves.
template <LineEnd kEnd>
QUORLIN_AVX2 inline void StoreBase64Line(__m256i first, __m256i second, uint8_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Characters(first));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 28), Characters(second));
  PutLineEnd<kEnd>(out + kBase64LineChars);
}

// Two sets a line, 64 characters for its 60: the rest of a run after its
// blocks of eight lines.
template <LineEnd kEnd>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBase64LinesBySetPairs(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kStride = kBase64LineChars + kEndLength<kEnd>;
  if (lines <= 0) return;
  // Bytes 0-23 give characters 0-31, bytes 21-44 characters 28-59; the
  // overlap is written twice with the same characters. Inside the run each
  // half is one load of 32 bytes, from 4 bytes before its first (byte -4 and
  // byte 17), so that each lane's twelve bytes start at its byte 4 and 0;
  // the first line's first half and the last line's second half, which would
  // read outside the run, are loaded sixteen bytes at a time instead, those
  // two lines taken out of the loop so that it tests neither.
  const __m256i spreadWhole = _mm256_set_m128i(SpreadFrom(0), SpreadFrom(4));
  const __m256i spreadFirst = _mm256_broadcastsi128_si256(SpreadFrom(0));
  const __m256i spreadSecond = _mm256_set_m128i(SpreadFrom(4), SpreadFrom(0));
  const __m256i firstOfRun = SixBitValues(Load2x16(in, in + 12), spreadFirst);
  if (lines == 1) {
    StoreBase64Line<kEnd>(firstOfRun, SixBitValues(Load2x16(in + 21, in + 29), spreadSecond), out);
    return;
  }
  StoreBase64Line<kEnd>(firstOfRun, SixBitValues(Load32(in + 17), spreadWhole), out);
  for (int32_t line = 1; line < lines - 1; ++line) {
    in += kLineBytes;
    out += kStride;
    StoreBase64Line<kEnd>(SixBitValues(Load32(in - 4), spreadWhole), SixBitValues(Load32(in + 17), spreadWhole),
                          out);
  }
  in += kLineBytes;
  out += kStride;
  StoreBase64Line<kEnd>(SixBitValues(Load32(in - 4), spreadWhole),
                        SixBitValues(Load2x16(in + 21, in + 29), spreadSecond), out);
}

// The line end's characters, from the low byte up.
template <LineEnd kEnd>
inline constexpr uint32_t LineEndChars = kEnd == LineEnd::kLf ? '\n' : kEnd == LineEnd::kCr ? '\r' : '\r' | '\n' << 8;

// The characters of a block's set k, from the 24 bytes at `p`. Inside the
// run each set is one load of 32 bytes from 4 bytes before its first, as a
// line's halves are above; the run's first set and last set are loaded
// sixteen bytes at a time instead.
template <bool kFirstOfRun, bool kLastOfRun>
struct Base64Sets {
  template <int k>
  QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE __m256i operator()(std::integral_constant<int, k>, const uint8_t* p) const {
    if constexpr (kFirstOfRun && k == 0) {
      return Characters(SixBitValues(Load2x16(p, p + 12), _mm256_broadcastsi128_si256(SpreadFrom(0))));
    } else if constexpr (kLastOfRun && k == kBlockSets - 1) {
      return Characters(SixBitValues(Load2x16(p, p + 8), _mm256_set_m128i(SpreadFrom(4), SpreadFrom(0))));
    } else {
      return Characters(SixBitValues(Load32(p - 4), _mm256_set_m128i(SpreadFrom(0), SpreadFrom(4))));
    }
  }
};

// A block of eight lines.
template <LineEnd kEnd, bool kFirstOfRun, bool kLastOfRun>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBase64Block(const uint8_t* in, uint8_t* out) {
  EncodeBlock<0, kEndLength<kEnd>, LineEndChars<kEnd>>(in, out, Base64Sets<kFirstOfRun, kLastOfRun>{});
  PutLineEnd<kEnd>(out + kBlockLines * (kBase64LineChars + kEndLength<kEnd>) - kEndLength<kEnd>);
}

template <LineEnd kEnd>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBase64LinesAvx2As(const uint8_t* in, int32_t lines, uint8_t* out) {
  constexpr int32_t kBlockText = kBlockLines * (kBase64LineChars + kEndLength<kEnd>);
  const int32_t blocks = lines / kBlockLines;
  const int32_t rest = lines % kBlockLines;
  if (blocks == 1 && rest == 0) {
    EncodeBase64Block<kEnd, true, true>(in, out);
    return;
  }
  if (blocks > 0) {
    EncodeBase64Block<kEnd, true, false>(in, out);
    for (int32_t block = 1; block < blocks - 1; ++block) {
      EncodeBase64Block<kEnd, false, false>(in + block * kBlockBytes, out + block * kBlockText);
    }
    if (blocks > 1) {
      const uint8_t* last = in + (blocks - 1) * kBlockBytes;
      uint8_t* lastOut = out + (blocks - 1) * kBlockText;
      if (rest == 0) {
        EncodeBase64Block<kEnd, false, true>(last, lastOut);
      } else {
        EncodeBase64Block<kEnd, false, false>(last, lastOut);
      }
    }
  }
  EncodeBase64LinesBySetPairs<kEnd>(in + blocks * kBlockBytes, rest, out + blocks * kBlockText);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeBase64LinesAvx2As<LineEnd::kCr>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeStyledBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out,
                                                                  TextStyle style) {
  QUORLIN_FOR_BASE64_STYLE(style, EncodeBase64LinesAvx2As, in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 void EncodeBase64LinesBySetPairsAvx2(const uint8_t* in, int32_t lines, uint8_t* out) {
  EncodeBase64LinesBySetPairs<LineEnd::kCr>(in, lines, out);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t DecodeBase64LinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines,
                                                                uint8_t* out, int32_t* consumed) {
  return DecodeBase64LinesWith<DecodeWholeLineAvx2>(in, length, maxLines, out, consumed);
}

QUORLIN_KERNEL_ENTRY QUORLIN_AVX2 int32_t DecodeBase64GroupsAvx2(const uint8_t* chars, int32_t groups, uint8_t* out) {
  int32_t g = 0;
  for (; groups - g >= 8; g += 8) {
    __m256i outside = _mm256_setzero_si256();
    const __m256i bytes = DecodeThirtyTwo(Load32(chars + 4 * g), outside);
    if (_mm256_movemask_epi8(outside) != 0) break;
    // A 32-byte store while it stays within the groups' bytes.
    if (groups - g >= 11) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * g), bytes);
    } else {
      Store24(out + 3 * g, bytes);
    }
  }
  g = DecodeGroupsBy4(chars, groups, out, g);
  return g + DecodeBase64GroupsOneByOne(chars + 4 * g, groups - g, out + 3 * g);
}

}  // namespace quorlin

#endif
