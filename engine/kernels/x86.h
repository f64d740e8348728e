// Vector kernels for x86, 64- and 32-bit, compiled for their instruction sets
// with target attributes so the rest of the engine stays plain. Declared only
// where they are built.
#pragma once

#include <cstdint>

#include "quorlin/kernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUORLIN_X86_KERNELS 1

// 32-bit Windows keeps the stack aligned to 4 bytes only, so a kernel called
// from there realigns it on entry before it spills a vector register. The
// 64-bit ABIs already promise 16 bytes, and GCC realigns further by itself.
#if defined(__i386__)
#define QUORLIN_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define QUORLIN_KERNEL_ENTRY
#endif

namespace quorlin {

void EncodeFullLinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesSsse3(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesSsse3(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);
void DecodeLineSsse3(const uint8_t* chars, uint8_t* out);
void DecodeLineAvx2(const uint8_t* chars, uint8_t* out);
int32_t FindLineEndSse2(const uint8_t* in, int32_t length);
int32_t FindLineEndAvx2(const uint8_t* in, int32_t length);
void EncodeFullLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out);
void EncodeStyledLinesAvx2(const uint8_t* in, int32_t lines, uint8_t* out, TextStyle style);
int32_t DecodeFullLinesAvx2(const uint8_t* in, int32_t length, int32_t maxLines, uint8_t* out, int32_t* consumed);

}  // namespace quorlin

#endif
