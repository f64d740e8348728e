// Vector kernels for 64-bit ARM, with the Advanced SIMD (NEON) instructions
// that every such processor has. Declared only where they are built.
#pragma once

#include <cstdint>

#include "quorlin/kernels.h"

// The kernels move bytes between vector lanes and general registers as a
// little-endian processor orders them; a big-endian one keeps the plain kernel.
#if defined(__aarch64__) && defined(__ARM_NEON) && (defined(__GNUC__) || defined(__clang__)) && \
    defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUORLIN_NEON_KERNELS 1

namespace quorlin {

void EncodeFullLinesNeon(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesNeon(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
void DecodeLineNeon(const uint8_t* chars, uint8_t* out);
int32_t FindLineEndNeon(const uint8_t* in, int32_t length);

void EncodeBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledBase64LinesNeon(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeBase64LinesNeon(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
int32_t DecodeBase64GroupsNeon(const uint8_t* chars, int32_t groups, uint8_t* out);

}  // namespace quorlin

#endif
