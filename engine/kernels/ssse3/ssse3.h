// The SSSE3 kernels (and the SSE2 line-end search) of both forms.
#pragma once

#include <cstdint>

#include "kernels/x86.h"

#if defined(QUORLIN_X86_KERNELS)

namespace quorlin {

// The last load of each line starts at byte 29, not 36, so nothing past its 45 bytes is read.
void EncodeFullLinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
// Checks no character: each is taken less 32 and masked to six bits, so a space (32) and "`" (96)
// both give 0.
void DecodeLineSsse3(const uint8_t* chars, uint8_t* out);
// Tests sixteen bytes at a time, then the rest singly: with length 20, bytes 16 to 19.
int32_t FindLineEndSse2(const uint8_t* in, int32_t length);

void EncodeBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsSsse3(const uint8_t* chars, int32_t groups, uint8_t* out);

}  // namespace quorlin

#endif
