#include "portable_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORLIN_TOOL_AVX2 1
#endif

namespace tool {

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kEach = 0x0101010101010101ull;
constexpr size_t kFullLine = 62;  // "M", 60 characters, the line end

// 0x80 in every byte of `word` that equals `byte`, 0 in every other byte
// (exact: no carry crosses from one byte into the next).
inline uint64_t BytesEqualTo(uint64_t word, uint8_t byte) {
  const uint64_t x = word ^ (kEach * byte);
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The length of `text` up to and with the line end at `cr`, or all of it.
size_t LengthThrough(std::string_view text, const void* cr) {
  return cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) + 1 : text.size();
}

std::string_view LineEndText(LineEnd lineEnd) {
  switch (lineEnd) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      break;
  }
  return "\r";
}

}  // namespace

namespace {

template <bool kLineFeeds>
void Map(const char* in, size_t size, char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time where every processor of the kind has SSE2.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i toBackquote = _mm_set1_epi8(' ' ^ '`');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i toLineFeed = _mm_set1_epi8('\r' ^ '\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i flip = _mm_and_si128(_mm_cmpeq_epi8(bytes, space), toBackquote);
    if (kLineFeeds) flip = _mm_or_si128(flip, _mm_and_si128(_mm_cmpeq_epi8(bytes, cr), toLineFeed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(bytes, flip));
  }
#endif
  // Eight bytes at a time: ' ' ^ 0x40 is '`', '\r' ^ 0x07 is '\n'.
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

#if defined(QUORLIN_TOOL_AVX2)
// Thirty-two bytes at a time on processors that have AVX2; the rest as above.
// A compare and a blend per byte mapped: the fewest instructions that map
// every byte value exactly.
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
__attribute__((target("avx2"))) void MapAvx2(const char* in, size_t size, char* out) {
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
    Map<kLineFeeds>(in + i, size - i, out + i);
  }
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void MapDataText(const char* in, size_t size, char* out, bool lineFeeds) {
#if defined(QUORLIN_TOOL_AVX2)
  if (hasAvx2) {
    if (lineFeeds) {
      MapAvx2<true>(in, size, out);
    } else {
      MapAvx2<false>(in, size, out);
    }
    return;
  }
#endif
  if (lineFeeds) {
    Map<true>(in, size, out);
  } else {
    Map<false>(in, size, out);
  }
}

PortableText::PortableText(OutputBuffer& output, LineEnd lineEnd, unsigned mode)
    : output_(output), lineEnd_(lineEnd), mode_(mode) {}

void PortableText::Write(std::string_view text) {
  if (!begun_) {
    begun_ = true;
    WriteBeginLine(text);
    return;
  }
  if (lineEnd_ == LineEnd::kCr) {
    output_.Append(text);
  } else {
    WriteData(text);
  }
}

void PortableText::WriteBeginLine(std::string_view line) {
  // Spaces stay here: they separate the fields and may belong to the name.
  static constexpr std::string_view kPluginStart = "begin 644 ";
  std::string portable;
  if (line.substr(0, kPluginStart.size()) == kPluginStart) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "begin %o ", mode_ & 0777u);
    portable = mode;
    line.remove_prefix(kPluginStart.size());
  }
  if (!line.empty() && line.back() == '\r') {
    portable.append(line.substr(0, line.size() - 1));
    portable.append(LineEndText(lineEnd_));
  } else {
    portable.append(line);
  }
  output_.Append(portable);
}

void PortableText::WriteData(std::string_view text) {
  // The plug-in's runs may end inside a line: a line short enough to be a
  // data line is kept whole until its end comes.
  if (pendingLength_ > 0) {
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const size_t take = LengthThrough(text, cr);
    if (pendingLength_ + take <= kFullLine) {
      HoldLinePart(text.substr(0, take), cr != nullptr);
      text.remove_prefix(take);
      if (cr == nullptr) return;
    } else {
      WriteLines(std::string_view(pending_, pendingLength_));
      WriteLines(text.substr(0, take));
      text.remove_prefix(take);
      pendingLength_ = 0;
    }
    atLineStart_ = cr != nullptr;
  }
  while (!text.empty()) {
    // Full lines, 45 bytes in 60 characters, go through in one run. The
    // plug-in starts no other line with "M"; were one to, the bytes would
    // still be mapped right, only its unused characters kept.
    size_t run = 0;
    if (atLineStart_) {
      const char* line = text.data();
      const size_t lines = text.size() / kFullLine;
      while (run + 4 <= lines && (line[run * kFullLine] == 'M') & (line[(run + 1) * kFullLine] == 'M') &
                                     (line[(run + 2) * kFullLine] == 'M') & (line[(run + 3) * kFullLine] == 'M')) {
        run += 4;
      }
      while (run < lines && line[run * kFullLine] == 'M') ++run;
      run *= kFullLine;
    }
    if (run > 0) {
      if (lineEnd_ == LineEnd::kCrLf) {
        WriteFullLinesWithCrLf(text.substr(0, run));
      } else {
        WriteLines(text.substr(0, run));
      }
      text.remove_prefix(run);
      continue;
    }
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const size_t length = LengthThrough(text, cr);
    if (atLineStart_ && length <= kFullLine) {
      HoldLinePart(text.substr(0, length), cr != nullptr);
      if (cr == nullptr) return;
    } else {
      WriteLines(text.substr(0, length));
    }
    atLineStart_ = cr != nullptr;
    text.remove_prefix(length);
  }
}

void PortableText::HoldLinePart(std::string_view part, bool ended) {
  std::memcpy(pending_ + pendingLength_, part.data(), part.size());
  pendingLength_ += part.size();
  if (!ended) return;
  ZeroUnusedCharacters(pending_, pendingLength_);
  WriteLines(std::string_view(pending_, pendingLength_));
  pendingLength_ = 0;
}

void PortableText::Finish() {
  if (pendingLength_ > 0) WriteLines(std::string_view(pending_, pendingLength_));
  pendingLength_ = 0;
}

void PortableText::WriteFullLinesWithCrLf(std::string_view lines) {
  // Each line is mapped as 64 bytes, two past its end; its line end then
  // goes over them, and the next line over what is left.
  constexpr size_t kMapped = 64;
  for (size_t at = 0; at < lines.size(); at += kFullLine) {
    size_t given = 0;
    char* room = output_.Room(kMapped, &given);
    if (given == kMapped && at + kMapped <= lines.size()) {
      MapDataText(lines.data() + at, kMapped, room, false);
      room[kFullLine - 1] = '\r';
      room[kFullLine] = '\n';
      output_.Commit(kFullLine + 1);
    } else {
      WriteLines(lines.substr(at, kFullLine));
    }
  }
}

void PortableText::ZeroUnusedCharacters(char* line, size_t length) {
  // A short data line ends in a whole group of four characters; those past
  // the last one its bytes need carry filler, which a strict decoder (such as
  // Python's binascii) takes for garbage. Zero values there read the same
  // everywhere.
  const int count = line[0] - ' ';
  if (count < 1 || count > 45 || length != 1 + 4 * static_cast<size_t>((count + 2) / 3) + 1) return;
  for (size_t i = 1 + static_cast<size_t>(count * 8 + 5) / 6; i + 1 < length; ++i) line[i] = ' ';
}

void PortableText::WriteLines(std::string_view text) {
  const bool lineFeeds = lineEnd_ == LineEnd::kLf;
  while (!text.empty()) {
    // With CR LF each line end grows by a byte: the text goes line by line.
    size_t run = text.size();
    const void* cr = lineFeeds ? nullptr : std::memchr(text.data(), '\r', text.size());
    if (cr != nullptr) run = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    for (size_t done = 0; done < run;) {
      size_t given = 0;
      char* room = output_.Room(run - done, &given);
      MapDataText(text.data() + done, given, room, lineFeeds);
      output_.Commit(given);
      done += given;
    }
    text.remove_prefix(run);
    if (cr != nullptr) {
      output_.Append("\r\n");
      text.remove_prefix(1);
    }
  }
}

}  // namespace tool
