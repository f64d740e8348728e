// The base64 kernels of each kind, declared where they are built (the same
// conditions as the UU kernels of that kind).
#pragma once

#include <cstdint>

#include "kernels/neon/neon.h"
#include "quorlin/kernels.h"
#include "kernels/x86.h"

namespace quorlin {

void EncodeBase64LinesPlain(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesPlain(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesPlain(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsPlain(const uint8_t* chars, int32_t groups, uint8_t* out);

#if defined(QUORLIN_X86_KERNELS)
void EncodeBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsSsse3(const uint8_t* chars, int32_t groups, uint8_t* out);
void EncodeBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
// The AVX-512 group kernel ends in this one and adds its result to its own count, so the return
// must be groups counted from `chars`, and `groups` may be 0.
int32_t DecodeBase64GroupsAvx2(const uint8_t* chars, int32_t groups, uint8_t* out);
#endif

#if defined(QUORLIN_NEON_KERNELS)
// Takes lines by fours, then a pair, then a single: 7 lines go as 4 + 2 + 1. No lines, no writes.
void EncodeBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
// A line holding a character outside the alphabet is refused before its bytes are stored; the
// AVX-512 form stores first.
int32_t DecodeBase64LinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
// With 5 groups left, the second eight-byte store ends at byte 14 of 15; with 4 it would pass byte
// 12, so six bytes are stored exactly.
int32_t DecodeBase64GroupsNeon(const uint8_t* chars, int32_t groups, uint8_t* out);
#endif

}  // namespace quorlin
