// Eight full lines at a time (AVX2): 360 bytes are fifteen sets of 24 bytes,
// 480 characters, each computed once (two sets a line compute 64 for 60). A
// line's 60 characters are 1.875 sets, so seven of the fifteen sets hold a
// line's end; each of those is stored where it starts and again, shuffled
// within its 128-bit lane so that its characters after the line's end move up
// by the gap (the line end, and for UU the next line's "M"), with the gap's
// characters or'ed in. The end always falls between groups (60 and 32 are
// multiples of 4), at character 4, 8, 12, 16, 20, 24 or 28 of its set.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kernels/avx2/six_bits.h"
#include "kernels/x86.h"
#include "text_style.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin::x86 {

constexpr int32_t kBlockLines = 8;
constexpr int32_t kBlockSets = 15;
constexpr int32_t kBlockBytes = 24 * kBlockSets;  // 8 lines of 45 bytes

// The shuffle of a set whose line ends after character `end`, for a second
// store `gap` bytes up, and the gap's characters to put in after it: in the
// lane of the end, each character before the gap takes the one `gap` places
// above it, the gap's bytes are cleared (and the gap's characters, `gapChars`
// from its low byte up, or'ed in); the rest stay.
struct GapBytes {
  alignas(32) char shuffle[32];
  alignas(32) char chars[32];
};

constexpr GapBytes MakeGapBytes(int end, int gap, uint32_t gapChars) {
  GapBytes g{};
  const int lane = (end - 1) / 16;
  for (int i = 0; i < 32; ++i) {
    const bool inLane = i / 16 == lane;
    if (inLane && i >= end - gap && i < end) {
      g.shuffle[i] = static_cast<char>(0x80);
      g.chars[i] = static_cast<char>((gapChars >> (8 * (i - end + gap))) & 0xff);
    } else {
      g.shuffle[i] = static_cast<char>((inLane && i < end - gap ? i + gap : i) % 16);
      g.chars[i] = 0;
    }
  }
  return g;
}

template <int kEnd, int kGap, uint32_t kGapChars>
inline constexpr GapBytes kGapBytes = MakeGapBytes(kEnd, kGap, kGapChars);

QUORLIN_AVX2 inline __m256i Load(const char (&bytes)[32]) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Set `kSet` of a block, its characters `chars`, stored into the block's text
// at `out`. `kLead` characters start each line ("M" for UU, none for base64);
// the `kGap` characters `kGapChars` (the line end and the lead, from the low
// byte up) come after each line's 60 but the block's last, whose line end the
// caller writes. The set that holds a line's end is stored where it starts,
// then again shuffled, `kGap` bytes up, with the gap in it: 32 bytes from the
// set's low lane when the end is there (at 4, 8, 12 or 16), else the 16 of
// its high lane.
template <int kSet, int kLead, int kGap, uint32_t kGapChars>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void StoreSet(__m256i chars, uint8_t* out) {
  constexpr int kFirst = 32 * kSet;
  constexpr int kLine = kFirst / 60;
  constexpr int kStart = kLead + kFirst + kGap * kLine;
  constexpr int kEnd = 60 * (kLine + 1) - kFirst;  // the line's end, in characters of the set
  if constexpr (kEnd <= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kStart), _mm256_castsi256_si128(chars));
  } else {
    Store32(out + kStart, chars);
  }
  if constexpr (kEnd < 32) {
    constexpr const GapBytes& gap = kGapBytes<kEnd, kGap, kGapChars>;
    const __m256i moved = _mm256_or_si256(_mm256_shuffle_epi8(chars, Load(gap.shuffle)), Load(gap.chars));
    if constexpr (kEnd <= 16) {
      Store32(out + kStart + kGap, moved);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kStart + 16 + kGap), _mm256_extracti128_si256(moved, 1));
    }
  }
}

// The fifteen sets of a block. `set(k, p)` gives the characters of the 24
// bytes at `p`, the block's set k (0 and 14 are the ones that may be at the
// run's ends).
template <int kLead, int kGap, uint32_t kGapChars, typename Set, int... kSets>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBlockSets(const uint8_t* in, uint8_t* out, Set set,
                                                        std::integer_sequence<int, kSets...>) {
  (StoreSet<kSets, kLead, kGap, kGapChars>(set(std::integral_constant<int, kSets>{}, in + 24 * kSets), out), ...);
}

template <int kLead, int kGap, uint32_t kGapChars, typename Set>
QUORLIN_AVX2 QUORLIN_ALWAYS_INLINE void EncodeBlock(const uint8_t* in, uint8_t* out, Set set) {
  EncodeBlockSets<kLead, kGap, kGapChars>(in, out, set, std::make_integer_sequence<int, kBlockSets>{});
}

}  // namespace quorlin::x86

#endif
