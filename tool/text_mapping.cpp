#include "text_mapping.h"

#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define QUORLIN_TOOL_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORLIN_TOOL_AVX2 1
#endif

namespace tool {

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kEach = 0x0101010101010101ull;

// 0x80 in every byte of `word` that equals `byte`, 0 in every other byte
// (exact: no carry crosses from one byte into the next).
inline uint64_t BytesEqualTo(uint64_t word, uint8_t byte) {
  const uint64_t x = word ^ (kEach * byte);
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// Eight bytes at a time: ' ' ^ 0x40 is '`', '\r' ^ 0x07 is '\n'.
template <bool kLineFeeds>
void MapWords(const char* in, size_t size, char* out) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, in + i, 8);
    uint64_t flip = BytesEqualTo(word, ' ') >> 1;
    if (kLineFeeds) flip |= (BytesEqualTo(word, '\r') >> 7) * 0x07;
    word ^= flip;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < size; ++i) {
    const char c = in[i];
    out[i] = c == ' ' ? '`' : kLineFeeds && c == '\r' ? '\n' : c;
  }
}

void MapPlain(const char* in, size_t size, char* out, bool lineFeeds) {
  if (lineFeeds) {
    MapWords<true>(in, size, out);
  } else {
    MapWords<false>(in, size, out);
  }
}

#if defined(QUORLIN_TOOL_SSE2)
// Sixteen bytes at a time; the rest eight at a time.
template <bool kLineFeeds>
__attribute__((target("sse2"))) void MapSse2Lines(const char* in, size_t size, char* out) {
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i toBackquote = _mm_set1_epi8(' ' ^ '`');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i toLineFeed = _mm_set1_epi8('\r' ^ '\n');
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i flip = _mm_and_si128(_mm_cmpeq_epi8(bytes, space), toBackquote);
    if (kLineFeeds) flip = _mm_or_si128(flip, _mm_and_si128(_mm_cmpeq_epi8(bytes, cr), toLineFeed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(bytes, flip));
  }
  MapWords<kLineFeeds>(in + i, size - i, out + i);
}

void MapSse2(const char* in, size_t size, char* out, bool lineFeeds) {
  if (lineFeeds) {
    MapSse2Lines<true>(in, size, out);
  } else {
    MapSse2Lines<false>(in, size, out);
  }
}
#endif

#if defined(QUORLIN_TOOL_AVX2)
// Thirty-two bytes at a time. A compare and a blend per byte mapped: the
// fewest instructions that map every byte value exactly.
template <bool kLineFeeds>
__attribute__((target("avx2"))) inline void Map32(const char* in, char* out) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  __m256i mapped = _mm256_blendv_epi8(bytes, _mm256_set1_epi8('`'), _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')));
  if (kLineFeeds) {
    mapped = _mm256_blendv_epi8(mapped, _mm256_set1_epi8('\n'), _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), mapped);
}

template <bool kLineFeeds>
__attribute__((target("avx2"))) void MapAvx2Lines(const char* in, size_t size, char* out) {
  size_t i = 0;
  for (; i + 128 <= size; i += 128) {
    Map32<kLineFeeds>(in + i, out + i);
    Map32<kLineFeeds>(in + i + 32, out + i + 32);
    Map32<kLineFeeds>(in + i + 64, out + i + 64);
    Map32<kLineFeeds>(in + i + 96, out + i + 96);
  }
  for (; i + 32 <= size; i += 32) Map32<kLineFeeds>(in + i, out + i);
  // The last bytes as the last 32, over some already mapped: each output
  // byte depends on its input byte alone.
  if (i < size && size >= 32) {
    Map32<kLineFeeds>(in + size - 32, out + size - 32);
  } else {
    MapWords<kLineFeeds>(in + i, size - i, out + i);
  }
}

void MapAvx2(const char* in, size_t size, char* out, bool lineFeeds) {
  if (lineFeeds) {
    MapAvx2Lines<true>(in, size, out);
  } else {
    MapAvx2Lines<false>(in, size, out);
  }
}
#endif

}  // namespace

MapTextFn MappingFor(quorlin::KernelKind kind) {
  switch (kind) {
#if defined(QUORLIN_TOOL_AVX2)
    case quorlin::KernelKind::kAvx2:
      return MapAvx2;
#elif defined(QUORLIN_TOOL_SSE2)
    case quorlin::KernelKind::kAvx2:
      return MapSse2;
#endif
#if defined(QUORLIN_TOOL_SSE2)
    case quorlin::KernelKind::kSsse3:
      return MapSse2;
#endif
    default:
      return MapPlain;
  }
}

}  // namespace tool
